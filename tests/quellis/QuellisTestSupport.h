#pragma once

// Helpers shared by the update-check and badge tests: a temporary home folder
// for the per-user settings file, scoped environment variables, a controllable
// clock, and a small HTTP server on 127.0.0.1.

#include <quellis/UpdateCheck.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quellis::testing
{

//==============================================================================
/** Sets (or, with std::nullopt, removes) an environment variable and puts the
    previous value back on destruction. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, std::optional<juce::String> value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

//==============================================================================
/** Points the user's home folder at a fresh temporary folder, so that the
    per-user settings file lands there, and restores everything afterwards. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    /** True on platforms where the settings file follows the home folder. */
    static bool isSupported();

    /** Where the update check keeps its settings inside this home folder. */
    juce::File settingsFile() const;

    /** Writes the settings file in the framework's XML properties format. */
    void writeSettings (const std::map<juce::String, juce::String>& values) const;

    /** Reads every key of the settings file; empty when there is no file. */
    std::map<juce::String, juce::String> readSettings() const;

private:
    juce::TemporaryFile folder;
    std::unique_ptr<ScopedEnvironmentVariable> home;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};

//==============================================================================
/** Makes UpdateCheck see a fixed clock and a built-in address of the test's
    choosing; puts the previous choice (or the defaults) back on destruction.
    Nest them only while no service is alive. */
class ScopedServiceOverrides
{
public:
    ScopedServiceOverrides (juce::int64 nowMs, const juce::String& builtInUrl);
    ~ScopedServiceOverrides();

private:
    static juce::int64 clock()  { return fakeNow.load(); }
    static inline std::atomic<juce::int64> fakeNow { 0 };
    static inline ScopedServiceOverrides* innermost = nullptr;

    ScopedServiceOverrides* const outer;
    const juce::int64 now;
    const juce::String url;

    JUCE_DECLARE_NON_COPYABLE (ScopedServiceOverrides)
};

//==============================================================================
/** A one-connection-at-a-time HTTP server on 127.0.0.1 with an ephemeral port.
    Every request gets the current reply, whatever its path. */
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        juce::String status { "200 OK" };
        juce::String body;
        int declaredLength = -1;  ///< Content-Length to announce; -1 announces the real length, noLength none
        bool neverAnswer = false; ///< accept and read the request, then stay silent
        juce::String extraHeaders;  ///< further header lines, each ending in CRLF
        int streamBytesPerTick = 0; ///< after the body, keep sending this many spaces per tick, without end
        int streamTickMs = 0;       ///< pause between those chunks; 0 sends as fast as the client reads
        std::string bodyBytes;      ///< when not empty, sent as the body instead of body, byte for byte
    };

    static constexpr int noLength = -2;

    static Reply versionList (const juce::String& json)       { return { "200 OK", json, -1, false, {}, 0, 0, {} }; }
    static Reply errorPage()                                  { return { "500 Internal Server Error", "<html><body>Server error</body></html>", -1, false, {}, 0, 0, {} }; }
    static Reply truncated (const juce::String& json)         { return { "200 OK", json.substring (0, json.length() / 2), json.length(), false, {}, 0, 0, {} }; }
    static Reply silent()                                     { return { "200 OK", {}, -1, true, {}, 0, 0, {} }; }
    static Reply withStatus (const juce::String& status, const juce::String& body) { return { status, body, -1, false, {}, 0, 0, {} }; }
    static Reply withoutLength (const juce::String& body)    { return { "200 OK", body, noLength, false, {}, 0, 0, {} }; }
    static Reply withBytes (const std::string& bytes)        { return { "200 OK", {}, -1, false, {}, 0, 0, bytes }; }
    static Reply redirect (const juce::String& status, const juce::String& location)
    {
        return { status, {}, -1, false, "Location: " + location + "\r\n", 0, 0, {} };
    }
    /** The start of a list, then a trickle of spaces that never ends. */
    static Reply slowEndlessBody()                            { return { "200 OK", "{\"Osprane Vovu\": \"0.7.0\"", noLength, false, {}, 256, 100, {} }; }
    /** The start of a list, then spaces as fast as the client takes them. */
    static Reply fastEndlessBody()                            { return { "200 OK", "{\"Osprane Vovu\": \"0.7.0\"", noLength, false, {}, 16384, 0, {} }; }

    explicit LocalHttpServer (Reply);
    ~LocalHttpServer() override;

    /** The address of "versions.json" on this server. */
    juce::String url() const;

    int requestCount() const noexcept  { return requests.load(); }

    /** Waits until the client of the current (or last) connection has closed
        it, or the server has given up on it. */
    bool waitForClientToLeave (int timeoutMs) const;

    /** Bytes of body sent on the current (or last) connection. */
    juce::int64 bodyBytesSent() const noexcept  { return sent.load(); }

    /** Waits until at least n requests have arrived. */
    bool waitForRequests (int n, int timeoutMs) const;

    /** While held, answers wait (up to a bounded time) until release() is called. */
    void hold();
    void release();

    /** An address on 127.0.0.1 where nobody listens. */
    static juce::String unusedUrl();

private:
    void run() override;
    void serve (juce::StreamingSocket&);
    bool sendAll (juce::StreamingSocket&, const char* data, int size);
    bool clientHasLeft (juce::StreamingSocket&);

    juce::StreamingSocket listener;
    Reply reply;
    std::atomic<int> requests { 0 };
    std::atomic<bool> connectionOpen { false };
    std::atomic<juce::int64> sent { 0 };
    std::atomic<bool> holding { false };
    juce::WaitableEvent released { true };

    JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
};

//==============================================================================
/** Polls until the predicate holds or the time is up. */
template <typename Predicate>
bool waitUntil (Predicate&& predicate, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

} // namespace quellis::testing
