#include "tools/render/LoudnessWorker.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace orlo::render
{

struct LoudnessWorker::State
{
    LoudnessMeter meters[2]; // input, output: the thread's until it stops
    Batch batches[2];
    std::mutex lock;
    std::condition_variable changed;
    Batch* toMeasure = nullptr; // handed over, not yet measured
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            changed.wait (hold, [this] { return toMeasure != nullptr || stopping; });
            if (toMeasure == nullptr)
                return;
            Batch& batch = *toMeasure;
            hold.unlock();
            measure (batch.input, meters[0]); // nothing, when the input was measured before
            measure (batch.output, meters[1]);
            hold.lock();
            toMeasure = nullptr;
            changed.notify_all();
        }
    }

    static void measure (Frames& frames, LoudnessMeter& meter) noexcept
    {
        meter.addPairs (frames.samples.data(), frames.count);
        frames.count = 0;
    }

    // Waits for the batch handed over before, then hands over this one.
    void handOver (Batch& batch)
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return toMeasure == nullptr; });
        toMeasure = &batch;
        changed.notify_all();
    }

    void stop()
    {
        {
            std::unique_lock<std::mutex> hold (lock);
            changed.wait (hold, [this] { return toMeasure == nullptr; });
            stopping = true;
            changed.notify_all();
        }
        thread.join();
    }

    ~State()
    {
        if (thread.joinable())
            stop();
    }
};

LoudnessWorker::LoudnessWorker() = default;
LoudnessWorker::~LoudnessWorker() = default;

LoudnessWorker::LoudnessWorker (LoudnessWorker&& other) noexcept
    : state (std::move (other.state)), filling (std::exchange (other.filling, nullptr)), measuringInput (other.measuringInput)
{
}

LoudnessWorker& LoudnessWorker::operator= (LoudnessWorker&& other) noexcept
{
    state = std::move (other.state);
    filling = std::exchange (other.filling, nullptr);
    measuringInput = other.measuringInput;
    return *this;
}

void LoudnessWorker::prepare (double sampleRate, int channels, LoudnessMeter* measuredInput)
{
    state.reset();
    state = std::make_unique<State>();
    measuringInput = measuredInput == nullptr;
    if (measuringInput)
        state->meters[0].prepare (sampleRate, channels);
    else
        state->meters[0] = std::move (*measuredInput);
    state->meters[1].prepare (sampleRate, channels);
    filling = &state->batches[0];
    state->thread = std::thread ([s = state.get()] { s->run(); });
}

void LoudnessWorker::handOver() noexcept
{
    state->handOver (*filling);
    filling = filling == &state->batches[0] ? &state->batches[1] : &state->batches[0];
}

void LoudnessWorker::finish()
{
    if (filling == nullptr)
        return;
    handOver();
    state->stop();
    filling = nullptr;
    if (measuringInput)
        state->meters[0].finish();
    state->meters[1].finish();
}

const LoudnessMeter& LoudnessWorker::input() const noexcept
{
    static const LoudnessMeter unmeasured;
    return state != nullptr ? state->meters[0] : unmeasured;
}

LoudnessMeter LoudnessWorker::takeInput() noexcept
{
    return state != nullptr ? std::move (state->meters[0]) : LoudnessMeter {};
}

const LoudnessMeter& LoudnessWorker::output() const noexcept
{
    static const LoudnessMeter unmeasured;
    return state != nullptr ? state->meters[1] : unmeasured;
}

} // namespace orlo::render
