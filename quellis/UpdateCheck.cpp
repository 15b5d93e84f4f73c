#include "UpdateCheck.h"

#include <cstdlib>

#ifndef QUELLIS_UPDATE_URL_DEFAULT
 #error "QUELLIS_UPDATE_URL_DEFAULT must be defined by the build (see quellis/CMakeLists.txt)"
#endif

namespace quellis
{

namespace
{
    const char* const environmentVariable = "QUELLIS_UPDATE_URL";
    const char* const lastAttemptKey      = "lastAttempt";
    const char* const listKey             = "list";
    const char* const downloadKey         = "download";

    struct OverrideStore
    {
        juce::SpinLock lock;
        UpdateCheck::Overrides values;
    };

    OverrideStore& overrideStore()
    {
        static OverrideStore store;
        return store;
    }

    UpdateCheck::Overrides currentOverrides()
    {
        auto& store = overrideStore();
        const juce::SpinLock::ScopedLockType sl (store.lock);
        return store.values;
    }

    juce::int64 now()
    {
        if (auto* clock = currentOverrides().clock)
            return clock();

        return juce::Time::currentTimeMillis();
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName          = "UpdateCheck";
        options.folderName               = "Corvain Audio";
        options.filenameSuffix           = ".settings";
        options.osxLibrarySubFolder      = "Application Support";
        options.commonToAllUsers         = false;
        options.ignoreCaseOfKeyNames     = false;
        options.doNotSave                = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat            = juce::PropertiesFile::storeAsXML;
        options.processLock              = nullptr;
        return options;
    }

    /** True for the result of parsing a JSON object. The framework's var also
        reports arrays as objects, so those are excluded here. */
    bool isJsonObject (const juce::var& parsed)
    {
        return parsed.isObject() && ! parsed.isArray();
    }
}

//==============================================================================
void UpdateCheck::setOverrides (const Overrides& newOverrides)
{
    auto& store = overrideStore();
    const juce::SpinLock::ScopedLockType sl (store.lock);
    store.values = newOverrides;
}

juce::String UpdateCheck::getDefaultUrl()
{
    return QUELLIS_UPDATE_URL_DEFAULT;
}

std::shared_ptr<UpdateCheck> UpdateCheck::getShared()
{
    struct Registry
    {
        juce::SpinLock lock;
        std::weak_ptr<UpdateCheck> instance;
    };

    static Registry registry;

    const juce::SpinLock::ScopedLockType sl (registry.lock);

    if (auto live = registry.instance.lock())
        return live;

    std::shared_ptr<UpdateCheck> created (new UpdateCheck());
    registry.instance = created;
    return created;
}

//==============================================================================
UpdateCheck::UpdateCheck()
    : juce::Thread ("Update check")
{
    settings = std::make_unique<juce::PropertiesFile> (settingsOptions());

    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

    if (fromEnvironment.isNotEmpty())
    {
        url = fromEnvironment;
        urlFromEnvironment = true;
        startThread (juce::Thread::Priority::low);
        return;
    }

    const auto builtIn = currentOverrides().builtInUrl;
    url = builtIn.isNotEmpty() ? builtIn : getDefaultUrl();
    urlFromEnvironment = false;

    publish (settings->getValue (listKey));

    const auto lastAttempt = static_cast<juce::int64> (std::strtoll (settings->getValue (lastAttemptKey).toRawUTF8(), nullptr, 10));
    const auto current = now();

    if (current - lastAttempt > minimumIntervalMs || current < lastAttempt)
        startThread (juce::Thread::Priority::low);
}

UpdateCheck::~UpdateCheck()
{
    stopThread (stopTimeoutMs);
}

//==============================================================================
void UpdateCheck::run()
{
    if (! urlFromEnvironment)
    {
        settings->setValue (lastAttemptKey, juce::String (now()));
        settings->saveIfNeeded();
    }

    auto stream = juce::URL (url).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                         .withConnectionTimeoutMs (connectionTimeoutMs));

    if (stream != nullptr && ! threadShouldExit())
    {
        const auto body = stream->readEntireStreamAsString();

        if (isJsonObject (juce::JSON::parse (body)))
        {
            if (! urlFromEnvironment)
            {
                settings->setValue (listKey, body);
                settings->saveIfNeeded();
            }

            publish (body);
        }
    }

    stream.reset();
}

//==============================================================================
void UpdateCheck::publish (const juce::String& listText)
{
    const auto list = juce::JSON::parse (listText);

    if (! isJsonObject (list))
        return;

    const auto remote   = list.getProperty (productName, {}).toString();
    const auto download = list.getProperty (downloadKey, {}).toString();

    const juce::ScopedLock sl (lock);
    latestVersion = isNewerVersion (remote, runningVersion) ? remote : juce::String();
    downloadUrl = download;
}

juce::String UpdateCheck::getLatestVersion() const
{
    const juce::ScopedLock sl (lock);
    return latestVersion;
}

juce::String UpdateCheck::getDownloadUrl() const
{
    const juce::ScopedLock sl (lock);
    return downloadUrl;
}

bool UpdateCheck::isNewerVersion (const juce::String& a, const juce::String& b)
{
    const auto tokensA = juce::StringArray::fromTokens (a.trim(), ".", "");
    const auto tokensB = juce::StringArray::fromTokens (b.trim(), ".", "");

    const auto number = [] (const juce::StringArray& tokens, int index) -> long
    {
        return index < tokens.size() ? std::strtol (tokens[index].toRawUTF8(), nullptr, 10) : 0L;
    };

    for (int i = 0; i < juce::jmax (tokensA.size(), tokensB.size()); ++i)
    {
        const auto x = number (tokensA, i);
        const auto y = number (tokensB, i);

        if (x != y)
            return x > y;
    }

    return false;
}

} // namespace quellis
