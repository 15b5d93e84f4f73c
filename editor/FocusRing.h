#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Whether a control shows the ring that marks keyboard focus: shown once the
// keyboard brings focus to the control or works it, not when focus came with
// a mouse click, and hidden when focus leaves. The control draws the ring; a
// change asks it to repaint the ring's area.
class FocusRing
{
public:
    explicit FocusRing (std::function<void()> repaintRing) : repaint (std::move (repaintRing)) {}

    bool isShown() const { return shown; }

    void show (bool shouldShow)
    {
        if (shown != shouldShow)
        {
            shown = shouldShow;
            repaint();
        }
    }

    void focusGained (juce::Component::FocusChangeType cause) { show (cause != juce::Component::focusChangedByMouseClick); }
    void focusLost() { show (false); }

private:
    std::function<void()> repaint;
    bool shown = false;
};
