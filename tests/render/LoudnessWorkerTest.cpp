#include "tools/render/LoudnessWorker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using namespace orlo::render;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr auto kBatch = static_cast<std::int64_t> (LoudnessWorker::kBatchFrames);

// A tone whose level and pitch wander, so every window and the range read something else,
// and now and then a sample that is not a number, which the meters read as silence.
double wandering (std::int64_t i, int channel, double scale)
{
    if (i % 9973 == 17)
        return channel == 0 ? std::nan ("") : HUGE_VAL;
    const double t = static_cast<double> (i) / kRate;
    const double level = scale * (0.3 + 0.25 * std::sin (2.0 * kPi * 0.7 * t + channel));
    return level * std::sin (2.0 * kPi * (300.0 + 200.0 * channel) * t + 40.0 * std::sin (2.0 * kPi * 0.3 * t));
}

void expectSameFigure (const LoudnessFigure& a, const LoudnessFigure& b)
{
    EXPECT_EQ (a.why, b.why);
    EXPECT_EQ (a.has(), b.has());
    if (a.has())
    {
        EXPECT_EQ (a.value, b.value);
    }
}

void expectSame (const LoudnessMeter& worker, const LoudnessMeter& alone)
{
    const auto a = worker.figures(), b = alone.figures();
    expectSameFigure (a.integrated, b.integrated);
    expectSameFigure (a.range, b.range);
    expectSameFigure (a.maxMomentary, b.maxMomentary);
    expectSameFigure (a.maxShortTerm, b.maxShortTerm);
    expectSameFigure (a.truePeak, b.truePeak);
    EXPECT_EQ (worker.shortTerm(), alone.shortTerm());
}

// Every frame reaches its meter once and in order, however the two streams' batches fill,
// and the last, partial batch is measured too: the figures are the meters' own, to the bit,
// on threads beside the render or in it.
TEST (LoudnessWorker, FiguresAreThoseOfTheMetersFedDirectly)
{
    struct Case
    {
        const char* what;
        int channels;
        std::int64_t frames;
        std::int64_t outputLag; // output frames arrive this much later, the rest at the end
    };
    const Case cases[] {
        { "less than a batch", 2, kBatch - 1, 0 },
        { "exactly two batches", 2, 2 * kBatch, 0 },
        { "4 s, output lagging", 2, static_cast<std::int64_t> (4 * kRate), 1000 },
        { "4 s mono, output lagging by more than a batch", 1, static_cast<std::int64_t> (4 * kRate), kBatch + 5 },
    };
    for (const auto where : { LoudnessMeasuring::beside, LoudnessMeasuring::inRender })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.what << (where == LoudnessMeasuring::beside ? ", beside" : ", in the render"));
        LoudnessWorker worker;
        worker.prepare (kRate, c.channels, where);
        LoudnessMeter in, out;
        in.prepare (kRate, c.channels);
        out.prepare (kRate, c.channels);

        auto addOutput = [&] (std::int64_t i)
        {
            worker.addOutput (wandering (i, 0, 0.5), wandering (i, 1, 0.5));
            out.add (wandering (i, 0, 0.5), wandering (i, 1, 0.5));
        };
        for (std::int64_t i = 0; i < c.frames; ++i)
        {
            worker.addInput (wandering (i, 0, 1.0), wandering (i, 1, 1.0));
            in.add (wandering (i, 0, 1.0), wandering (i, 1, 1.0));
            if (i >= c.outputLag)
                addOutput (i - c.outputLag);
        }
        for (std::int64_t i = c.frames - c.outputLag; i < c.frames; ++i)
            addOutput (i);
        worker.finish();
        in.finish();
        out.finish();

        expectSame (worker.input(), in);
        expectSame (worker.output(), out);
    }
}

// A render given up halfway (a read error, an interrupt) drops its worker unfinished: the
// thread stops with it, whatever it was measuring.
TEST (LoudnessWorker, StopsWhenDroppedUnfinished)
{
    for (const std::int64_t frames : { std::int64_t { 0 }, kBatch / 2, 3 * kBatch + 1 })
    {
        LoudnessWorker worker;
        worker.prepare (kRate, 2, LoudnessMeasuring::beside);
        for (std::int64_t i = 0; i < frames; ++i)
        {
            worker.addInput (wandering (i, 0, 1.0), wandering (i, 1, 1.0));
            worker.addOutput (wandering (i, 0, 1.0), wandering (i, 1, 1.0));
        }
    }
    SUCCEED();
}

} // namespace
