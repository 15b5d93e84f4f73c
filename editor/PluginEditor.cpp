/*
 * Builds the plug-in's editor, lays it out and keeps it in step with the processor. User input
 * goes through the parameters: the mode buttons through their attachments, the character switch
 * through setCharacter(). What the editor paints itself is polled instead: timerCallback() reads
 * parameters and processor levels, stores what paint() needs and repaints just the areas that
 * changed. The constructor relies on an order: children first, then setSize(), which runs
 * resized(), then one direct timer callback, and only then the timer. The small accessibility
 * classes give screen readers the same state as text.
 */
#include "PluginEditor.h"

#include "Typefaces.h"
#include "plugin/ParameterText.h"
#include "plugin/ProductIdentity.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int tooltipDelayMs = 600;

constexpr float badgeTextPx = 8.0f, badgeTracking = 0.08f;

constexpr float glowFollowPerTick = 0.3f;
// Concerns repainting only; the stored glow keeps moving. As a tick covers 0.3 of the remaining
// distance, repaints for a still target end once the glow is within 0.01 of it.
constexpr float glowChangeThreshold = 0.003f;
// The output level varies the glow gently around the knob's setting: level 0 gives a factor of
// 0.88, 0.5 gives 1.0 and 1 gives 1.12.
constexpr float glowLevelScale = 0.24f, glowLevelOffset = 0.88f;
constexpr float glowCurveExponent = 0.8f;

constexpr int panelRepaintMarginPx = 2;
constexpr int readoutRepaintMarginPx = 8;
constexpr int glowRepaintMarginPx = 4;

// A changed readout is announced once it has held still this long, so that
// turning a knob does not flood a screen reader.
constexpr int readoutSteadyMsToAnnounce = 500;
// Integer division rounds down, so the wait may be a little under 500 ms. The timer interval must
// not exceed 500 ms: the count would be 0 and timerCallback() would never announce the readout.
constexpr int readoutSteadyTicksToAnnounce = readoutSteadyMsToAnnounce / OspraneVovuEditor::timerIntervalMs;

constexpr const char* divisionSeparator = "   ";

constexpr const char* characterTooltip = "Character: click a name, or drag the switch";
constexpr const char* driveTooltip = "Dry Drive: saturates the dry signal only (not the echoes; Warmth colours those), "
                                     "through the selected Character. Off by default. Its level stays about the same up "
                                     "to the middle of its range.";

// Reads the parameter's plain value, not the normalised 0..1 one the host uses; an unknown id
// reads as 0.
float rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

// The margin takes in edges that spill past the nominal area: the readout at (488, 28), 136 x 38,
// with margin 8 becomes (480, 20), 152 x 54.
juce::Rectangle<int> grownArea (juce::Rectangle<float> area, int margin)
{
    return area.toNearestInt().expanded (margin);
}

// A toggle button to a screen reader: press and toggle both flip it, its
// value text is the parameter's.
class ModeButtonValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ModeButtonValue (ModeButton& b) : button (b) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return button.valueText(); }
    void setValueAsString (const juce::String&) override {}

private:
    ModeButton& button;
};

class ModeButtonAccessibility final : public juce::AccessibilityHandler
{
public:
    // The base class is built before the button member, so the actions and the value interface
    // take the constructor's argument b. They refer to the button itself and therefore stay valid
    // after construction, for as long as the button exists.
    explicit ModeButtonAccessibility (ModeButton& b)
        : juce::AccessibilityHandler (b, juce::AccessibilityRole::toggleButton,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, [&b] { b.flip(); })
                                          .addAction (juce::AccessibilityActionType::toggle, [&b] { b.flip(); }),
                                      Interfaces { std::make_unique<ModeButtonValue> (b) }),
          button (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

    juce::String getTitle() const override { return button.getButtonText(); }
    juce::String getHelp() const override { return button.getTooltip(); }

private:
    ModeButton& button;
};

class ReadoutValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadoutValue (ReadoutText& r) : readout (r) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return readout.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    ReadoutText& readout;
};
} // namespace

//==============================================================================
ModeButton::ModeButton (juce::AudioProcessorValueTreeState& state, const char* parameterID, const juce::String& name)
    : juce::TextButton (name),
      parameter (state.getParameter (parameterID)),
      attachment (state, parameterID, *this)
{
    setClickingTogglesState (true);
    setTitle (name);
}

ModeButton::~ModeButton() = default;

// The common path for keys and for both accessibility actions. The notification matters: without
// it the button would change on screen while its parameter kept the old value.
void ModeButton::flip()
{
    // The attachment hands a click to the host as one complete gesture.
    setToggleState (! getToggleState(), juce::sendNotificationSync);
}

juce::String ModeButton::valueText() const
{
    // getText() expects a normalised value, so on and off are passed as 1 and 0. The plain words
    // stand in when the parameter id was not found.
    return parameter != nullptr ? parameter->getText (getToggleState() ? 1.0f : 0.0f, vovu::parametertext::maxCharacters)
                                : juce::String (getToggleState() ? "On" : "Off");
}

// Space and Return flip the button at once. Returning false for other keys, for modifier
// combinations and while disabled leaves those presses to the parent components. Using a key also
// shows the focus ring, even if focus first arrived without one.
bool ModeButton::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown()
        || (code != juce::KeyPress::spaceKey && code != juce::KeyPress::returnKey))
        return false;

    focusRing.show (true);
    flip();
    return true;
}

void ModeButton::focusGained (FocusChangeType cause)
{
    juce::TextButton::focusGained (cause);
    focusRing.focusGained (cause);
}

void ModeButton::focusLost (FocusChangeType cause)
{
    juce::TextButton::focusLost (cause);
    focusRing.focusLost();
}

void ModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The base class draws the pill and its text through the look-and-feel; the ring has to come
    // after it to stay on top.
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (focusRing.isShown())
        drawFocusRing (g, getLocalBounds().toFloat(), (float) getHeight() * 0.5f);
}

std::unique_ptr<juce::AccessibilityHandler> ModeButton::createAccessibilityHandler()
{
    return std::make_unique<ModeButtonAccessibility> (*this);
}

//==============================================================================
ReadoutText::ReadoutText()
{
    // Clicks pass through to the editor beneath. The component carries the delay time for screen
    // readers, while the editor's paint() draws the visible digits.
    setInterceptsMouseClicks (false, false);
    setTitle ("Delay time");
}

void ReadoutText::setText (const juce::String& newText)
{
    // The early return keeps unchanged text from raising a value event. The handler can be null,
    // for instance when the component is not on screen, and then the text is simply stored.
    if (text == newText)
        return;

    text = newText;
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> ReadoutText::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ReadoutValue> (*this) });
}

OspraneVovuEditor::OspraneVovuEditor (OspraneVovuProcessor& p)
    : juce::AudioProcessorEditor (p),
      vovuProcessor (p),
      tooltipWindow (this, tooltipDelayMs),
      timeKnob (p.apvts, ParamIDs::time, "Time", true),
      divisionKnob (p.apvts, ParamIDs::division, "Time", true),
      feedbackKnob (p.apvts, ParamIDs::feedback, "Feedback", true),
      warmthKnob (p.apvts, ParamIDs::warmth, "Warmth", true),
      mixKnob (p.apvts, ParamIDs::mix, "Mix", true),
      driveKnob (p.apvts, ParamIDs::drive, "Dry Drive", false),
      toneKnob (p.apvts, ParamIDs::tone, "Tone", false),
      lowCutKnob (p.apvts, ParamIDs::lowCut, "Low Cut", false),
      wobbleKnob (p.apvts, ParamIDs::wobble, "Wobble", false),
      outputKnob (p.apvts, ParamIDs::output, "Output", false),
      syncButton (p.apvts, ParamIDs::sync, "Sync"),
      pingPongButton (p.apvts, ParamIDs::pingPong, "Ping-Pong"),
      versionTag (Palette::textDim, Palette::textBright, makeFont (badgeTextPx, Weight::regular, badgeTracking))
{
    addAndMakeVisible (versionTag);
    setLookAndFeel (&lookAndFeel);

    for (auto* knob : { &timeKnob, &divisionKnob, &feedbackKnob, &warmthKnob, &mixKnob,
                        &driveKnob, &toneKnob, &lowCutKnob, &wobbleKnob, &outputKnob })
        addAndMakeVisible (*knob);

    characterSwitch.items = characterChoices();
    characterSwitch.onChange = [this] (int index) { setCharacter (index); };
    characterSwitch.setTooltip (characterTooltip);
    characterSwitch.setTitle ("Character");
    addAndMakeVisible (characterSwitch);

    for (auto* button : { &syncButton, &pingPongButton })
        addAndMakeVisible (*button);

    driveKnob.slider.setTooltip (driveTooltip);

    addAndMakeVisible (readoutLabel);
    versionTag.setTitle ("Version");
    versionTag.setDescription (juce::String ("v") + quellis::runningVersion);

    // Reading order: the large knobs (Time or Division), the character
    // selector, the small knobs, then the two mode buttons.
    int focusOrder = 0;
    // Numbering starts at 1 because JUCE treats 0 as no explicit order. The time and division
    // knobs take neighbouring places, and since only one of them is visible, tabbing meets a
    // single control there.
    for (auto* control : std::initializer_list<juce::Component*> { &timeKnob, &divisionKnob, &feedbackKnob, &warmthKnob, &mixKnob,
                                                                    &characterSwitch, &driveKnob, &toneKnob, &lowCutKnob,
                                                                    &wobbleKnob, &outputKnob, &syncButton, &pingPongButton })
        control->setExplicitFocusOrder (++focusOrder);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);

    // Runs resized() at once, so the children above must already exist, and the areas it sets are
    // ready for the repaints in the callback below.
    setSize (widthPx, heightPx);

    // A negative glow marks the first tick, which jumps straight to its targets instead of fading
    // in. Calling the callback directly fills the readout and knob visibility before the first
    // paint.
    warmthGlow = -1.0f;
    timerCallback();
    announcedReadout = readoutText; // read with the window, not announced
    startTimer (timerIntervalMs);
}

OspraneVovuEditor::~OspraneVovuEditor()
{
    stopTimer();
    // The look-and-feel is a member and must not be destroyed while a component still uses it. It
    // is detached only if it is the one in use, so that another one set later is left alone.
    if (&getLookAndFeel() == &lookAndFeel)
        setLookAndFeel (nullptr);
}

void OspraneVovuEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    versionTag.setBounds (w - 336, h - 22, 300, 14);
    readoutArea = { 488.0f, 28.0f, 136.0f, 38.0f };
    readoutLabel.setBounds (readoutArea.toNearestInt());
    glowArea = { (float) (w - 56 - 12), 36.0f, 24.0f, 24.0f };

    timeKnob.setBounds (36, 100, 144, 190);
    // Shares the time knob's place; timerCallback() shows one of the two, depending on Sync.
    divisionKnob.setBounds (36, 100, 144, 190);
    feedbackKnob.setBounds (180, 100, 144, 190);
    warmthKnob.setBounds (324, 100, 144, 190);
    mixKnob.setBounds (468, 100, 144, 190);

    driveKnob.setBounds (36, 312, 115, 140);
    toneKnob.setBounds (151, 312, 115, 140);
    lowCutKnob.setBounds (266, 312, 115, 140);
    wobbleKnob.setBounds (381, 312, 115, 140);
    outputKnob.setBounds (496, 312, 115, 140);

    characterPanelArea = { 636.0f, 104.0f, 196.0f, 190.0f };
    modePanelArea = { 636.0f, 312.0f, 196.0f, 132.0f };

    // Centred across the panel, 636 + 98 = 734, but 7 px below its vertical middle of 199, which
    // leaves more room under the panel's title.
    characterSwitch.setBounds (juce::Rectangle<int> (176, 150).withCentre ({ 734, 206 }));

    const auto modeX = juce::roundToInt (modePanelArea.getX());
    const auto modeY = juce::roundToInt (modePanelArea.getY());
    syncButton.setBounds (modeX + 10, modeY + 54, 74, 24);
    pingPongButton.setBounds (modeX + 92, modeY + 54, 94, 24);
}

// Compares what is shown with the current state and updates only the differences. Polling catches
// changes from any source, such as host automation, without needing a listener for each parameter.
void OspraneVovuEditor::timerCallback()
{
    auto& state = vovuProcessor.apvts;

    const auto character = (int) rawValue (state, ParamIDs::character);
    if (character != shownCharacter)
    {
        shownCharacter = character;
        characterSwitch.selectedIndex = character;
        characterSwitch.repaint();
        if (auto* handler = characterSwitch.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        repaint (grownArea (characterPanelArea, panelRepaintMarginPx));
    }

    const auto syncOn = syncButton.getToggleState();
    // Packs both toggles into one number from 0 to 3, so a single comparison notices a change in
    // either.
    const auto modeBits = (syncOn ? 1 : 0) + (pingPongButton.getToggleState() ? 2 : 0);
    if (modeBits != lastModeBits)
    {
        lastModeBits = modeBits;
        repaint (grownArea (modePanelArea, panelRepaintMarginPx));
    }

    timeKnob.setVisible (! syncOn);
    divisionKnob.setVisible (syncOn);

    const auto delayMs = vovuProcessor.currentDelayMs.load();
    auto text = timeToText (delayMs, 0);
    if (syncOn)
        text = divisionChoices()[(int) rawValue (state, ParamIDs::division)] + divisionSeparator + text;

    const auto level = vovuProcessor.vovuLevel.load();
    const auto k = level * glowLevelScale + glowLevelOffset;
    const auto warmthTarget = juce::jlimit (0.0f, 1.0f, std::pow (rawValue (state, ParamIDs::warmth), glowCurveExponent) * k);
    const auto driveTarget = juce::jlimit (0.0f, 1.0f, std::pow (rawValue (state, ParamIDs::drive), glowCurveExponent) * k);

    // The targets are limited to 0..1, so after this tick the stored glow cannot turn negative
    // again. Later ticks cover 0.3 of the distance: from 0 towards 1 the glow goes 0.3, 0.51,
    // 0.657.
    const auto firstTick = warmthGlow < 0.0f;
    const auto newWarmth = firstTick ? warmthTarget : warmthGlow + (warmthTarget - warmthGlow) * glowFollowPerTick;
    const auto newDrive = firstTick ? driveTarget : driveGlow + (driveTarget - driveGlow) * glowFollowPerTick;
    // Has to be worked out before the two assignments below, as it compares the new values with
    // the ones from the previous tick.
    const auto glowChanged = firstTick
                          || std::abs (newWarmth - warmthGlow) > glowChangeThreshold
                          || std::abs (newDrive - driveGlow) > glowChangeThreshold;
    warmthGlow = newWarmth;
    driveGlow = newDrive;

    // A change updates the display at once and restarts the steady count. The count then stops at
    // its limit, so each held value is considered once, and a knob moved away and back to the last
    // announced text stays silent.
    if (text != readoutText)
    {
        readoutText = text;
        readoutLabel.setText (text);
        readoutSteadyTicks = 0;
        repaint (grownArea (readoutArea, readoutRepaintMarginPx));
    }
    else if (readoutSteadyTicks < readoutSteadyTicksToAnnounce && ++readoutSteadyTicks == readoutSteadyTicksToAnnounce
             && readoutText != announcedReadout)
    {
        announcedReadout = readoutText;
        juce::AccessibilityHandler::postAnnouncement (readoutLabel.getTitle() + " " + readoutText, juce::AccessibilityHandler::AnnouncementPriority::low);
    }

    // A non-empty tooltip on the tag is the sign that an update is known. Remembering the last
    // state gives one announcement per appearance, and the description returns to the version if
    // the tooltip is cleared.
    const auto updateAvailable = versionTag.getTooltip().isNotEmpty();
    if (updateAvailable != updateAnnounced)
    {
        updateAnnounced = updateAvailable;
        versionTag.setDescription (updateAvailable ? versionTag.updateText() : juce::String ("v") + quellis::runningVersion);
        if (updateAvailable)
            juce::AccessibilityHandler::postAnnouncement (juce::String (vovu::identity::productName) + " " + versionTag.updateText(),
                                                          juce::AccessibilityHandler::AnnouncementPriority::medium);
    }

    if (glowChanged)
        repaint (grownArea (glowArea, glowRepaintMarginPx));
}

// Changes only the parameter. The selector's shown index and the panel repaint follow on the next
// timer tick, as they do for a change made by the host.
void OspraneVovuEditor::setCharacter (int index)
{
    auto* param = vovuProcessor.apvts.getParameter (ParamIDs::character);
    if (param == nullptr)
        return;

    const auto& range = param->getNormalisableRange();
    param->beginChangeGesture();
    // Snapping first turns an index outside the range into the nearest legal one. In a range of 0
    // to 2 with step 1, index 1 is sent as 0.5, and 5 becomes 2 and is sent as 1.0. The gesture
    // calls around it let the host record one complete edit.
    param->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
    param->endChangeGesture();
}
