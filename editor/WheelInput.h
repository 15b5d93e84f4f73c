#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse-wheel movement as the controls read it.
namespace wheel
{
    // One notch of a mouse wheel reports a delta of about 0.2 on Linux and Windows.
    constexpr float deltaPerNotch = 0.2f;

    // The movement along the wheel's main axis: up or right is positive, and a
    // reversed (natural-scrolling) wheel is turned back the right way round.
    float amountOf (const juce::MouseWheelDetails& details) noexcept;

    // Counts whole notches. A notched wheel makes one notch per event; a smooth
    // wheel's (or touchpad's) small deltas add up to a notch first, and what is
    // left over carries to the next event.
    class NotchCounter
    {
    public:
        // The whole notches this movement completes, signed; `amount` as amountOf gives it.
        int take (const juce::MouseWheelDetails& details, float amount) noexcept;

    private:
        // Smooth deltas that add up to a notch within this much make a notch.
        static constexpr float notchRounding = 1.0e-3f;
        float pending = 0.0f;
    };
}
