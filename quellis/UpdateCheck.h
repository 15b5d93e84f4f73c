#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quellis
{

/** The product name used as the key of the version list, and the version that
    is running. Both come from the plug-in's build settings. */
inline const char* const productName    = JucePlugin_Name;
inline const char* const runningVersion = JucePlugin_VersionString;

//==============================================================================
/**
    Background check of the published version list.

    One instance exists per process while at least one badge holds it (see
    getShared()). Without the "QUELLIS_UPDATE_URL" environment variable it
    replays the list kept in the per-user settings file, and fetches the
    built-in address at most once per 20 hours per user. With the variable set,
    it fetches that address every time and leaves the settings file alone.

    The results are read with getLatestVersion() and getDownloadUrl(); nothing
    is shown or logged.
*/
class UpdateCheck : public juce::Thread
{
public:
    ~UpdateCheck() override;

    /** The process-wide instance; creates one when none is alive. */
    static std::shared_ptr<UpdateCheck> getShared();

    /** The listed version when it is newer than the running one, else empty. */
    juce::String getLatestVersion() const;

    /** The "download" entry of the last list applied; may be empty. */
    juce::String getDownloadUrl() const;

    /** Applies a version list. Text that is not a JSON object changes nothing. */
    void publish (const juce::String& listText);

    /** True when the dotted version a is newer than b. */
    static bool isNewerVersion (const juce::String& a, const juce::String& b);

    void run() override;

    //==============================================================================
    /** Replacements for the clock and the built-in address, used by the test
        suite. The plug-in never sets them. They are read when an instance is
        constructed and when it records its attempt, so change them only while
        no instance is alive. */
    struct Overrides
    {
        juce::int64 (*clock)() = nullptr;  ///< nullptr: juce::Time::currentTimeMillis
        juce::String builtInUrl;           ///< empty: the address compiled into the build
    };

    static void setOverrides (const Overrides&);

    /** The address compiled into the build. */
    static juce::String getDefaultUrl();

    static constexpr juce::int64 minimumIntervalMs = 72000000; // 20 hours
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int stopTimeoutMs = 8000;

private:
    UpdateCheck();

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String url;
    bool urlFromEnvironment = false;
    juce::CriticalSection lock;
    juce::String latestVersion;
    juce::String downloadUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace quellis
