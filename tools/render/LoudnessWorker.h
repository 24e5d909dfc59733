#pragma once

#include "tools/render/Loudness.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace orlo::render
{

// Where a render's loudness is measured. Beside it, on a thread for each meter, it adds
// little to the render's wall time but more processor time than the meters alone take
// (the frames cross from core to core, and the cores slow each other): for a render with
// cores to spare. In it, on the render's own thread, it takes the least processor time:
// for renders that keep every core busy. Off: no loudness figures.
enum class LoudnessMeasuring
{
    beside,
    inRender,
    off
};

// The input's and the output's loudness meters, fed batches of frames: the render only
// copies frames into a batch, and each meter's thread measures the batch before while the
// render fills the next. Where the meters run on the render's thread, or where no thread
// can be had, a batch is measured as soon as it is full.
class LoudnessWorker
{
public:
    static constexpr std::size_t kBatchFrames = 8192;

    // Unprepared (or off), it measures nothing and every figure reads as unmeasured. An
    // input measured before, by an earlier pass over the same frames, is taken over as it
    // is and not measured again.
    void prepare (double sampleRate, int channels, LoudnessMeasuring where, LoudnessMeter* measuredInput = nullptr);

    // ch2 is ignored for a mono stream.
    void addInput (double ch1, double ch2) noexcept { streams[0].add (ch1, ch2); }
    void addOutput (double ch1, double ch2) noexcept { streams[1].add (ch1, ch2); }

    // After the last frame: measures what is left and stops any threads.
    void finish();

    const LoudnessMeter& input() const noexcept { return streams[0].meter(); }
    const LoudnessMeter& output() const noexcept { return streams[1].meter(); }

    // After finish(): the input's meter, for a later pass over the same input.
    LoudnessMeter takeInput() noexcept { return streams[0].take(); }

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

    // One meter and the thread that feeds it.
    class Stream
    {
    public:
        Stream();
        ~Stream();
        Stream (Stream&&) noexcept;
        Stream& operator= (Stream&&) noexcept;

        // Measures from now on, on a thread of its own or on the caller's.
        void start (LoudnessMeter prepared, bool onThread);
        // Holds a meter that measures nothing more.
        void keep (LoudnessMeter measured);

        void add (double ch1, double ch2) noexcept
        {
            if (filling != nullptr && filling->add (ch1, ch2))
                handOver();
        }

        void finish();

        const LoudnessMeter& meter() const noexcept;
        LoudnessMeter take() noexcept;

    private:
        // On the heap, where the thread finds it however the stream is moved.
        struct Shared;

        void handOver() noexcept;

        std::unique_ptr<Shared> shared;
        Frames* filling = nullptr; // the render's batch; the thread measures the other
    };

    Stream streams[2]; // input, output
};

} // namespace orlo::render
