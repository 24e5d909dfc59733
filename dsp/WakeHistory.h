#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orlo
{

// What a sleeping path would have heard, kept so that it can wake warm: on waking the path runs
// through the last stretch of it before it is heard again, a few entries per host sample beside
// its normal work so that no block costs much more than a steady one, while the ramp that lets
// it through holds still. New entries keep arriving behind, so the path catches up with the
// present rather than jumping to it.
template <typename Entry>
class WakeHistory
{
public:
    // Room for the longest history, allocated here and never on the audio thread. While catching
    // up, the path hears `entries` missed entries every `perHostSamples` host samples: more than
    // one a sample, or it never catches up, and no more than keeps a block's extra work under a
    // steady block's, so the cheaper the path, the faster it can catch up.
    WakeHistory (int capacity, int entries, int perHostSamples)
        : ring (static_cast<std::size_t> (capacity)), paceEntries (entries), paceSamples (perHostSamples)
    {
    }

    // A path wakes with `seconds` of entries at most. Only that much of the ring is used, plus the
    // entries that may arrive before the path hears the next ones, so a sleeping path's pushes stay
    // in a small stretch of memory.
    void prepare (double entriesPerSecond, double seconds) noexcept
    {
        const int capacity = static_cast<int> (ring.size());
        length = std::clamp (static_cast<int> (std::lround (seconds * entriesPerSecond)), 1, capacity - kArrivals);
        used = length + kArrivals;
        newest = 0;
        forget();
    }

    void forget() noexcept
    {
        stored = 0;
        behind = 0;
    }

    void push (const Entry& e) noexcept
    {
        ++pushed;
        ring[static_cast<std::size_t> (newest)] = e;
        if (++newest == used)
            newest = 0;
        stored = std::min (stored + 1, length);
        // While catching up, each new entry joins what the path has still to hear.
        if (behind > 0)
            behind = std::min (behind + 1, used);
    }

    // push for each of count entries made by make (i).
    template <typename Make>
    void push (int count, Make&& make) noexcept
    {
        for (int i = 0; i < count; ++i)
            push (make (i));
    }

    // The path is now behind by everything kept.
    void wake() noexcept
    {
        behind = stored;
        paceCarried = 0;
    }

    // How many missed entries the path hears over the next hostSamples. The fraction left over
    // carries to the next call, so how the host cuts its blocks changes nothing.
    int entriesFor (int hostSamples) noexcept
    {
        const int total = paceCarried + paceEntries * hostSamples;
        paceCarried = total % paceSamples;
        return total / paceSamples;
    }

    bool isCatchingUp() const noexcept { return behind > 0; }
    // Entries are numbered from 0 in the order they were pushed.
    std::uint64_t entriesPushed() const noexcept { return pushed; }
    int entriesBehind() const noexcept { return behind; }

    // Hands the path up to count entries it has not heard yet, oldest first, with their numbers.
    template <typename Hear>
    void catchUp (int count, Hear&& hear) noexcept
    {
        for (; count > 0 && behind > 0; --count, --behind)
            hear (ring[static_cast<std::size_t> ((newest - behind + used) % used)], pushed - static_cast<std::uint64_t> (behind));
        if (behind == 0)
            stored = 0;
    }

    // The most entries a caller pushes between two catch-ups: a run of host samples.
    static constexpr int kArrivals = 64;

private:
    std::vector<Entry> ring;
    int length = 1;
    int used = 1 + kArrivals;
    int newest = 0;
    int stored = 0;
    int behind = 0;
    std::uint64_t pushed = 0;
    int paceEntries;
    int paceSamples;
    int paceCarried = 0;
};

} // namespace orlo
