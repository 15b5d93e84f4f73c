#pragma once

#include "UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quellis
{

//==============================================================================
/**
    Small right-aligned text badge showing the running version, or the newer
    version found by the shared UpdateCheck with a link to the downloads page.

    It polls the service once a second on the message thread. While a newer
    version and a download address are both known it takes the mouse over its
    text, shows a hand cursor and a tooltip, and opens the address on a click.
*/
class VersionTag : public juce::Component,
                   public juce::SettableTooltipClient,
                   public juce::Timer
{
public:
    VersionTag (juce::Colour idle, juce::Colour highlight, juce::Font textFont);
    ~VersionTag() override;

    /** "v" + the newer version + " available". */
    juce::String updateText() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Opens a web address. The default launches the default browser; the test
        suite replaces it to observe what would be opened. */
    using UrlLauncher = std::function<void (const juce::URL&)>;
    static UrlLauncher urlLauncher;

    /** The tooltip shown while the update text is clickable. */
    static const char* const availableTooltip;

private:
    std::shared_ptr<UpdateCheck> check;
    juce::Colour idleColour;
    juce::Colour highlightColour;
    juce::Font font;
    juce::String shownVersion;
    juce::String downloadUrl;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
};

} // namespace quellis
