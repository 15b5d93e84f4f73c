/*
 * Reduces a wheel event to one signed amount along its dominant axis and adds such amounts up into
 * whole notches.
 */
#include "WheelInput.h"

#include <cmath>

namespace wheel
{
    float amountOf (const juce::MouseWheelDetails& details) noexcept
    {
        const auto amount = std::abs (details.deltaX) > std::abs (details.deltaY) ? -details.deltaX : details.deltaY;
        return details.isReversed ? -amount : amount;
    }

    int NotchCounter::take (const juce::MouseWheelDetails& details, float amount) noexcept
    {
        if (amount == 0.0f)
            return 0;

        pending = details.isSmooth ? pending + amount / deltaPerNotch : (amount > 0.0f ? 1.0f : -1.0f);
        // With 0.9995 pending, the rounding gives 1.0005, so one notch is returned and -0.0005
        // stays pending.
        const auto notches = (int) (pending + std::copysign (notchRounding, pending));
        pending -= (float) notches;
        return notches;
    }
}
