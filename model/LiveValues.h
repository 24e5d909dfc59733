#pragma once

#include "model/Registry.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orlo
{

// The current stored values, shared by every thread that edits them and the audio
// thread, which takes one consistent copy per block. A sequence lock: a whole-set write
// holds the counter odd while it copies the values in, and a read that saw it odd or
// saw it move retries. Every slot is a relaxed 64-bit atomic (a plain aligned access on
// the target), so a reader never sees a torn double and there is no data race.
//
// Single values bypass the counter: a copy may show one set with a few newer single
// values in it, but never parts of two whole sets.
class LiveValues
{
public:
    // The audio thread gives up after this many tries and keeps what it had.
    static constexpr int kAudioReadAttempts = 8;

    explicit LiveValues (const ParameterSet& initial = ParameterSet::defaults()) noexcept;

    LiveValues (const LiveValues&) = delete;
    LiveValues& operator= (const LiveValues&) = delete;

    // Never on the audio thread. Whole-set writers may come from several threads at once
    // (a host restoring state off the message thread while a preset is applied): a writer
    // waits for the counter to be even and claims it, so they take turns.
    void write (const ParameterSet& set) noexcept;

    // Any thread, the audio thread included: one relaxed store, no counter. `index` must
    // be a valid parameter index.
    void store (int index, double value) noexcept;
    double load (int index) const noexcept;

    // Bounded read for the audio thread: at most `attempts` tries, no waiting. On
    // success `out` holds a consistent copy; otherwise it is left as it was.
    bool tryRead (ParameterSet& out, int attempts = 1) const noexcept;

    // Waits out writers in progress. Never on the audio thread.
    ParameterSet read() const noexcept;

private:
    bool readOnce (ParameterSet& out) const noexcept;

    std::array<std::atomic<double>, kNumParams> values;
    std::atomic<std::uint32_t> sequence { 0 };
};

} // namespace orlo
