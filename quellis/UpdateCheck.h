#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <optional>

namespace quellis
{

/** The product name used as the key of the version list, and the version that
    is running. Both are arguments of the library's build (quellis/CMakeLists.txt). */
extern const char* const productName;
extern const char* const runningVersion;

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

    Nothing the network does can hold up the thread that lets go of the last
    reference: a request still connecting is cancelled, a body being received
    stops at the worker's next (small) read, and when the thread has not ended
    within releaseWaitMs the instance is handed over and deleted as soon as it
    has (see waitForDetachedChecks()). A fetch also ends by itself after
    fetchDeadlineMs. Answers are read in bounded chunks, up to
    VersionListLimits::maxBytes; only a 200 answer counts, and redirects are
    followed only to https addresses.
*/
class UpdateCheck : public juce::Thread
{
public:
    /** The process-wide instance; creates one when none is alive. */
    static std::shared_ptr<UpdateCheck> getShared();

    /** The listed version when it is newer than the running one, else empty. */
    juce::String getLatestVersion() const;

    /** The "download" entry of the last list applied; may be empty. */
    juce::String getDownloadUrl() const;

    /** Applies a version list. Text that is not a valid list (see
        parseVersionList()) changes nothing. */
    void publish (const juce::String& listText);

    /** True when the dotted version a is newer than b. */
    static bool isNewerVersion (const juce::String& a, const juce::String& b);

    void run() override;

    /** Waits until every instance that was let go of while its fetch was still
        running has ended and been deleted. True when none is left. Called when
        the module unloads, so that no fetch outlives the code it runs. */
    static bool waitForDetachedChecks (int timeoutMs);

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
    static constexpr int fetchDeadlineMs = 8000;      ///< a fetch reads no more after this long
    static constexpr int minReadChunkBytes = 256;     ///< while the body trickles, so exit requests are seen often
    static constexpr int maxReadChunkBytes = 16384;   ///< while it flows freely
    static constexpr double quickReadMs = 10.0;       ///< a read this fast doubles the next chunk
    static constexpr int maxRedirects = 5;
    static constexpr int releaseWaitMs = 20;          ///< wait for a cancelled fetch before handing it over
    static constexpr int unloadWaitMs = 3000;         ///< wait for handed-over fetches when the module unloads

private:
    UpdateCheck();
    ~UpdateCheck() override;

    /** The deleter of the shared instance. */
    static void release (UpdateCheck*);

    struct Detached;
    static Detached& detached();

    /** The body of a 200 answer within the limits, or nothing. */
    std::optional<juce::String> fetchList();

    /** Makes the stream the one cancelFetch() reaches; false when the
        instance has already been let go of. */
    bool attachStream (juce::WebInputStream*);

    enum class CancelWhen { always, notWhileReceiving };
    void cancelFetch (CancelWhen);

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String url;
    bool urlFromEnvironment = false;
    juce::CriticalSection lock;
    juce::String latestVersion;
    juce::String downloadUrl;

    juce::CriticalSection streamLock;                 ///< guards activeStream
    juce::WebInputStream* activeStream = nullptr;     ///< the request in flight, owned by run()
    std::atomic<bool> receiving { false };            ///< activeStream has connected and its body is being read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace quellis
