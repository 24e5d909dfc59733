#pragma once

#include "tools/render/Loudness.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace orlo::render
{

// The input's and the output's loudness meters, run on a thread of their own beside the
// render: the render only copies frames into a batch, and the thread measures the batch
// before while the render fills the next. Measuring then adds little to a render's wall
// time, though as much processor time as ever.
class LoudnessWorker
{
public:
    static constexpr std::size_t kBatchFrames = 8192;

    LoudnessWorker();
    ~LoudnessWorker();
    LoudnessWorker (LoudnessWorker&&) noexcept;
    LoudnessWorker& operator= (LoudnessWorker&&) noexcept;

    // Starts the thread. Unprepared, it measures nothing and every figure reads as unmeasured.
    // An input measured before, by an earlier pass over the same frames, is taken over as
    // it is and not measured again.
    void prepare (double sampleRate, int channels, LoudnessMeter* measuredInput = nullptr);

    // ch2 is ignored for a mono stream.
    void addInput (double ch1, double ch2) noexcept
    {
        if (filling != nullptr && measuringInput && filling->input.add (ch1, ch2))
            handOver();
    }

    void addOutput (double ch1, double ch2) noexcept
    {
        if (filling != nullptr && filling->output.add (ch1, ch2))
            handOver();
    }

    // After the last frame: measures what is left and stops the thread.
    void finish();

    const LoudnessMeter& input() const noexcept;
    const LoudnessMeter& output() const noexcept;

    // After finish(): the input's meter, for a later pass over the same input.
    LoudnessMeter takeInput() noexcept;

private:
    struct Frames
    {
        std::vector<double> samples = std::vector<double> (2 * kBatchFrames); // interleaved pairs
        std::size_t count = 0;

        // True once full.
        bool add (double ch1, double ch2) noexcept
        {
            samples[2 * count] = ch1;
            samples[2 * count + 1] = ch2;
            return ++count == kBatchFrames;
        }
    };

    struct Batch
    {
        Frames input, output;
    };

    // On the heap, where the thread finds it however the worker is moved.
    struct State;

    void handOver() noexcept;

    std::unique_ptr<State> state;
    Batch* filling = nullptr; // the render's batch; the thread measures the other
    bool measuringInput = true;
};

} // namespace orlo::render
