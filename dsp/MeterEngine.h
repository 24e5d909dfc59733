#pragma once

namespace orlo
{

struct MeterInputs
{
    double gain1 = 1.0;             // linear gain the compressor applies, 1 = no reduction
    double gain2 = 1.0;
    double transformerLevel = 0.0;  // linear amplitude of the added signal
    double tubeLevel = 0.0;
};

// Ballistics of the gain-reduction needles and readouts, and the lamp brightness.
class MeterEngine
{
public:
    void prepare (double hostRate) noexcept;
    void update (const MeterInputs& in) noexcept;

    // True once every tick interval; the caller then gathers inputs and updates.
    bool countTick() noexcept
    {
        if (++tickCounter < tickInterval)
            return false;
        tickCounter = 0;
        return true;
    }

    // countTick for count samples at most samplesToTick() long: true when the last one ticks.
    bool countTicks (int count) noexcept
    {
        tickCounter += count - 1;
        return countTick();
    }

    // How many more countTick calls until one is true, that one included.
    int samplesToTick() const noexcept { return tickCounter + 1 >= tickInterval ? 1 : tickInterval - tickCounter; }

    int interval() const noexcept { return tickInterval; }

    static double lampFromLevel (double level) noexcept;

    double needle1 = 0.0;          // dB, 0 down to -36
    double needle2 = 0.0;
    double readout1 = 0.0;         // dB, 0..36
    double readout2 = 0.0;
    double transformerGlow = 0.0;  // 0..1
    double tubeGlow = 0.0;

private:
    int tickInterval = 24;
    int tickCounter = 0;
    double needleCoef = 0.0;
    double readoutCoef = 0.0;
    // The last update's inputs, and whether it left every value as it was.
    MeterInputs lastInputs {};
    bool resting = false;
};

} // namespace orlo
