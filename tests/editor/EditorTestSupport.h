#pragma once

// Shared pieces of the editor tests: a processor with its editor, read access
// to the editor's painted state, pictures of components, a recorder of repaint
// requests and synthetic mouse events.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Read access to the editor's state, for the tests only.
struct EditorInspector
{
    static const juce::String& readoutText (const OspraneVovuEditor& e)        { return e.readoutText; }
    static float warmthGlow (const OspraneVovuEditor& e)                        { return e.warmthGlow; }
    static float driveGlow (const OspraneVovuEditor& e)                         { return e.driveGlow; }
    static juce::Rectangle<float> glowArea (const OspraneVovuEditor& e)         { return e.glowArea; }
    static juce::Rectangle<float> readoutArea (const OspraneVovuEditor& e)      { return e.readoutArea; }
    static juce::Rectangle<float> characterPanelArea (const OspraneVovuEditor& e) { return e.characterPanelArea; }
    static juce::Rectangle<float> modePanelArea (const OspraneVovuEditor& e)    { return e.modePanelArea; }
    static int shownCharacter (const OspraneVovuEditor& e)                      { return e.shownCharacter; }

    static Knob& knob (OspraneVovuEditor& e, const juce::String& parameterID);
    static SelectorSwitch& characterSwitch (OspraneVovuEditor& e)               { return e.characterSwitch; }
    static ModeButton& syncButton (OspraneVovuEditor& e)                        { return e.syncButton; }
    static ModeButton& pingPongButton (OspraneVovuEditor& e)                    { return e.pingPongButton; }
    static quellis::VersionTag& versionTag (OspraneVovuEditor& e)               { return e.versionTag; }

    static float drawTitleRuns (OspraneVovuEditor& e, juce::Graphics& g, float x, float baseline,
                                const std::vector<std::pair<juce::String, juce::Colour>>& runs, float height)
    {
        return e.drawTitleRuns (g, x, baseline, runs, height);
    }
    static void drawPanel (OspraneVovuEditor& e, juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
    {
        e.drawPanel (g, area, title, 10.0f);
    }
};

namespace editortest
{
// A fresh processor and its editor, made visible (so that repaint requests
// travel) but never put on the desktop: no display is needed.
struct EditorRig
{
    EditorRig();
    ~EditorRig();

    void setParameter (const juce::String& id, float plainValue);
    float rawParameter (const juce::String& id) const;

    OspraneVovuProcessor processor;
    std::unique_ptr<OspraneVovuEditor> editor;
};

// The component painted with all its children into an ARGB image of its size.
juce::Image render (juce::Component& component, float scale = 1.0f);

// Writes the image as PNG into the tests' picture folder and returns the file.
juce::File savePicture (const juce::Image& image, const juce::String& name);

// The folder of committed reference pictures.
juce::File referenceFolder();

// The areas a component has asked to have repainted (in its coordinates),
// including its children's requests, while it was being recorded.
struct RepaintLog
{
    std::vector<juce::Rectangle<int>> areas;
    int wholeComponentRequests = 0;
    void clear() { areas.clear(); wholeComponentRequests = 0; }
};

// Starts recording the repaint requests of `component` (replacing any cached
// image); stops when the component's cached image is reset or it is deleted.
std::shared_ptr<RepaintLog> recordRepaints (juce::Component& component);

// A mouse event on `target` at `position` (target coordinates), pressed at
// `downPosition`.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             int clicks = 1, bool dragged = false);
} // namespace editortest
