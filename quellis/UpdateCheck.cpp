#include "UpdateCheck.h"
#include "VersionList.h"

#include "common/UntrustedXml.h"
#include "common/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if ! defined (QUELLIS_UPDATE_URL_DEFAULT) || ! defined (QUELLIS_PRODUCT_NAME) || ! defined (QUELLIS_COMPANY_NAME) || ! defined (QUELLIS_PRODUCT_VERSION)
 #error "QUELLIS_UPDATE_URL_DEFAULT, QUELLIS_PRODUCT_NAME, QUELLIS_COMPANY_NAME and QUELLIS_PRODUCT_VERSION come from the build (see quellis/CMakeLists.txt)"
#endif

namespace quellis
{
const char* const productName = QUELLIS_PRODUCT_NAME;
const char* const runningVersion = QUELLIS_PRODUCT_VERSION;

namespace
{
    const char* const environmentVariable = "QUELLIS_UPDATE_URL";
    const char* const lastAttemptKey      = "lastAttempt";
    const char* const listKey             = "list";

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
        options.folderName               = QUELLIS_COMPANY_NAME;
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

    // The settings file holds two values, the list at most
    // VersionListLimits::maxBytes of JSON (several times that once escaped).
    constexpr vovu::untrustedxml::Limits settingsLimits {
        1024 * 1024,   // bytes
        8,             // levels
        1024,          // elements
        16,            // attributes on one element
        true,          // read by the framework's reader afterwards
    };

    // The per-user settings, read only when the file is absent, empty or
    // passes the bounded reader for outside XML: the framework's own reader
    // can spin for minutes on malformed text, inside the host. A file that
    // does not pass is left as it is and not written; nothing is kept then.
    std::unique_ptr<juce::PropertiesFile> openSettings()
    {
        auto options = settingsOptions();
        const auto file = options.getDefaultFile();

        if (! file.exists() || file.getSize() == 0 || vovu::untrustedxml::isAcceptableFile (file, settingsLimits))
            return std::make_unique<juce::PropertiesFile> (options);

        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** The address a redirect leads to: absolute, or a path on the same host. */
    juce::String redirectTarget (const juce::URL& from, const juce::String& location)
    {
        const auto target = location.trim();

        if (target.contains ("://"))
            return target;

        if (! target.startsWithChar ('/') || target.startsWith ("//"))
            return {};

        const auto address = from.toString (false);
        const auto scheme = address.upToFirstOccurrenceOf ("://", true, false);
        const auto host = address.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
        return scheme + host + target;
    }

    /** True when the time since lastAttempt exceeds the interval, or the clock
        is behind lastAttempt. Works for any pair of 64-bit values. */
    bool isDue (juce::int64 current, juce::int64 lastAttempt, juce::int64 interval)
    {
        if (current < lastAttempt)
            return true;

        // current >= lastAttempt: the difference fits in 64 unsigned bits.
        return (juce::uint64) current - (juce::uint64) lastAttempt > (juce::uint64) interval;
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

    std::shared_ptr<UpdateCheck> created (new UpdateCheck(), &UpdateCheck::release);
    registry.instance = created;
    return created;
}

/** Instances let go of while their fetch was still running. */
struct UpdateCheck::Detached
{
    juce::CriticalSection lock;
    std::vector<UpdateCheck*> instances;

    ~Detached()
    {
        // The module is unloading: no fetch may outlive its code. Waiting is
        // allowed here, so every request is cancelled outright.
        {
            const juce::ScopedLock sl (lock);

            for (auto* check : instances)
                check->cancelFetch (CancelWhen::always);
        }

        reap (unloadWaitMs);
    }

    /** Deletes the instances whose thread has ended, waiting up to
        timeoutMs for the others. True when none is left. */
    bool reap (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);

                for (auto it = instances.begin(); it != instances.end();)
                {
                    if ((*it)->isThreadRunning())
                    {
                        ++it;
                    }
                    else
                    {
                        delete *it;
                        it = instances.erase (it);
                    }
                }

                if (instances.empty())
                    return true;
            }

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return false;

            juce::Thread::sleep (5);
        }
    }
};

UpdateCheck::Detached& UpdateCheck::detached()
{
    static Detached instances;
    return instances;
}

bool UpdateCheck::waitForDetachedChecks (int timeoutMs)
{
    return detached().reap (timeoutMs);
}

void UpdateCheck::release (UpdateCheck* check)
{
    check->signalThreadShouldExit();
    check->cancelFetch (CancelWhen::notWhileReceiving);

    if (check->waitForThreadToExit (releaseWaitMs))
    {
        delete check;
    }
    else
    {
        // The fetch is still winding down: it touches only this instance,
        // which is deleted once its thread has ended.
        auto& d = detached();
        const juce::ScopedLock sl (d.lock);
        d.instances.push_back (check);
    }

    detached().reap (0);
}


//==============================================================================
UpdateCheck::UpdateCheck()
    : juce::Thread ("Update check")
{
    settings = openSettings();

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

    const auto kept = settings->getValue (listKey);

    if (kept.getNumBytesAsUTF8() > (size_t) VersionListLimits::maxBytes)
    {
        // Never a list; dropped, so that the file is not read at this size again.
        settings->removeValue (listKey);
        settings->saveIfNeeded();
    }
    else
    {
        publish (kept);
    }

    // strtoll saturates out-of-range text at the 64-bit limits.
    const auto lastAttempt = static_cast<juce::int64> (std::strtoll (settings->getValue (lastAttemptKey).toRawUTF8(), nullptr, 10));

    if (isDue (now(), lastAttempt, minimumIntervalMs))
        startThread (juce::Thread::Priority::low);
}

UpdateCheck::~UpdateCheck()
{
    // Only deleted once the thread has ended (see release()).
    jassert (! isThreadRunning());
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

//==============================================================================
void UpdateCheck::run()
{
    if (! urlFromEnvironment)
    {
        settings->setValue (lastAttemptKey, juce::String (now()));
        settings->saveIfNeeded();
    }

    const auto body = fetchList();

    if (! body.has_value() || threadShouldExit() || ! parseVersionList (*body, productName).has_value())
        return;

    if (! urlFromEnvironment)
    {
        settings->setValue (listKey, *body);
        settings->saveIfNeeded();
    }

    publish (*body);
}

bool UpdateCheck::attachStream (juce::WebInputStream* stream)
{
    const juce::ScopedLock sl (streamLock);

    if (stream != nullptr && threadShouldExit())
        return false;

    activeStream = stream;
    receiving = false;
    return true;
}

void UpdateCheck::cancelFetch (CancelWhen when)
{
    // Cancelling waits for the stream's own lock, which a read of a fast body
    // can hold for a while; once the body is coming in, the worker sees the
    // exit request at its next read instead.
    const juce::ScopedLock sl (streamLock);

    if (activeStream != nullptr && (when == CancelWhen::always || ! receiving))
        activeStream->cancel();
}

std::optional<juce::String> UpdateCheck::fetchList()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + fetchDeadlineMs;
    const auto inTime = [&] { return ! threadShouldExit() && juce::Time::getMillisecondCounterHiRes() < deadline; };

    juce::URL address (url);

    for (int redirects = 0; redirects <= maxRedirects && inTime(); ++redirects)
    {
        juce::WebInputStream stream (address, false);
        stream.withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (0);

        if (! attachStream (&stream))
            return std::nullopt;

        struct Detach { UpdateCheck& owner; ~Detach() { owner.attachStream (nullptr); } } detach { *this };

        if (! stream.connect (nullptr) || ! inTime())
            return std::nullopt;

        const auto status = stream.getStatusCode();

        if (isRedirect (status))
        {
            // Followed only to https, whatever the address it comes from.
            const auto target = redirectTarget (address, stream.getResponseHeaders()["Location"]);

            if (! target.startsWithIgnoreCase ("https://"))
                return std::nullopt;

            address = juce::URL (target);
            continue;
        }

        if (status != 200)
            return std::nullopt;

        const auto declaredLength = stream.getTotalLength();

        if (declaredLength > VersionListLimits::maxBytes)
            return std::nullopt;

        receiving = true;

        // Small reads while the body trickles, so that the exit request and
        // the deadline are seen often; larger ones while it flows freely.
        juce::MemoryOutputStream body;
        juce::HeapBlock<char> buffer ((size_t) maxReadChunkBytes);
        auto chunk = minReadChunkBytes;

        for (;;)
        {
            if (! inTime())
                return std::nullopt;

            const auto readStart = juce::Time::getMillisecondCounterHiRes();
            const auto bytesRead = stream.read (buffer.get(), chunk);

            if (bytesRead <= 0)
                break;

            const auto quick = juce::Time::getMillisecondCounterHiRes() - readStart < quickReadMs;
            chunk = quick ? juce::jmin (chunk * 2, maxReadChunkBytes) : minReadChunkBytes;

            if (body.getDataSize() + (size_t) bytesRead > (size_t) VersionListLimits::maxBytes)
                return std::nullopt;

            body.write (buffer.get(), (size_t) bytesRead);
        }

        // A body shorter than announced was cut off.
        if (threadShouldExit() || (declaredLength >= 0 && (juce::int64) body.getDataSize() != declaredLength))
            return std::nullopt;

        auto* bytes = static_cast<const char*> (body.getData());
        auto size = body.getDataSize();

        if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)   // a byte-order mark
        {
            bytes += 3;
            size -= 3;
        }

        if (! isValidUtf8 (bytes, size))
            return std::nullopt;

        return juce::String::fromUTF8 (bytes, (int) size);
    }

    return std::nullopt;
}

//==============================================================================
void UpdateCheck::publish (const juce::String& listText)
{
    const auto list = parseVersionList (listText, productName);

    if (! list.has_value())
        return;

    const juce::ScopedLock sl (lock);
    latestVersion = isNewerVersion (list->version, runningVersion) ? list->version : juce::String();
    downloadUrl = list->download;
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
