/*
 * Gives the update-check tests controlled surroundings: environment variables, a settings file, a
 * clock and an HTTP server. The scope objects save the earlier state when built and restore it
 * when destroyed, so nested ones must end in reverse order. The server runs on its own thread,
 * takes one client at a time in run and hands it to serve, which answers from the reply given at
 * construction. The test thread steers and watches it through atomics and one event.
 */
#include "QuellisTestSupport.h"

#include <csignal>
#include <cstdlib>

namespace quellis::testing
{

//==============================================================================
// The one platform-dependent part of the helpers: changing the process's
// environment. Everything else goes through the framework.
namespace
{
    // An unset variable gives nullopt and an empty one gives an empty string, so the two stay
    // distinct. The text is copied at once, because a later change to the environment may
    // invalidate the pointer from getenv.
    std::optional<juce::String> getVariable (const juce::String& name)
    {
        if (const char* value = std::getenv (name.toRawUTF8()))
            return juce::String::fromUTF8 (value);

        return std::nullopt;
    }

    void setVariable (const juce::String& name, const std::optional<juce::String>& value)
    {
       #if JUCE_WINDOWS
        // An empty value removes the variable.
        _putenv_s (name.toRawUTF8(), value.has_value() ? value->toRawUTF8() : "");
       #else
        if (value.has_value())
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
       #endif
    }
}

// The old value is read in the initialiser list, before the body overwrites it.
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value)
    : name (variableName), previous (getVariable (variableName))
{
    setVariable (name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    setVariable (name, previous);
}

//==============================================================================
TemporaryHome::TemporaryHome()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quellis-home"))
{
    // TemporaryFile only picks an unused name, so the folder has to be created here.
    folder.getFile().createDirectory();
    home = std::make_unique<ScopedEnvironmentVariable> ("HOME", folder.getFile().getFullPathName());
}

TemporaryHome::~TemporaryHome()
{
    // HOME goes back first, so it never points at a deleted folder. The recursive delete is needed
    // because the folder may have contents.
    home.reset();
    folder.getFile().deleteRecursively();
}

bool TemporaryHome::isSupported()
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    return true;
   #else
    return false; // the per-user application-data folder does not follow an environment variable
   #endif
}

juce::File TemporaryHome::settingsFile() const
{
   #if JUCE_MAC
    return folder.getFile().getChildFile ("Library/Application Support/Corvain Audio/UpdateCheck.settings");
   #else
    return folder.getFile().getChildFile ("Corvain Audio/UpdateCheck.settings");
   #endif
}

void TemporaryHome::writeSettings (const std::map<juce::String, juce::String>& values) const
{
    juce::XmlElement root ("PROPERTIES");

    for (const auto& [key, value] : values)
    {
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
    }

    const auto file = settingsFile();
    // A new home is empty, so the folders above the settings file must exist before it is written.
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

std::map<juce::String, juce::String> TemporaryHome::readSettings() const
{
    std::map<juce::String, juce::String> values;

    // A missing file and one that is not valid XML both parse to null and give an empty map. If a
    // name occurs twice, the last value wins.
    if (auto root = juce::XmlDocument::parse (settingsFile()))
        for (auto* entry : root->getChildWithTagNameIterator ("VALUE"))
            values[entry->getStringAttribute ("name")] = entry->getStringAttribute ("val");

    return values;
}

//==============================================================================
ScopedServiceOverrides::ScopedServiceOverrides (juce::int64 nowMs, const juce::String& builtInUrl)
    : outer (innermost), now (nowMs), url (builtInUrl)
{
    // The initialiser list has already saved the previous innermost object in outer. The time is
    // stored before the clock is installed, so the first reading is already right.
    innermost = this;
    fakeNow = now;
    UpdateCheck::setOverrides ({ &ScopedServiceOverrides::clock, url });
}

ScopedServiceOverrides::~ScopedServiceOverrides()
{
    innermost = outer;

    if (outer != nullptr)
    {
        // The clock is shared by all nested objects, so the outer time must be stored again: with
        // 1000 outside and 2000 inside, leaving the inner scope returns it to 1000.
        fakeNow = outer->now;
        UpdateCheck::setOverrides ({ &ScopedServiceOverrides::clock, outer->url });
    }
    else
    {
        UpdateCheck::setOverrides ({});
    }
}

//==============================================================================
namespace
{
    constexpr int requestReadLimitMs = 2000;
    constexpr int holdLimitMs = 10000;
    constexpr int silenceLimitMs = 30000;
    constexpr int streamLimitMs = 60000;                  // an endless body ends after this long,
    constexpr juce::int64 streamByteLimit = 16 * 1024 * 1024;  // or after this much, at the latest
    constexpr int writeWaitMs = 50;

    void ignoreBrokenPipes()
    {
       #if ! JUCE_WINDOWS
        // Writing to a connection the client has closed must fail, not end the process.
        static const bool ignored = [] { std::signal (SIGPIPE, SIG_IGN); return true; }();
        juce::ignoreUnused (ignored);
       #endif
    }
}

LocalHttpServer::LocalHttpServer (Reply r)
    : juce::Thread ("Local HTTP server"), reply (std::move (r))
{
    ignoreBrokenPipes();
    // Port 0 lets the system choose a free port, which url() reads back. Listening starts before
    // the thread does, so the address works as soon as the constructor returns.
    const auto listening = listener.createListener (0, "127.0.0.1");
    jassert (listening);
    juce::ignoreUnused (listening);
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // A held answer waits on the event for up to 10 seconds and does not notice a request to stop,
    // while stopThread allows only 5, so it must be released first. The listener closes last
    // because run uses it.
    release();
    stopThread (5000);
    listener.close();
}

juce::String LocalHttpServer::url() const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/versions.json";
}

juce::String LocalHttpServer::unusedUrl()
{
    // Bind a port, then let it go: nothing listens there afterwards.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return "http://127.0.0.1:" + juce::String (port) + "/versions.json";
}

bool LocalHttpServer::waitForRequests (int n, int timeoutMs) const
{
    // The count runs from construction and is never reset, so n is a total, not a number of new
    // requests.
    return waitUntil ([&] { return requests.load() >= n; }, timeoutMs);
}

bool LocalHttpServer::waitForClientToLeave (int timeoutMs) const
{
    // Also true before any client has connected, so wait for the request first.
    return waitUntil ([&] { return ! connectionOpen.load(); }, timeoutMs);
}

void LocalHttpServer::hold()
{
    // The event is reset before the flag is set; otherwise the server could see the flag, find the
    // event still signalled and answer at once.
    released.reset();
    holding = true;
}

void LocalHttpServer::release()
{
    // The flag is cleared first so that later requests do not wait. The event is manual-reset and
    // stays signalled until the next hold().
    holding = false;
    released.signal();
}

void LocalHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The short timeout lets the loop notice a stop request while no client connects.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
        {
            // Reset on connecting rather than on closing, so the count of a finished connection
            // stays readable until the next one.
            sent = 0;
            connectionOpen = true;
            serve (*client);
            client->close();
            connectionOpen = false;
        }
    }
}

bool LocalHttpServer::clientHasLeft (juce::StreamingSocket& client)
{
    // After the request, a client sends nothing more: readable means closed.
    if (client.waitUntilReady (true, 0) != 1)
        return false;

    char byte;
    // The read does not block. A stray byte is swallowed and counts as the client still being
    // there; zero or an error means it has gone.
    return client.read (&byte, 1, false) <= 0;
}

bool LocalHttpServer::sendAll (juce::StreamingSocket& client, const char* data, int size)
{
    while (size > 0)
    {
        if (threadShouldExit() || clientHasLeft (client))
            return false;

        // A client that stops reading holds this up for 50 ms at a time, after which the exit and
        // departure checks run again.
        if (client.waitUntilReady (false, writeWaitMs) != 1)
            continue;

        // A write may take fewer bytes than offered, so the loop advances by n. A 16384-byte chunk
        // needs at least four writes.
        const auto n = client.write (data, juce::jmin (size, 4096));

        if (n <= 0)
            return false;

        data += n;
        size -= n;
    }

    return true;
}

void LocalHttpServer::serve (juce::StreamingSocket& client)
{
    // Read the request head, within a bounded time.
    juce::MemoryBlock head;
    const auto readDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestReadLimitMs;

    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < readDeadline)
    {
        if (client.waitUntilReady (true, 50) != 1)
            continue;

        char buffer[1024];
        const auto n = client.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            return;

        head.append (buffer, (size_t) n);

        // The head can arrive in pieces, so the blank line is looked for in everything received so
        // far, not just in the last read.
        if (head.toString().contains ("\r\n\r\n"))
            break;
    }

    // Counted before any answer, so waitForRequests returns even when the reply is held or silent.
    // A client that closes early is not counted, but an incomplete head is, once the 2 seconds are
    // up.
    ++requests;

    if (reply.neverAnswer)
    {
        const auto silenceEnd = juce::Time::getMillisecondCounter() + (juce::uint32) silenceLimitMs;

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() < silenceEnd && ! clientHasLeft (client))
            wait (20);

        return;
    }

    if (holding)
        released.wait (holdLimitMs);

    const auto body = reply.bodyBytes.empty() ? reply.body.toStdString() : reply.bodyBytes;
    juce::String headers = "HTTP/1.1 " + reply.status + "\r\n"
                         + "Content-Type: application/json\r\n";

    // The real length is the body's size in bytes. A truncated reply announces more than it sends:
    // for a 40-character ASCII list, 20 bytes go out under a length of 40.
    if (reply.declaredLength != noLength)
        headers << "Content-Length: " << juce::String (reply.declaredLength >= 0 ? reply.declaredLength : (int) body.size()) << "\r\n";

    headers << reply.extraHeaders << "Connection: close\r\n\r\n";

    const auto responseHead = headers.toStdString();

    if (! sendAll (client, responseHead.data(), (int) responseHead.size()) || ! sendAll (client, body.data(), (int) body.size()))
        return;

    // Set once the whole body is out; if the client leaves partway, the count stays 0.
    sent = (juce::int64) body.size();

    if (reply.streamBytesPerTick <= 0)
        return;

    const std::string chunk ((size_t) reply.streamBytesPerTick, ' ');
    const auto streamEnd = juce::Time::getMillisecondCounter() + (juce::uint32) streamLimitMs;

    // Either limit can end the stream. At 256 bytes every 100 ms, a minute brings only about 150
    // KB, so time decides; with 16384-byte chunks and no pause, 1024 of them reach the byte limit.
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < streamEnd && sent.load() < streamByteLimit)
    {
        if (! sendAll (client, chunk.data(), (int) chunk.size()))
            return;

        sent += (juce::int64) chunk.size();

        // A stop request wakes this wait early.
        if (reply.streamTickMs > 0)
            wait (reply.streamTickMs);
    }
}

} // namespace quellis::testing
