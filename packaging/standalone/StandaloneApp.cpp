// The standalone app: the framework's standalone window around the plug-in,
// with its settings file checked before the framework reads it. The file
// (~/.config/Osprane Vovu.settings on Linux) keeps the audio set-up and the
// plug-in's state; a damaged one would otherwise reach the framework's XML
// reader, which can spin for minutes on malformed text. A file that does not
// pass is left as it is: the app starts with its defaults and keeps nothing.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "common/UntrustedXml.h"

namespace
{
// The settings hold the device set-up and one state blob as base-64 text.
constexpr vovu::untrustedxml::Limits settingsLimits {
    1024 * 1024,   // bytes
    16,            // levels
    4096,          // elements
    64,            // attributes on one element
    true,          // read by the framework's reader afterwards
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        if (unreadable == nullptr)
            appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // The user's settings when their file is absent, empty or readable;
    // otherwise settings of this run only, which are never written.
    juce::PropertySet* settings()
    {
        const auto file = options.getDefaultFile();
        if (! file.exists() || file.getSize() == 0 || vovu::untrustedxml::isAcceptableFile (file, settingsLimits))
            return appProperties.getUserSettings();

        auto thisRunOnly = options;
        thisRunOnly.doNotSave = true;
        unreadable = std::make_unique<juce::PropertiesFile> (juce::File(), thisRunOnly);
        return unreadable.get();
    }

    juce::PropertiesFile::Options options;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::PropertiesFile> unreadable;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
