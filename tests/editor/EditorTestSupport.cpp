/*
 * Holds the shared groundwork the editor tests stand on, from the update-check environment to
 * synthetic mouse events. The environment is registered while the program starts, so it is in
 * force before any rig builds an editor. A test then builds a rig, changes parameters through the
 * processor and reaches the editor's private controls through the inspector. Painting goes through
 * software images and repaint requests through a recorder, so no window has to be opened.
 */
#include "EditorTestSupport.h"

#include "tests/quellis/QuellisTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Every editor holds an update badge, and the first badge starts the update
// check. Here it looks at an address on 127.0.0.1 where nobody listens and
// keeps its settings in a temporary home folder.
class LocalUpdateCheckEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<quellis::testing::TemporaryHome>();
        url = std::make_unique<quellis::testing::ScopedEnvironmentVariable> (
            "QUELLIS_UPDATE_URL", quellis::testing::LocalHttpServer::unusedUrl());
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the variable goes while the temporary home still
        // exists.
        url.reset();
        home.reset();
    }

private:
    std::unique_ptr<quellis::testing::TemporaryHome> home;
    std::unique_ptr<quellis::testing::ScopedEnvironmentVariable> url;
};

// GoogleTest takes ownership of the environment and deletes it. The variable is there so that the
// call runs during static initialisation, ahead of the first test.
[[maybe_unused]] auto* const localUpdateCheck = ::testing::AddGlobalTestEnvironment (new LocalUpdateCheckEnvironment());
} // namespace

Knob& EditorInspector::knob (OspraneVovuEditor& e, const juce::String& id)
{
    if (id == "time")     return e.timeKnob;
    if (id == "division") return e.divisionKnob;
    if (id == "feedback") return e.feedbackKnob;
    if (id == "warmth")   return e.warmthKnob;
    if (id == "mix")      return e.mixKnob;
    if (id == "drive")    return e.driveKnob;
    if (id == "tone")     return e.toneKnob;
    if (id == "lowcut")   return e.lowCutKnob;
    if (id == "wobble")   return e.wobbleKnob;
    // "output" and every id not listed above end here, so a misspelt id gives the output knob and
    // no error.
    return e.outputKnob;
}

namespace editortest
{
EditorRig::EditorRig()
{
    editor = std::make_unique<OspraneVovuEditor> (processor);
    editor->setVisible (true);
}

EditorRig::~EditorRig()
{
    // The editor works on the processor, so it has to be gone before the processor is destroyed.
    editor.reset();
}

void EditorRig::setParameter (const juce::String& id, float plainValue)
{
    // The id must exist: getParameter gives null for an unknown one, and the next line uses the
    // pointer unchecked.
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float EditorRig::rawParameter (const juce::String& id) const
{
    return processor.apvts.getRawParameterValue (id)->load();
}

juce::Image render (juce::Component& component, float scale)
{
    // A 100 x 50 component at scale 2 gives a 200 x 100 image, cleared to transparent first. The
    // software type keeps the pixels in ordinary memory.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

juce::File savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (VOVU_EDITOR_PICTURE_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // FileOutputStream writes on at the end of an existing file, so an old picture has to go
    // first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}

juce::File referenceFolder()
{
    return juce::File (VOVU_EDITOR_REFERENCE_DIR);
}

namespace
{
// Sits in the component's cached-image slot, where JUCE reports each repaint request. Answering
// false ends the request here, so it does not travel on to the parent.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    RepaintRecorder (juce::Component& c, std::shared_ptr<RepaintLog> l) : owner (c), log (std::move (l)) {}

    void paint (juce::Graphics&) override {}
    void releaseResources() override {}

    bool invalidateAll() override
    {
        ++log->wholeComponentRequests;
        log->areas.push_back (owner.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        log->areas.push_back (area);
        return false;
    }

private:
    juce::Component& owner;
    std::shared_ptr<RepaintLog> log;
};
} // namespace

std::shared_ptr<RepaintLog> recordRepaints (juce::Component& component)
{
    auto log = std::make_shared<RepaintLog>();
    component.setCachedComponentImage (new RepaintRecorder (component, log)); // owned by the component
    // Installing a cached image makes the component ask for a repaint itself; that request is
    // dropped here.
    log->clear();
    return log;
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::ModifierKeys mods, int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks, dragged };
}
} // namespace editortest
