/*
 * Swaps the C allocator and the blocking pthread and semaphore entry points for counting wrappers,
 * then checks two things: that processing a block in either precision, bypassed or not, with or
 * without the scope tap and across three bus layouts, triggers no allocation or lock on the
 * calling thread, and that the counters catch each ordinary route to the allocator or a lock.
 * Counting happens only while whileWatching has set the thread-local flag, and it takes before and
 * after readings of the shared atomics around the body it runs. Every wrapper counts first and
 * then forwards, so the program behaves as it would without them.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <thread>

// This binary replaces the C allocator's entry points and the blocking pthread and
// semaphore calls with versions that forward to the real ones and, on a thread that is
// being watched, count. operator new and delete in libstdc++ go through malloc and free,
// and std::mutex, juce::CriticalSection and juce::WaitableEvent through pthread, so one
// set of counters sees all of them. Pure spin locks built on atomics stay invisible.
namespace
{
// Being thread-local, the flag is raised only for the thread that runs the body; threads started
// by gtest, JUCE or the test itself keep it false and are never counted.
thread_local bool watching = false;
std::atomic<long> allocationsSeen { 0 };
std::atomic<long> locksSeen { 0 };

inline void noteAllocation() noexcept
{
    if (watching)
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
}

inline void noteLock() noexcept
{
    if (watching)
        locksSeen.fetch_add (1, std::memory_order_relaxed);
}

// The real function behind an interposed symbol. Resolved without a lock or a static
// guard: either could come back here, and two threads racing find the same address.
template <typename Fn>
Fn* nextSymbol (std::atomic<void*>& cache, const char* name) noexcept
{
    // The cache is loaded with acquire and stored with release, so a thread that sees a non-null
    // address also sees a usable one. Two threads resolving at once simply store the same address.
    void* f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, name);
        // Without the real symbol there is nothing to forward to, so execution stops here rather
        // than call through a null pointer.
        if (f == nullptr)
            std::abort();
        cache.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Fn*> (f);
}
} // namespace

// glibc's own allocator, under the names it exports for exactly this purpose; dlsym
// would itself allocate while resolving malloc.
extern "C" void* __libc_malloc (std::size_t) noexcept;
extern "C" void __libc_free (void*) noexcept;
extern "C" void* __libc_calloc (std::size_t, std::size_t) noexcept;
extern "C" void* __libc_realloc (void*, std::size_t) noexcept;
extern "C" void* __libc_memalign (std::size_t, std::size_t) noexcept;

extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void free (void* p) noexcept
{
    // free(nullptr) does nothing, so it is not counted. Each real release counts as allocator
    // traffic, which is why a new-and-delete pair comes to 2.
    if (p != nullptr)
        noteAllocation();
    __libc_free (p);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    // The count is taken before the checks, so even a call that is refused still counts. On a
    // 64-bit target an alignment of 4 fails the first test (4 < 8), and 24 fails the second
    // because 24 & 23 = 16; in both cases *out is left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    // Unlike posix_memalign, this passes the alignment straight to the underlying call without
    // checking it here.
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Each expansion holds its own constant-initialised cache, so each symbol is resolved once without
// a guard. Unlock and post are counted just like lock and wait, so a lock-and-release pair counts
// 2.
#define KORVANE_INTERPOSE_LOCK(name, Object, spec)                                          \
    extern "C" int name (Object* object) spec                                            \
    {                                                                                       \
        static std::atomic<void*> real { nullptr };                                         \
        noteLock();                                                                         \
        return nextSymbol<int (Object*)> (real, #name) (object);                            \
    }

KORVANE_INTERPOSE_LOCK (pthread_mutex_lock, pthread_mutex_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_mutex_trylock, pthread_mutex_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_mutex_unlock, pthread_mutex_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_rwlock_tryrdlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_rwlock_trywrlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_rwlock_unlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_spin_lock, pthread_spinlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_spin_trylock, pthread_spinlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (pthread_spin_unlock, pthread_spinlock_t, noexcept)
KORVANE_INTERPOSE_LOCK (sem_wait, sem_t, /* a cancellation point: may throw */)
KORVANE_INTERPOSE_LOCK (sem_trywait, sem_t, noexcept)
KORVANE_INTERPOSE_LOCK (sem_post, sem_t, noexcept)

#define KORVANE_INTERPOSE_TIMED_LOCK(name, Object, spec)                                    \
    extern "C" int name (Object* object, const timespec* until) spec                     \
    {                                                                                       \
        static std::atomic<void*> real { nullptr };                                         \
        noteLock();                                                                         \
        return nextSymbol<int (Object*, const timespec*)> (real, #name) (object, until);    \
    }

KORVANE_INTERPOSE_TIMED_LOCK (pthread_mutex_timedlock, pthread_mutex_t, noexcept)
KORVANE_INTERPOSE_TIMED_LOCK (pthread_rwlock_timedrdlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_TIMED_LOCK (pthread_rwlock_timedwrlock, pthread_rwlock_t, noexcept)
KORVANE_INTERPOSE_TIMED_LOCK (sem_timedwait, sem_t, /* a cancellation point: may throw */)

#undef KORVANE_INTERPOSE_LOCK
#undef KORVANE_INTERPOSE_TIMED_LOCK

namespace
{
using orlo::P;

// Holds the counts from one watched stretch, as differences rather than running totals.
struct Seen
{
    long allocations = 0;
    long locks = 0;
};

// Because the flag is only ever set on the calling thread, the difference it returns covers just
// what the body did there.
Seen whileWatching (const std::function<void()>& body)
{
    const long allocationsBefore = allocationsSeen.load();
    const long locksBefore = locksSeen.load();
    watching = true;
    body();
    watching = false;
    return { allocationsSeen.load() - allocationsBefore, locksSeen.load() - locksBefore };
}

template <typename Sample>
Seen seenWhileProcessing (KorvaneProcessor& processor, bool bypassed)
{
    // The buffer has room for every input channel, sidechain included: 4 channels for stereo with
    // a stereo key, and 2 for mono with a mono key or for stereo with the key disabled.
    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<Sample> buffer (channels, 256);
    juce::MidiBuffer midi;
    Seen total;

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, static_cast<Sample> (0.5 * std::sin (0.05 * (block * 256 + i) + ch)));

        const auto seen = whileWatching ([&] {
            // Automation may arrive on the audio thread itself; it makes the engine
            // resolve and glide in the block that follows.
            processor.parameterValueChanged (orlo::toIndex (P::outGain_L), 0.3f + 0.02f * static_cast<float> (block));
            processor.parameterValueChanged (orlo::toIndex (P::saturatorOn), static_cast<float> (block % 2));
            // The saturator toggles every block and the external key every second block, so blocks
            // 0 to 3 go through (off, internal), (on, internal), (off, external) and (on,
            // external), and each of the four combinations recurs every four blocks.
            processor.parameterValueChanged (orlo::toIndex (P::scExternal), static_cast<float> ((block / 2) % 2));
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        });
        total.allocations += seen.allocations;
        total.locks += seen.locks;
    }
    return total;
}

// Keeps the optimiser from pairing an allocation with its release and dropping both.
void* volatile escaped = nullptr;
// Writing the pointer through a volatile makes it observable, so the new and delete in the probes
// below cannot be removed.
void escape (void* p) noexcept { escaped = p; }

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet main;
    juce::AudioChannelSet sidechain;
};

TEST (Realtime, ProcessingNeitherAllocatesNorLocks)
{
    const LayoutCase layouts[] {
        { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() },
        { "stereo with stereo sidechain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "mono with mono sidechain", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    };

    for (const auto& layoutCase : layouts)
    {
        SCOPED_TRACE (layoutCase.name);
        KorvaneProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        // The main bus comes first and the sidechain second, which is the order the processor's
        // buses were declared in.
        layout.inputBuses = { layoutCase.main, layoutCase.sidechain };
        layout.outputBuses = { layoutCase.main };
        ASSERT_TRUE (processor.setBusesLayout (layout));
        // Prepare runs outside the watched stretch, so whatever it allocates is not counted.
        processor.prepareToPlay (48000.0, 256);

        // With the Harmonics drawer closed and open: the scope tap writes on the audio thread.
        for (const bool tapping : { false, true })
        {
            SCOPED_TRACE (tapping ? "scope enabled" : "scope disabled");
            if (tapping)
                processor.getScope().enable();

            for (const bool bypassed : { false, true })
            {
                SCOPED_TRACE (bypassed ? "bypassed" : "processing");
                const auto inFloat = seenWhileProcessing<float> (processor, bypassed);
                EXPECT_EQ (inFloat.allocations, 0) << "float";
                EXPECT_EQ (inFloat.locks, 0) << "float";
                const auto inDouble = seenWhileProcessing<double> (processor, bypassed);
                EXPECT_EQ (inDouble.allocations, 0) << "double";
                EXPECT_EQ (inDouble.locks, 0) << "double";
            }
            // The unwatched pass runs first, so its count is still zero here. After the enabled
            // pass it must be positive, which shows the tap really ran while the counters were
            // watching.
            EXPECT_EQ (processor.getScope().inputWritten.load() > 0, tapping);
        }
    }
}

// The counters are only worth something if every route to the allocator and to a
// blocking primitive really passes through them.
TEST (Realtime, TheCountersSeeEveryRouteToTheAllocatorAndToALock)
{
    struct Probe
    {
        const char* name;
        std::function<void()> body;
        Seen expected;
    };

    std::mutex stdMutex;
    std::shared_mutex sharedMutex;
    juce::CriticalSection criticalSection;
    sem_t semaphore;
    // Starting the semaphore at 1 lets the wait in its probe go through without blocking.
    sem_init (&semaphore, 0, 1);

    // Each expected pair counts one call per acquire and one per release: a new or malloc plus its
    // free gives 2 allocations, calloc, realloc and free give 3, and a 100-character string is too
    // long to stay inside the string object, so it takes one allocation and one free.
    const Probe probes[] {
        { "new and delete", [] { int* p = new int (3); escape (p); delete p; }, { 2, 0 } },
        { "array new and delete", [] { int* p = new int[5]; escape (p); delete[] p; }, { 2, 0 } },
        { "over-aligned new and delete", [] {
              struct alignas (64) Wide { char bytes[64]; };
              Wide* p = new Wide;
              escape (p);
              delete p;
          }, { 2, 0 } },
        { "malloc and free", [] { void* p = std::malloc (16); escape (p); std::free (p); }, { 2, 0 } },
        { "calloc and realloc", [] {
              void* p = std::calloc (2, 8);
              escape (p);
              p = std::realloc (p, 64);
              escape (p);
              std::free (p);
          }, { 3, 0 } },
        { "a growing std::string", [] { std::string s (100, 'x'); }, { 2, 0 } },
        { "std::mutex", [&] { const std::lock_guard<std::mutex> lock (stdMutex); }, { 0, 2 } },
        { "std::mutex try_lock", [&] { if (stdMutex.try_lock()) stdMutex.unlock(); }, { 0, 2 } },
        { "std::shared_mutex shared", [&] { const std::shared_lock<std::shared_mutex> lock (sharedMutex); }, { 0, 2 } },
        { "std::shared_mutex exclusive", [&] { const std::unique_lock<std::shared_mutex> lock (sharedMutex); }, { 0, 2 } },
        { "juce::CriticalSection", [&] { const juce::ScopedLock lock (criticalSection); }, { 0, 2 } },
        { "semaphore", [&] { sem_wait (&semaphore); sem_post (&semaphore); }, { 0, 2 } },
    };

    for (const auto& probe : probes)
    {
        SCOPED_TRACE (probe.name);
        const auto seen = whileWatching (probe.body);
        EXPECT_EQ (seen.allocations, probe.expected.allocations);
        EXPECT_EQ (seen.locks, probe.expected.locks);
    }

    // Other threads are not counted: the host's own work must not be blamed on the audio path.
    const long locksBefore = locksSeen.load();
    const long allocationsBefore = allocationsSeen.load();
    // A new thread starts with the flag false, so neither its lock nor its allocation changes the
    // totals, even though it uses the same mutex and the same allocator.
    std::thread ([&] { const std::lock_guard<std::mutex> lock (stdMutex); std::free (std::malloc (8)); }).join();
    EXPECT_EQ (locksSeen.load(), locksBefore);
    EXPECT_EQ (allocationsSeen.load(), allocationsBefore);

    sem_destroy (&semaphore);
}

} // namespace
