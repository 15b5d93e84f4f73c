/*
 * Draws a right-aligned version badge that turns into a download link once a newer version is
 * known. A one-second timer copies the version and the address from the shared update check into
 * shownVersion and downloadUrl, and painting, hit testing and clicks read only these copies. An
 * empty shownVersion selects the idle look. The copies change only in the timer callback, which
 * also updates cursor, tooltip and picture to match.
 */
#include "VersionTag.h"
#include "VersionList.h"

#include "common/GlyphWidth.h"

namespace quellis
{

namespace
{
    // A release this far from the press is the end of a drag, not a click.
    constexpr float dragDistancePx = 4.0f;
}

VersionTag::UrlLauncher VersionTag::urlLauncher = [] (const juce::URL& address)
{
    address.launchInDefaultBrowser();
};

const char* const VersionTag::availableTooltip = "A newer version is available. Click to open the downloads page.";

//==============================================================================
VersionTag::VersionTag (juce::Colour idle, juce::Colour highlight, juce::Font textFont)
    : check (UpdateCheck::getShared()),
      idleColour (idle),
      highlightColour (highlight),
      font (std::move (textFont))
{
    // The callback returns early while the service has nothing to report, so the starting mouse
    // state is set here and not left to it.
    setInterceptsMouseClicks (false, false);
    startTimer (1000);
    // Called directly so that a result already held by the service shows at once and not a second
    // later.
    timerCallback();
}

VersionTag::~VersionTag()
{
    // The callback uses the members, so it must stop before they are destroyed.
    stopTimer();
}

juce::String VersionTag::updateText() const
{
    return "v" + shownVersion + " available";
}

//==============================================================================
void VersionTag::timerCallback()
{
    const auto version = check->getLatestVersion();
    const auto address = check->getDownloadUrl();

    // Both texts are compared, because the address can change while the version stays the same. An
    // unchanged poll costs no repaint.
    if (version == shownVersion && address == downloadUrl)
        return;

    shownVersion = version;
    downloadUrl = address;

    const auto available = shownVersion.isNotEmpty() && downloadUrl.isNotEmpty();

    setInterceptsMouseClicks (available, false);
    setMouseCursor (available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (available ? juce::String (availableTooltip) : juce::String());
    repaint();
}

// Limits the mouse area to the drawn text plus 4 pixels on its left. In a badge 200 wide with text
// 90 wide, x counts from 106.
bool VersionTag::hitTest (int x, int /*y*/)
{
    if (shownVersion.isEmpty())
        return false;

    return (float) x >= (float) getWidth() - glyphStringWidth (font, updateText()) - 4.0f;
}

void VersionTag::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VersionTag::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// A drag that goes out and comes back is refused too, as the mouse source remembers the movement.
// A release 3 pixels away is still a click, one 4 pixels away is not.
void VersionTag::mouseUp (const juce::MouseEvent& e)
{
    // Movement only: a press held still for a while is still a click.
    if (e.source.hasMovedSignificantlySincePressed() || (float) e.getDistanceFromDragStart() >= dragDistancePx)
        return;

    // The service only keeps https addresses; checked here again before the
    // address reaches the browser.
    if (isValidDownloadUrl (downloadUrl) && urlLauncher != nullptr)
        urlLauncher (juce::URL (downloadUrl));
}

void VersionTag::paint (juce::Graphics& g)
{
    g.setFont (font);

    const auto bounds = getLocalBounds().toFloat();

    if (shownVersion.isEmpty())
    {
        g.setColour (idleColour);
        g.drawText (juce::String ("v") + runningVersion, bounds, juce::Justification::centredRight, true);
        return;
    }

    const auto text = updateText();

    g.setColour (highlightColour.withAlpha (hovered ? 1.0f : 0.8f));
    g.drawText (text, bounds, juce::Justification::centredRight, true);

    if (hovered)
    {
        // The underline starts where the right-aligned text does and lies half a font height below
        // the middle: at 17 for a height of 20 and a font height of 14.
        const auto tw = glyphStringWidth (font, text);
        g.fillRect (juce::Rectangle<float> (bounds.getWidth() - tw,
                                            bounds.getHeight() * 0.5f + font.getHeight() * 0.5f,
                                            tw,
                                            0.8f));
    }
}

} // namespace quellis
