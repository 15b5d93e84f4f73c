// The editor: layout, attachments, the 33 ms timer (readout, glow, selector,
// Time/Division swap), its repaint requests, host gestures and the badge.

#include "EditorTestSupport.h"

#include "tests/quellis/QuellisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace
{
// Drives the whole editor the way a host and a user would, without waiting for its timers: the
// tests change a parameter or a processor value, call timerCallback by hand and read the result
// through EditorInspector. Control also runs the other way, from mouse events or a button through
// to the parameter, where ParameterTraffic counts what a host would notice. The timer carries
// changes into the display, so the order is change, tick, check. The badge tests replace the
// shared urlLauncher to record addresses instead of opening them, and put the old one back.
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// Counts the host-visible traffic of one parameter.
struct ParameterTraffic : juce::AudioProcessorListener
{
    // Listens from construction to destruction, so the processor has to outlive it; the tests
    // declare it after the EditorRig that holds the processor.
    ParameterTraffic (juce::AudioProcessor& p, int index) : processor (p), watched (index) { processor.addListener (this); }
    ~ParameterTraffic() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes += index == watched; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched; }

    juce::AudioProcessor& processor;
    int watched;
    int changes = 0, begins = 0, ends = 0;
};

// Listener callbacks identify a parameter by index, the tests by id. The base class pointer offers
// no id, hence the cast to RangedAudioParameter. Without a match the result is -1, which fits no
// parameter.
int parameterIndex (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
            return parameter->getParameterIndex();
    return -1;
}
} // namespace

// Where each control sits is what the reference picture guards; here, what
// holds whatever the layout: every control lies on the panel, none covers
// another, and each knob's dial fits inside its cell.
TEST (EditorLayout, ControlsLieOnThePanelWithoutOverlapping)
{
    EditorRig rig;
    auto& e = *rig.editor;
    EXPECT_EQ (e.getWidth(), 860);
    EXPECT_EQ (e.getHeight(), 530);
    EXPECT_FALSE (e.isResizable());

    // Division is left out: it shares Time's bounds and would count as an overlap. These 13
    // controls and the readout's text make up the 14 visible children.
    std::vector<juce::Component*> controls { &EditorInspector::versionTag (e), &EditorInspector::characterSwitch (e),
                                             &EditorInspector::syncButton (e), &EditorInspector::pingPongButton (e) };
    for (const char* id : { "time", "feedback", "warmth", "mix", "drive", "tone", "lowcut", "wobble", "output" })
        controls.push_back (&EditorInspector::knob (e, id));

    int visibleChildren = 0;
    for (auto* child : e.getChildren())
        visibleChildren += child->isVisible();
    EXPECT_EQ (visibleChildren, 14); // one of Time and Division is hidden; the tooltip window waits; the readout's
                                     // text for screen readers lies over the painted readout

    const auto panel = e.getLocalBounds();
    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (controls[i]->getName() + " " + controls[i]->getBounds().toString());
        EXPECT_EQ (controls[i]->getParentComponent(), &e);
        // An empty rectangle intersects nothing, so without this a control that was given no size
        // would slip through the overlap check.
        EXPECT_FALSE (controls[i]->getBounds().isEmpty());
        EXPECT_TRUE (panel.contains (controls[i]->getBounds()));
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds())) << controls[j]->getName();
    }

    // Division takes Time's place when Sync is on.
    EXPECT_EQ (EditorInspector::knob (e, "division").getBounds(), EditorInspector::knob (e, "time").getBounds());

    // The knobs' dials inside their cells.
    for (const char* id : { "feedback", "tone" })
    {
        auto& knob = EditorInspector::knob (e, id);
        EXPECT_TRUE (knob.getLocalBounds().contains (knob.slider.getBounds())) << id;
    }

    // The readout, the lamp and the two section panels lie on the panel too.
    for (const auto& area : { EditorInspector::readoutArea (e), EditorInspector::glowArea (e),
                              EditorInspector::characterPanelArea (e), EditorInspector::modePanelArea (e) })
        EXPECT_TRUE (panel.toFloat().contains (area)) << area.toString();

    // The look and feel reaches every child.
    EXPECT_NE (dynamic_cast<OspraneLookAndFeel*> (&EditorInspector::syncButton (e).getLookAndFeel()), nullptr);
    // The slider is a grandchild of the editor and finds the look and feel by going up through the
    // knob, so this also fails if the knob sets a different one.
    EXPECT_NE (dynamic_cast<OspraneLookAndFeel*> (&EditorInspector::knob (e, "mix").slider.getLookAndFeel()), nullptr);
}

TEST (EditorLayout, TooltipsAndButtonTexts)
{
    EditorRig rig;
    auto& e = *rig.editor;
    EXPECT_EQ (EditorInspector::characterSwitch (e).getTooltip(), "Character: click a name, or drag the switch");
    EXPECT_TRUE (EditorInspector::knob (e, "drive").slider.getTooltip().startsWith ("Dry Drive: saturates the dry signal only"));
    EXPECT_EQ (EditorInspector::syncButton (e).getButtonText(), "Sync");
    EXPECT_EQ (EditorInspector::pingPongButton (e).getButtonText(), "Ping-Pong");
    // The order matters, not only the names: a position in this list is the value of the character
    // parameter, so Iron is 2.
    EXPECT_EQ (EditorInspector::characterSwitch (e).items, juce::StringArray ({ "Tube", "Tape", "Iron", "BBD" }));
}

TEST (EditorLayout, ProcessorMakesAFixedSizeEditor)
{
    OspraneVovuProcessor processor;
    // createEditor hands over ownership. The editor holds a reference to its processor, so it has
    // to be deleted first, as the reset at the end does.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<OspraneVovuEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 860, 530));
    EXPECT_FALSE (editor->isResizable());
    editor.reset();
}

TEST (EditorTimer, SyncSwapsTimeAndDivisionWithinOneTick)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& time = EditorInspector::knob (e, "time");
    auto& division = EditorInspector::knob (e, "division");
    EXPECT_TRUE (time.isVisible());
    EXPECT_FALSE (division.isVisible());

    rig.setParameter ("sync", 1.0f); // as the host would
    e.timerCallback();
    EXPECT_FALSE (time.isVisible());
    EXPECT_TRUE (division.isVisible());
    EXPECT_TRUE (EditorInspector::syncButton (e).getToggleState());

    EditorInspector::syncButton (e).setToggleState (false, juce::sendNotificationSync); // as a click would
    EXPECT_EQ (rig.rawParameter ("sync"), 0.0f);
    e.timerCallback();
    EXPECT_TRUE (time.isVisible());
    EXPECT_FALSE (division.isVisible());
}

TEST (EditorTimer, ReadoutTexts)
{
    // The unit is chosen before rounding, so 999.6 stays in milliseconds and reads 1000 ms, while
    // 1000.0 turns to seconds with two decimals. Halves go to the even side: 62.5 gives 62 and
    // 375.5 gives 376. With Sync on, the division's name and three spaces come first; the spaces
    // stay when the name is empty.
    struct Case { float delayMs; bool sync; float division; const char* text; };
    const Case cases[] = {
        { 375.3f, false, 6.0f, "375 ms" },
        { 374.5f, false, 6.0f, "374 ms" },   // halves go to the even neighbour
        { 375.5f, false, 6.0f, "376 ms" },
        { 999.4f, false, 6.0f, "999 ms" },
        { 999.6f, false, 6.0f, "1000 ms" },
        { 1000.0f, false, 6.0f, "1.00 s" },
        { 1500.0f, false, 6.0f, "1.50 s" },
        { 2000.0f, false, 6.0f, "2.00 s" },
        { 10.0f, false, 6.0f, "10 ms" },
        { 375.2f, true, 6.0f, "1/8D   375 ms" },
        { 1500.0f, true, 13.0f, "1/1   1.50 s" },
        { 62.5f, true, 0.0f, "1/32   62 ms" },
        { 375.0f, true, 20.0f, "   375 ms" },  // an out-of-range division has no name
    };

    EditorRig rig;
    auto& e = *rig.editor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        rig.processor.currentDelayMs = c.delayMs;
        rig.setParameter ("sync", c.sync ? 1.0f : 0.0f);
        // Stored in the raw value directly, past the parameter's own range, or the 20 of the last
        // case could not reach the editor.
        rig.processor.apvts.getRawParameterValue ("division")->store (c.division);
        e.timerCallback();
        EXPECT_EQ (EditorInspector::readoutText (e), c.text);
    }
}

// The lamp shows a new editor's glow at once, then glides towards a changed
// setting within a fraction of a second, without overshooting, and never
// leaves 0..1.
TEST (EditorTimer, GlowStartsAtItsTargetThenGlidesToTheNewOne)
{
    EditorRig rig;
    // The first editor is removed so that the next one is built with these settings already in
    // place: its construction, not a tick, has to set the glows.
    rig.editor.reset();
    rig.setParameter ("warmth", 0.5f);
    rig.setParameter ("drive", 0.0f);
    rig.processor.vovuLevel = 0.0f;

    rig.editor = std::make_unique<OspraneVovuEditor> (rig.processor);
    auto& e = *rig.editor;
    const float settled = EditorInspector::warmthGlow (e);
    EXPECT_GT (settled, 0.0f);
    EXPECT_EQ (EditorInspector::driveGlow (e), 0.0f);
    e.timerCallback();
    EXPECT_EQ (EditorInspector::warmthGlow (e), settled); // already there

    // More warmth, more drive, full echo level: both glows rise to the top.
    rig.setParameter ("warmth", 1.0f);
    rig.setParameter ("drive", 1.0f);
    rig.processor.vovuLevel = 1.0f;
    float previousWarmth = settled, previousDrive = 0.0f;
    constexpr int ticksInHalfASecond = 15; // the timer runs every 33 ms
    for (int tick = 0; tick < ticksInHalfASecond; ++tick)
    {
        e.timerCallback();
        const float warmth = EditorInspector::warmthGlow (e), drive = EditorInspector::driveGlow (e);
        // Each tick must rise strictly, so the glide may neither reach the top early nor stall,
        // and yet it has to be above 0.99 after 15 ticks, 15 * 33 = 495 ms.
        EXPECT_GT (warmth, previousWarmth) << tick;
        EXPECT_GT (drive, previousDrive) << tick;
        EXPECT_LE (warmth, 1.0f);
        EXPECT_LE (drive, 1.0f);
        previousWarmth = warmth;
        previousDrive = drive;
    }
    EXPECT_GT (previousWarmth, 0.99f);
    EXPECT_GT (previousDrive, 0.99f);

    // Back to no warmth: the glow falls away again.
    rig.setParameter ("warmth", 0.0f);
    for (int tick = 0; tick < ticksInHalfASecond; ++tick)
        e.timerCallback();
    // vovuLevel is still 1 here: with warmth at 0 the echo level alone must not keep this glow up.
    EXPECT_LT (EditorInspector::warmthGlow (e), 0.01f);
}

TEST (EditorTimer, RepaintsOnlyWhatChanged)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto log = recordRepaints (e);

    // Nothing changes: no repaint at all, tick after tick.
    for (int i = 0; i < 30; ++i)
        e.timerCallback();
    EXPECT_TRUE (log->areas.empty());

    // The cases share one editor and build on each other: 500.2 follows 500.0 and both read 500
    // ms, so nothing is repainted. The areas are compared in order and number, so a second request
    // for the same area fails too. For the character, the switch comes first, then the panel
    // around it.
    struct Case { const char* what; std::function<void()> change; std::vector<juce::Rectangle<int>> areas; };
    const Case cases[] = {
        { "delay time", [&] { rig.processor.currentDelayMs = 500.0f; }, { { 480, 20, 152, 54 } } },
        { "delay time within the same text", [&] { rig.processor.currentDelayMs = 500.2f; }, {} },
        { "character", [&] { rig.setParameter ("character", 2.0f); }, { { 646, 131, 176, 150 }, { 634, 102, 200, 194 } } },
        { "ping-pong", [&] { rig.setParameter ("pingpong", 1.0f); },
          // the button repaints itself when the attachment flips it; the timer then repaints the panel
          { { 728, 366, 94, 24 }, { 634, 310, 200, 136 } } },
        { "level within the glow threshold", [&] { rig.processor.vovuLevel = 0.005f; }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log->clear();
        c.change();
        e.timerCallback();
        EXPECT_EQ (log->areas, c.areas);
        log->clear();
        // The editor has to remember what it has just shown; if it kept comparing with the old
        // value, this tick would ask for the same area again.
        e.timerCallback();
        EXPECT_TRUE (log->areas.empty()) << "a second tick with nothing new";
    }

    // A glow change repaints the lamp, grown by 4 pixels, until it settles.
    log->clear();
    rig.setParameter ("warmth", 1.0f);
    e.timerCallback();
    // An ASSERT, because back() on an empty vector is undefined. The lamp itself is 24 by 24 at
    // (792, 36); 4 pixels more on each side give 32 by 32 at (788, 32).
    ASSERT_FALSE (log->areas.empty());
    EXPECT_EQ (log->areas.back(), juce::Rectangle<int> (788, 32, 32, 32));

    int ticks = 0;
    // Ticks until one asks for no repaint. That quiet tick isn't counted, as && stops before
    // ++ticks, and the cap of 100 ends the loop if the glow keeps changing. Fewer than 30 means
    // less than 30 * 33 = 990 ms.
    do
    {
        log->clear();
        e.timerCallback();
    } while (! log->areas.empty() && ++ticks < 100);
    EXPECT_LT (ticks, 30);
    for (int i = 0; i < 10; ++i)
        e.timerCallback();
    EXPECT_TRUE (log->areas.empty());
}

TEST (EditorSelector, PickingANameIsOneHostGesture)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& selector = EditorInspector::characterSwitch (e);
    ParameterTraffic traffic (rig.processor, parameterIndex (rig.processor, "character"));

    const auto iron = selector.labelBounds (2).getCentre();
    selector.mouseDown (mouseEvent (selector, iron, iron, leftButton));
    EXPECT_EQ (rig.rawParameter ("character"), 2.0f);

    e.timerCallback(); // the switch now shows IRON while the button is still down
    EXPECT_EQ (selector.selectedIndex, 2);

    // These moves stay below 15 pixels, half of the switch's 30 pixel step, so they must not ask
    // for a change, although the index shown is no longer the one at the press.
    for (auto dy : { 1.0f, 2.0f, 5.0f, -3.0f, 10.0f })
        selector.mouseDrag (mouseEvent (selector, iron + juce::Point<float> (0.0f, dy), iron, leftButton, 1, true));
    selector.mouseUp (mouseEvent (selector, iron, iron, juce::ModifierKeys(), 1, true));
    e.timerCallback();

    EXPECT_EQ (rig.rawParameter ("character"), 2.0f);
    // One begin, one change and one end let a host take the pick as a single step. A further
    // request from the small moves would raise these counts.
    EXPECT_EQ (traffic.begins, 1);
    EXPECT_EQ (traffic.ends, 1);
    EXPECT_EQ (traffic.changes, 1);
    EXPECT_EQ (selector.selectedIndex, 2);
}

TEST (EditorSelector, HostAutomationMovesTheSwitchWithoutItsCallback)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& selector = EditorInspector::characterSwitch (e);
    int calls = 0;
    auto original = selector.onChange;
    selector.onChange = [&] (int i) { ++calls; original (i); };
    ParameterTraffic traffic (rig.processor, parameterIndex (rig.processor, "character"));

    for (int index : { 3, 1, 0, 2 })
    {
        SCOPED_TRACE (index);
        rig.setParameter ("character", (float) index);
        e.timerCallback();
        EXPECT_EQ (selector.selectedIndex, index);
        EXPECT_EQ (EditorInspector::shownCharacter (e), index);
    }
    // The timer has to write selectedIndex without calling onChange; a call would send the host's
    // own automation back to it as if the user had made it.
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (traffic.begins, 0);
}

TEST (EditorSelector, ClickOnTheKnobStepsTheParameter)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& selector = EditorInspector::characterSwitch (e);
    const juce::Point<float> centre (88.0f, 93.0f);

    // The knob steps on from selectedIndex, so it has to be up to date before the next click,
    // which the tick inside the loop sees to. The final 0 is the wrap from 3.
    for (int expected : { 1, 2, 3, 0 })
    {
        selector.mouseDown (mouseEvent (selector, centre, centre, leftButton));
        selector.mouseUp (mouseEvent (selector, centre, centre, juce::ModifierKeys()));
        e.timerCallback();
        EXPECT_EQ (rig.rawParameter ("character"), (float) expected);
        EXPECT_EQ (selector.selectedIndex, expected);
    }
}

TEST (EditorBadge, ShowsANewerVersionFromTheServerAndOpensItsAddress)
{
    using namespace quellis::testing;
    const juce::String download = "https://corvainaudio.com/downloads?p=vovu";
    auto* object = new juce::DynamicObject();
    object->setProperty (quellis::productName, "0.6.0");
    object->setProperty ("download", download);
    LocalHttpServer server { LocalHttpServer::versionList (juce::JSON::toString (juce::var (object), true)) };
    // Set before the rig below creates the editor, so the local server is the one asked from the
    // start. Declared after the server, it is undone before the server goes.
    ScopedEnvironmentVariable url ("QUELLIS_UPDATE_URL", server.url());

    std::vector<juce::String> opened;
    auto previousLauncher = quellis::VersionTag::urlLauncher;
    // toString (true) includes the query; without it the part from the question mark on would be
    // missing and the comparison with download would fail.
    quellis::VersionTag::urlLauncher = [&] (const juce::URL& address) { opened.push_back (address.toString (true)); };

    {
        EditorRig rig;
        auto& badge = EditorInspector::versionTag (*rig.editor);
        // The answer arrives over HTTP at no fixed moment, so the badge's timer step is repeated
        // until its tooltip appears, for 5 seconds at most.
        const auto shown = waitUntil ([&]
        {
            badge.timerCallback(); // what its 1000 ms timer does
            return badge.getTooltip().isNotEmpty();
        }, 5000);
        ASSERT_TRUE (shown);
        EXPECT_EQ (badge.updateText(), "v0.6.0 available");
        EXPECT_GE (server.requestCount(), 1);

        // The update text sits at the badge's right end: a click there opens the page.
        const juce::Point<float> onText ((float) badge.getWidth() - 5.0f, 7.0f);
        EXPECT_TRUE (badge.hitTest ((int) onText.x, (int) onText.y));
        // Only the update text may take the click; near its left end the badge has to let the
        // mouse through.
        EXPECT_FALSE (badge.hitTest (5, 7));
        badge.mouseUp (mouseEvent (badge, onText, onText, juce::ModifierKeys()));
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (opened.front(), download);

        savePicture (render (*rig.editor), "update-available");
    }

    quellis::VersionTag::urlLauncher = previousLauncher;
}

namespace
{
// A list naming a newer version with the given download address.
juce::String newerListWith (const juce::String& download)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (quellis::productName, "0.6.0");
    object->setProperty ("download", download);
    return juce::JSON::toString (juce::var (object), true);
}

// Feeds the badge a list directly and records what it would open. The destructor puts the launcher
// back even when an assertion ends the test early, and does so before the members go, while the
// captured this is still valid.
struct BadgeRig
{
    BadgeRig()
    {
        previousLauncher = quellis::VersionTag::urlLauncher;
        quellis::VersionTag::urlLauncher = [this] (const juce::URL& address) { opened.push_back (address.toString (true)); };
    }

    ~BadgeRig() { quellis::VersionTag::urlLauncher = previousLauncher; }

    quellis::VersionTag& badge() { return EditorInspector::versionTag (*rig.editor); }

    // Hands the service a list, as its fetch would, and lets the badge's timer see it.
    void serviceFinds (const juce::String& list)
    {
        quellis::UpdateCheck::getShared()->publish (list);
        badge().timerCallback();
    }

    void release (juce::Point<float> at, juce::Point<float> pressedAt, int heldMs, bool draggedFlag)
    {
        // The event is built by hand to set the press time, which is the release time minus
        // heldMs. Movement and the dragged flag are given separately, so a test can combine a set
        // flag with no movement.
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &badge(), &badge(), now, pressedAt,
                                  now - juce::RelativeTime::milliseconds (heldMs), 1, draggedFlag);
        badge().mouseUp (e);
    }

    EditorRig rig;
    std::vector<juce::String> opened;
    quellis::VersionTag::UrlLauncher previousLauncher;
};
} // namespace

TEST (EditorBadge, OpensOnlyAnHttpsAddressWithoutSpacesQuotesOrControls)
{
    // Only the first row opens. Each of the others breaks one rule: the scheme, a forbidden
    // character, or nothing after the scheme.
    struct Case { const char* what; juce::String address; bool opens; };
    const Case cases[] = {
        { "https", "https://corvainaudio.com/downloads?p=vovu", true },
        { "plain http", "http://corvainaudio.com/dl", false },
        { "space", "https://corvainaudio.com/a b", false },
        { "quote", "https://corvainaudio.com/\"onload", false },
        { "apostrophe", "https://corvainaudio.com/'x", false },
        { "tab", "https://corvainaudio.com/\tx", false },
        { "line feed", "https://corvainaudio.com/\nx", false },
        { "escape character", juce::String ("https://corvainaudio.com/") + juce::String::charToString (0x1b), false },
        { "file", "file:///etc/passwd", false },
        { "scheme only", "https://", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BadgeRig rig;
        rig.serviceFinds (newerListWith (c.address));
        if (rig.badge().updateText() != "v0.6.0 available" || rig.badge().getTooltip().isEmpty())
            continue; // the service refused the list itself: nothing can be opened either

        const juce::Point<float> onText ((float) rig.badge().getWidth() - 5.0f, 7.0f);
        rig.release (onText, onText, 50, false);
        EXPECT_EQ (rig.opened.size(), c.opens ? 1u : 0u);
    }
}

TEST (EditorBadge, ASlowClickOpensAndADragDoesNot)
{
    // Distance decides, not time or the flag: a press held for 1000 ms with the flag set but no
    // movement opens, 2 pixels still count as a click, 6 and 12 don't.
    struct Case { const char* what; juce::Point<float> moved; int heldMs; bool draggedFlag; bool opens; };
    const Case cases[] = {
        { "quick click", {}, 50, false, true },
        { "press held for a second", {}, 1000, true, true },
        { "moved 2 px", { 2.0f, 0.0f }, 100, false, true },
        { "dragged 12 px", { -12.0f, 0.0f }, 200, true, false },
        { "dragged 6 px down", { 0.0f, 6.0f }, 200, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BadgeRig rig;
        rig.serviceFinds (newerListWith ("https://corvainaudio.com/get"));
        const juce::Point<float> pressed ((float) rig.badge().getWidth() - 20.0f, 7.0f);
        rig.release (pressed + c.moved, pressed, c.heldMs, c.draggedFlag);
        EXPECT_EQ (rig.opened.size(), c.opens ? 1u : 0u);
    }
}

TEST (EditorBadge, TakesOverAChangedAddressForTheSameVersion)
{
    BadgeRig rig;
    rig.serviceFinds (newerListWith ("https://corvainaudio.com/old"));
    // The version is the same both times, so a badge that looked only for a new version would keep
    // the first address.
    rig.serviceFinds (newerListWith ("https://corvainaudio.com/new"));
    EXPECT_EQ (rig.badge().updateText(), "v0.6.0 available");

    const juce::Point<float> onText ((float) rig.badge().getWidth() - 5.0f, 7.0f);
    rig.release (onText, onText, 50, false);
    ASSERT_EQ (rig.opened.size(), 1u);
    EXPECT_EQ (rig.opened.front(), "https://corvainaudio.com/new");
}
