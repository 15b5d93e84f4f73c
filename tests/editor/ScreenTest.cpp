// The editor in a real window on a (virtual) display: keyboard focus moved by
// the window's own Tab handling, the framework's accessibility handlers of
// every control, and a click elsewhere closing a typed-value field. Without
// the display of tests/host/run-with-xvfb.sh (CTest: editor.OnScreenUnderXvfb)
// these tests skip.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/WindowManagerAtoms.h"

using namespace editortest;

namespace
{
// Only the exact value "1" counts. An unset variable falls back to an empty string, which compares
// unequal, so an ordinary test run gives false and the fixture skips.
bool onScreen()
{
    return juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_DISPLAY", {}) == "1";
}

#if JUCE_LINUX
// A namespace-scope object, so its constructor runs during static initialisation, ahead of any
// test and whether or not the display variable is set. SetUp reads its result and fails the test
// when created is false.
const WindowManagerAtomsBeforeMain windowManagerAtoms;
#endif

// The editor in its own window, with keyboard focus given to the window.
struct OnScreen : ::testing::Test
{
    // A skip or a fatal failure in here keeps the test body from running, so the tests may rely on
    // a live window and on Time holding the focus.
    void SetUp() override
    {
        if (! onScreen())
            GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: editor.OnScreenUnderXvfb)";
#if JUCE_LINUX
        ASSERT_TRUE (windowManagerAtoms.created) << "the display could not be prepared";
#endif
        rig = std::make_unique<EditorRig>();
        // This creates the native window that peer() returns; before this call the editor has no
        // peer.
        rig->editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        rig->editor->setVisible (true);
        // Opening a window goes through events from the system, so the message loop has to run
        // before the peer is checked and focus is asked for.
        pumpMessages (200);
        ASSERT_NE (peer(), nullptr);
        focus (EditorInspector::knob (editor(), "time").slider);
    }

    // Also runs after a skipped SetUp, when rig is still null and the reset does nothing. With a
    // display, the loop runs once more so that events left by the closed window are handled before
    // the next test opens its own.
    void TearDown() override
    {
        rig.reset();
        if (onScreen())
            pumpMessages (30);
    }

    OspraneVovuEditor& editor() { return *rig->editor; }
    juce::ComponentPeer* peer() { return rig->editor->getPeer(); }

    // Focus may arrive late or not at first, so the request is repeated, with the message loop run
    // after each try, up to 50 times. Passing false means that focus on a child of the component
    // doesn't count.
    void focus (juce::Component& c)
    {
        for (int attempt = 0; attempt < 50 && ! c.hasKeyboardFocus (false); ++attempt)
        {
            c.grabKeyboardFocus();
            pumpMessages (10);
        }
        ASSERT_TRUE (c.hasKeyboardFocus (false)) << c.getTitle();
    }

    // A key as the window receives it from the system.
    bool press (const juce::KeyPress& key) { return peer()->handleKeyPress (key); }

    // Held by pointer so that a skipped test never builds a processor or an editor.
    std::unique_ptr<EditorRig> rig;
};
} // namespace

TEST_F (OnScreen, TabAndShiftTabMoveThroughTheControlsInReadingOrder)
{
    // "Time" appears once although two knobs, time and division, carry that title: Tab is expected
    // to stop at just one of them.
    const juce::StringArray order { "Time", "Feedback", "Warmth", "Mix", "Character", "Dry Drive", "Tone", "Low Cut",
                                    "Wobble", "Output", "Sync", "Ping-Pong" };
    // Gives a placeholder when nothing has focus, so a lost focus shows up as a readable mismatch
    // in place of a null dereference.
    const auto focused = [] { auto* c = juce::Component::getCurrentlyFocusedComponent(); return c != nullptr ? c->getTitle() : juce::String ("(none)"); };

    EXPECT_EQ (focused(), order[0]);
    for (int i = 1; i < order.size(); ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_EQ (focused(), order[i]);
    }
    // Focus is on the last control here, so the way back starts one before it, at index 10 of 12,
    // and ends on Time. The single Tab after the loop therefore lands on Feedback.
    for (int i = order.size() - 2; i >= 0; --i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        EXPECT_EQ (focused(), order[i]);
    }

    // Tabbing in shows the ring; the arrows then turn the focused knob.
    press (juce::KeyPress (juce::KeyPress::tabKey));
    auto& feedback = EditorInspector::knob (editor(), "feedback");
    EXPECT_TRUE (feedback.showsFocusRing());
    EXPECT_FALSE (EditorInspector::knob (editor(), "time").showsFocusRing());
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    // getValue() is the normalised value: Feedback's default 0.4 on a range of 1.1 is about
    // 0.3636, and one arrow key adds 0.01, giving about 0.3736.
    EXPECT_NEAR (rig->processor.apvts.getParameter ("feedback")->getValue(), 0.4f / 1.1f + 0.01f, 1.0e-5f);

    // A key no control takes is handed back, unused.
    EXPECT_FALSE (press (juce::KeyPress ('q', {}, 'q')));
    EXPECT_FALSE (press (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's')));
}

// JUCE hands out accessibility handlers only for components that sit in a native window, which is
// why this test needs the display.
TEST_F (OnScreen, EveryControlTellsAScreenReaderItsNameRoleValueAndActions)
{
    using Role = juce::AccessibilityRole;
    using Action = juce::AccessibilityActionType;
    auto& e = editor();
    struct Case { juce::Component* control; const char* id; const char* title; Role role; std::vector<Action> actions; };
    const std::vector<Action> knobActions { Action::press };
    const std::vector<Action> buttonActions { Action::press, Action::toggle };
    // The table is used twice: to check each control's description, then to find the control for
    // an id in the settings below.
    std::vector<Case> cases {
        { &EditorInspector::characterSwitch (e), "character", "Character", Role::slider, knobActions },
        { &EditorInspector::syncButton (e), "sync", "Sync", Role::toggleButton, buttonActions },
        { &EditorInspector::pingPongButton (e), "pingpong", "Ping-Pong", Role::toggleButton, buttonActions },
    };
    struct KnobName { const char* id; const char* title; };
    for (const auto& k : { KnobName { "time", "Time" }, { "division", "Time" }, { "feedback", "Feedback" }, { "warmth", "Warmth" },
                           { "mix", "Mix" }, { "drive", "Dry Drive" }, { "tone", "Tone" }, { "lowcut", "Low Cut" },
                           { "wobble", "Wobble" }, { "output", "Output" } })
        cases.push_back ({ &EditorInspector::knob (e, k.id).slider, k.id, k.title, Role::slider, knobActions });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        auto* parameter = rig->processor.apvts.getParameter (c.id);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role);
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getCurrentValueAsString(), parameter->getCurrentValueAsText());
        for (auto action : c.actions)
            EXPECT_TRUE (handler->getActions().contains (action));
    }

    // Setting a value through the handler moves the parameter: the dials by
    // their travel and by typed text, the selector by name, the buttons by press.
    struct Setting { const char* id; std::function<void (juce::AccessibilityHandler&)> set; float expected; };
    // The rows run in order on one processor and build on each other: the refused text must leave
    // the -3 of the row before, and the press on the selector moves it from 2, set by "iron", to
    // 3. Expected values are in the parameter's own units, so Feedback's step reads 0.3736 * 1.1,
    // about 0.411.
    const Setting settings[] = {
        { "mix", [] (auto& h) { h.getValueInterface()->setValue (0.75); }, 0.75f },
        { "time", [] (auto& h) { h.getValueInterface()->setValueAsString ("1.5 s"); }, 1500.0f },
        { "tone", [] (auto& h) { h.getValueInterface()->setValueAsString ("6.5k"); }, 6500.0f },
        { "output", [] (auto& h) { h.getValueInterface()->setValueAsString ("-3 dB"); }, -3.0f },
        { "output", [] (auto& h) { h.getValueInterface()->setValueAsString ("nonsense"); }, -3.0f }, // refused
        { "feedback", [] (auto& h) { const auto r = h.getValueInterface()->getRange();
                                     h.getValueInterface()->setValue (h.getValueInterface()->getCurrentValue() + r.getInterval()); },
          (0.4f / 1.1f + 0.01f) * 1.1f },                                                        // increment
        { "character", [] (auto& h) { h.getValueInterface()->setValueAsString ("iron"); }, 2.0f },
        { "character", [] (auto& h) { h.getActions().invoke (juce::AccessibilityActionType::press); }, 3.0f },
        { "sync", [] (auto& h) { h.getActions().invoke (juce::AccessibilityActionType::press); }, 1.0f },
        { "pingpong", [] (auto& h) { h.getActions().invoke (juce::AccessibilityActionType::toggle); }, 1.0f },
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.id);
        // The id of every settings row must also be in cases; otherwise this stays null and is
        // dereferenced below.
        juce::Component* control = nullptr;
        for (const auto& c : cases)
            if (juce::String (c.id) == s.id)
                control = c.control;
        s.set (*control->getAccessibilityHandler());
        // Called directly so that the check doesn't depend on when the timer fires.
        e.timerCallback();
        EXPECT_NEAR (rig->rawParameter (s.id), s.expected, 1.0e-3f);
    }
    EXPECT_EQ (EditorInspector::syncButton (e).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "On");

    // The readout and the badge are read too.
    rig->processor.currentDelayMs = 500.0f;
    e.timerCallback();
    // The readout is looked up by title among the editor's accessible children, and its value must
    // equal the text the editor holds for painting.
    const auto* readout = [&]() -> juce::AccessibilityHandler*
    {
        for (auto* child : e.getAccessibilityHandler()->getChildren())
            if (child->getTitle() == "Delay time")
                return child;
        return nullptr;
    }();
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (readout->getRole(), Role::staticText);
    EXPECT_EQ (readout->getValueInterface()->getCurrentValueAsString(), EditorInspector::readoutText (e));
    auto* badge = EditorInspector::versionTag (e).getAccessibilityHandler();
    ASSERT_NE (badge, nullptr);
    EXPECT_EQ (badge->getTitle(), "Version");
    EXPECT_TRUE (badge->getDescription().startsWith ("v"));
}

TEST_F (OnScreen, AClickElsewhereCancelsATypedValue)
{
    auto& mix = EditorInspector::knob (editor(), "mix");
    mix.showValueField();
    pumpMessages (20);
    auto* field = mix.openValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    // The keys go to the window, which passes them to the focused field. Its old text starts out
    // selected, so the first digit replaces it and the result is "90", not "30%90".
    for (auto c : juce::String ("90"))
        press (juce::KeyPress (0, {}, c));
    EXPECT_EQ (field->getText(), "90");

    // A press and release on the Feedback dial, as the window receives them.
    auto& feedback = EditorInspector::knob (editor(), "feedback").slider;
    // The editor is itself the window's component, so the window expects positions in editor
    // coordinates.
    const auto at = editor().getLocalPoint (&feedback, feedback.getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    // No button in the modifiers means a release; the unchanged position makes it a click, not a
    // drag.
    peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);
    pumpMessages (20);

    EXPECT_EQ (mix.openValueField(), nullptr);
    // Mix keeps its default; had the typed text been taken, it would read 0.9.
    EXPECT_NEAR (rig->rawParameter ("mix"), 0.3f, 1.0e-6f);
    EXPECT_TRUE (feedback.hasKeyboardFocus (false));
    EXPECT_FALSE (EditorInspector::knob (editor(), "feedback").showsFocusRing()) << "a click gives focus without the ring";
}
