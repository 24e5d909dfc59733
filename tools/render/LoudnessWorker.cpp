/*
 * Feeds the input's and the output's LoudnessMeter either on a thread of their own or on the
 * caller's thread. Each Stream keeps a heap Shared that holds the meter, two batches, a mutex, a
 * condition variable and the thread, together with a pointer to the batch the render is filling.
 * When that batch is full, handOver waits until the thread has measured the previous batch,
 * publishes the full one through toMeasure, and switches filling to the other batch. finish hands
 * over the partial batch, stops the thread and only then finishes the meter, so figures are read
 * after finish.
 */
#include "tools/render/LoudnessWorker.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orlo::render
{

void LoudnessWorker::prepare (double sampleRate, int channels, LoudnessMeasuring where, LoudnessMeter* measuredInput)
{
    // Off leaves both streams without a Shared: add does nothing, because filling is null, and
    // meter() returns a meter that was never prepared.
    if (where == LoudnessMeasuring::off)
        return;
    const bool onThreads = where == LoudnessMeasuring::beside;
    auto prepared = [&]
    {
        LoudnessMeter meter;
        meter.prepare (sampleRate, channels);
        return meter;
    };
    // keep leaves filling null, so input frames are dropped and finish skips this stream; the
    // meter's figures stay as they were passed in.
    if (measuredInput != nullptr)
        streams[0].keep (std::move (*measuredInput));
    else
        streams[0].start (prepared(), onThreads);
    streams[1].start (prepared(), onThreads);
}

void LoudnessWorker::finish()
{
    for (auto& stream : streams)
        stream.finish();
}

//==============================================================================
struct LoudnessWorker::Stream::Shared
{
    LoudnessMeter meter; // the thread's until it stops
    Frames batches[2];
    std::mutex lock;
    std::condition_variable changed;
    Frames* toMeasure = nullptr; // handed over, not yet measured
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            changed.wait (hold, [this] { return toMeasure != nullptr || stopping; });
            // This returns only when stopping is set and no batch is waiting, so a batch handed
            // over is never dropped.
            if (toMeasure == nullptr)
                return;
            Frames& frames = *toMeasure;
            // The lock is released while measuring, yet toMeasure stays set, so handOver and stop
            // keep waiting until this batch is done.
            hold.unlock();
            measure (frames);
            hold.lock();
            toMeasure = nullptr;
            changed.notify_all();
        }
    }

    void measure (Frames& frames) noexcept
    {
        meter.addPairs (frames.samples.data(), frames.count);
        // A count of zero lets the render refill this batch from its start when it switches back
        // to it.
        frames.count = 0;
    }

    // Waits for the batch handed over before, then hands over this one.
    void handOver (Frames& frames)
    {
        // Without a thread, whether none was asked for or none could be made, the batch is
        // measured at once on the caller's thread.
        if (! thread.joinable())
            return measure (frames);
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return toMeasure == nullptr; });
        // Because the previous batch is known to be finished, the render may refill that one while
        // the thread reads this one.
        toMeasure = &frames;
        changed.notify_all();
    }

    void stop()
    {
        if (! thread.joinable())
            return;
        {
            std::unique_lock<std::mutex> hold (lock);
            changed.wait (hold, [this] { return toMeasure == nullptr; });
            stopping = true;
            changed.notify_all();
        }
        thread.join();
    }

    ~Shared() { stop(); }
};

LoudnessWorker::Stream::Stream() = default;
LoudnessWorker::Stream::~Stream() = default;

// filling points into the Shared on the heap, which does not move with the unique_ptr, so the
// pointer stays valid after a move.
LoudnessWorker::Stream::Stream (Stream&& other) noexcept
    : shared (std::move (other.shared)), filling (std::exchange (other.filling, nullptr))
{
}

LoudnessWorker::Stream& LoudnessWorker::Stream::operator= (Stream&& other) noexcept
{
    shared = std::move (other.shared);
    filling = std::exchange (other.filling, nullptr);
    return *this;
}

void LoudnessWorker::Stream::start (LoudnessMeter prepared, bool onThread)
{
    keep (std::move (prepared));
    filling = &shared->batches[0];
    if (! onThread)
        return;
    try
    {
        // The raw pointer stays valid because ~Shared stops and joins the thread before the Shared
        // is freed.
        shared->thread = std::thread ([s = shared.get()] { s->run(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had (a batch of many renders at a process limit): measured in
        // the render, as asked for where every core is busy.
    }
}

void LoudnessWorker::Stream::keep (LoudnessMeter measured)
{
    // Resetting first runs the old Shared's destructor, which stops its thread before a new meter
    // is installed.
    shared.reset();
    filling = nullptr;
    shared = std::make_unique<Shared>();
    shared->meter = std::move (measured);
}

void LoudnessWorker::Stream::handOver() noexcept
{
    shared->handOver (*filling);
    // For example, once batches[0] has been handed over, the render fills batches[1].
    filling = filling == &shared->batches[0] ? &shared->batches[1] : &shared->batches[0];
}

void LoudnessWorker::Stream::finish()
{
    if (filling == nullptr)
        return;
    // Even an empty partial batch is handed over; addPairs does nothing with zero frames.
    handOver();
    shared->stop();
    filling = nullptr;
    // This runs after the join, when no thread touches the meter any more.
    shared->meter.finish();
}

const LoudnessMeter& LoudnessWorker::Stream::meter() const noexcept
{
    // A static default meter gives input() and output() something to refer to even when nothing
    // was measured.
    static const LoudnessMeter unmeasured;
    return shared != nullptr ? shared->meter : unmeasured;
}

LoudnessMeter LoudnessWorker::Stream::take() noexcept
{
    // After this call the stream's own meter is the moved-from one.
    return shared != nullptr ? std::move (shared->meter) : LoudnessMeter {};
}

} // namespace orlo::render
