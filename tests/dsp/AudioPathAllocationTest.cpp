/*
 * Replaces the global allocation operators with versions that count heap allocations made on the
 * test thread while a flag is set, then drives a `BlockEngine` through changing parameters and
 * audio with the flag set. Every form of new goes through malloc and every form of delete through
 * free, so the blocks stay matched. The engine is built and prepared before counting begins; only
 * `setParameters` and `process` are watched.
 */
#include "dsp/BlockEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

// Counts heap allocations made by this thread while armed; everything else passes straight through.
namespace
{
// `thread_local`, so allocations on other threads are never counted; the counter itself is atomic
// because any thread may call operator new.
thread_local bool armed = false;
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (armed)
        allocations.fetch_add (1, std::memory_order_relaxed);
    // A zero-byte request is rounded up to one byte, so new still returns a distinct pointer. A
    // malloc failure becomes `bad_alloc`, as throwing operator new requires.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// The nothrow forms too: the deletes above free every block, so every new that they
// may meet has to come from malloc (AddressSanitizer checks the pairing).
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form turns the exception into a null return.
    try { return allocate (size); } catch (const std::bad_alloc&) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (const std::bad_alloc&) { return nullptr; }
}
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{

TEST (AudioPath, SetParametersAndProcessNeverAllocate)
{
    using orlo::P;
    // Construction and `prepare` allocate freely, because counting is not yet armed.
    auto engine = std::make_unique<orlo::BlockEngine>();
    engine->prepare (44100.0, false);

    auto set = orlo::ParameterSet::defaults();
    set[P::saturatorOn] = 1.0;
    set[P::spatializerOn] = 1.0;

    armed = true;
    for (int block = 0; block < 40; ++block)
    {
        // Each block changes several parameters, and `block % 9 == 0` toggles bypass, so
        // `setParameters` sees real changes rather than a repeated set.
        set[P::headroom] = (block % 7) / 6.0;
        set[P::msMode] = block % 3 == 0 ? 1.0 : 0.0;
        set[P::compMode] = block % 5 == 0 ? 1.0 : 0.0;
        set[P::monoBass] = (block % 4) / 4.0;
        engine->setParameters (set, block % 9 == 0);
        for (int i = 0; i < 256; ++i)
            engine->process ({ 0.3, -0.2 }, orlo::KeyInput { 0.1, 0.0, true, true });
    }
    // Disarmed before `EXPECT_EQ`, so the test framework's own allocations are not counted.
    armed = false;

    EXPECT_EQ (allocations.load(), 0);
}

} // namespace
