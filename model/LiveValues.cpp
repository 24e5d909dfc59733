#include "model/LiveValues.h"

#include <cstddef>
#include <thread>

namespace orlo
{

LiveValues::LiveValues (const ParameterSet& initial) noexcept
{
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i].store (initial.values[i], std::memory_order_relaxed);
}

void LiveValues::write (const ParameterSet& set) noexcept
{
    // Claim the counter: only from even to odd, so a second writer cannot start while the
    // first is copying and leave readers an even count over a mix of two sets. Acquire
    // orders our stores after the previous writer's, so the later set wins everywhere.
    std::uint32_t s = sequence.load (std::memory_order_relaxed);
    for (;;)
    {
        if ((s & 1u) == 0 && sequence.compare_exchange_weak (s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if ((s & 1u) != 0)
        {
            std::this_thread::yield();
            s = sequence.load (std::memory_order_relaxed);
        }
    }
    // Keeps the odd count ahead of the values: a reader that sees any of them sees it.
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t i = 0; i < values.size(); ++i)
        values[i].store (set.values[i], std::memory_order_relaxed);

    sequence.store (s + 2, std::memory_order_release);
}

void LiveValues::store (int index, double value) noexcept
{
    values[static_cast<std::size_t> (index)].store (value, std::memory_order_relaxed);
}

double LiveValues::load (int index) const noexcept
{
    return values[static_cast<std::size_t> (index)].load (std::memory_order_relaxed);
}

bool LiveValues::readOnce (ParameterSet& out) const noexcept
{
    const auto s = sequence.load (std::memory_order_acquire);
    if ((s & 1u) != 0)
        return false;

    ParameterSet copy;
    for (std::size_t i = 0; i < values.size(); ++i)
        copy.values[i] = values[i].load (std::memory_order_relaxed);

    // Keeps the value loads ahead of the second look at the counter.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (sequence.load (std::memory_order_relaxed) != s)
        return false;

    out = copy;
    return true;
}

bool LiveValues::tryRead (ParameterSet& out, int attempts) const noexcept
{
    for (int attempt = 0; attempt < attempts; ++attempt)
        if (readOnce (out))
            return true;
    return false;
}

ParameterSet LiveValues::read() const noexcept
{
    ParameterSet copy;
    while (! readOnce (copy))
        std::this_thread::yield();
    return copy;
}

} // namespace orlo
