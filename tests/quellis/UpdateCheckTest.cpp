// The update check service: version comparison, applying a list, and the
// fetch against a local HTTP server with the per-user settings file in a
// temporary home folder.

#include "QuellisTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using quellis::UpdateCheck;
using namespace quellis::testing;

namespace
{
    // Expected "lastAttempt" values are computed from this fixed time, so the tests can place an
    // attempt to the exact millisecond on either side of a limit.
    constexpr juce::int64 fakeNow = 1700000000000;       // the service's clock in these tests
    // 20 * 3600 * 1000 ms. An attempt exactly this old still suppresses a fetch, and one
    // millisecond more allows it.
    constexpr juce::int64 twentyHours = 72000000;
    constexpr int threadLimitMs = 15000;                  // generous bound for one fetch on a loaded machine

    // This list differs from servedList in both version and address, so the results show which of
    // the two is in force. Its line breaks and its extra entry also let a test tell text stored as
    // received from text that was parsed and written again.
    const juce::String keptList    = "{\n  \"Osprane Vovu\": \"0.6.0\",\n  \"download\": \"https://corvainaudio.com/downloads\",\n  \"Other Product\": \"3.1\"\n}\n";
    const juce::String servedList  = "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\"}";
    const juce::String servedOlder = "{\"Osprane Vovu\": \"0.5.2\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\"}";

    // Settings values are strings, so times are written and compared as plain decimal text.
    juce::String millis (juce::int64 value)  { return juce::String (value); }

    constexpr int listCapBytes = 65536;      // the largest answer or kept list that is used
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr int sanitizerSlowdown = 3;     // instrumented builds run everything slower
   #else
    constexpr int sanitizerSlowdown = 1;
   #endif
    // 100 ms, or 300 ms in an instrumented build. Only this limit is scaled; the ones below are
    // already in seconds.
    constexpr int destroyLimitMs = 100 * sanitizerSlowdown; // releasing the service never takes longer
    constexpr int cancelLimitMs = 3000;      // a fetch let go of closes its connection by then
    constexpr int fetchLimitMs = 8000;       // a fetch nobody lets go of ends by then
    constexpr int fetchSlackMs = 2000;       // one more read after the deadline, on a loaded machine

    using Clock = std::chrono::steady_clock;

    // Measured on the steady clock, so a change of the system time during a test cannot distort
    // the figure. Fractions of a millisecond are cut off.
    juce::int64 msSince (Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }

    /** A list naming 0.7.0, whose "notes" entry holds depth - 1 nested arrays,
        so that the whole text is nested depth levels deep. */
    juce::String nestedList (int depth)
    {
        // The outer object is the first level, hence depth - 1 arrays: nestedList (33) puts 32
        // arrays inside one object. The depth must be at least 2, because with 1 there would be no
        // value after "notes" and the text would not be JSON.
        return "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"notes\": "
             + juce::String::repeatedString ("[", depth - 1) + juce::String::repeatedString ("]", depth - 1) + "}";
    }

    /** The served list, padded with spaces inside the object to exactly this many bytes. */
    juce::String paddedList (int bytes)
    {
        const juce::String start = "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\"";
        // The extra 1 leaves room for the closing brace. length() counts characters, which equals
        // bytes only because the text is pure ASCII. The size asked for must be at least the
        // length of the start plus one.
        return start + juce::String::repeatedString (" ", bytes - start.length() - 1) + "}";
    }

    // Going through the JSON writer escapes quotes and line breaks in the arguments. The text
    // therefore stays valid JSON, and a rejected list is rejected for what its values say and not
    // for its syntax.
    juce::String listNaming (const juce::String& version, const juce::String& download)
    {
        // The object is reference-counted: the juce::var made below takes hold of it and frees it,
        // so there is no delete here.
        auto* object = new juce::DynamicObject();
        object->setProperty ("Osprane Vovu", version);
        object->setProperty ("download", download);
        return juce::JSON::toString (juce::var (object), true);
    }

    // Holds both published values so that one comparison covers them and a failure prints them
    // together.
    struct Results
    {
        juce::String version, download;
        bool operator== (const Results& other) const  { return version == other.version && download == other.download; }
    };

    // GoogleTest finds this operator through the namespace of Results. Without it a failed
    // comparison would print the raw bytes of the struct.
    std::ostream& operator<< (std::ostream& os, const Results& r)
    {
        return os << "{\"" << r.version << "\", \"" << r.download << "\"}";
    }

    // The two getters are separate calls, so a list published between them could give a mixed
    // pair. Call this once the fetch has ended, while the server is held, or where no fetch is
    // due.
    Results resultsOf (const UpdateCheck& service)  { return { service.getLatestVersion(), service.getDownloadUrl() }; }

    // These pairs must be changed together with the lists above. servedResults also stands for
    // what nestedList and paddedList contain, and both versions must stay above the running one,
    // because a version that is not newer is reported as empty.
    const Results keptResults   { "0.6.0", "https://corvainaudio.com/downloads" };
    const Results servedResults { "0.7.0", "https://corvainaudio.com/get/osprane-vovu" };
}

//==============================================================================
TEST (UpdateCheckIdentity, ProductAndRunningVersionComeFromThePlugin)
{
    // Many tables below are built around these two values: "0.5.2" is the boundary between a
    // version that is reported and one that is not. When the running version changes, those tables
    // have to be gone through as well.
    EXPECT_STREQ (quellis::productName, "Osprane Vovu");
    EXPECT_STREQ (quellis::runningVersion, "0.5.2");
    // Only the form of the built-in address is checked; nothing is requested from it. The tests
    // that fetch replace it with a local one.
    EXPECT_TRUE (UpdateCheck::getDefaultUrl().startsWith ("https://"));
    EXPECT_TRUE (UpdateCheck::getDefaultUrl().endsWith ("/versions.json"));
}

// The comparison is lenient: it gives an answer for any text, even one that is no version.
// Strictness belongs to publish(), so "v0.6.0" counts as newer here, yet a list naming it is
// refused in ListsWithUntrustedTextAreIgnored.
TEST (UpdateCheckVersions, ComparesDottedVersions)
{
    // newer is the expected answer to "is a strictly newer than b", so equal versions give false
    // in both directions.
    struct Case { const char* a; const char* b; bool newer; };

    // Components are compared as numbers from left to right: "0.5.10" beats "0.5.2" because 10 >
    // 2, although it sorts first as text. Empty tokens keep their place: "0..6" reads as 0, 0, 6
    // and loses to 0, 5, 2 at the second component. If empty tokens were dropped it would read as
    // 0.6 and win.
    const Case cases[] = {
        // against the running version
        { "0.5.10",      "0.5.2", true  },
        { "0.6",         "0.5.2", true  },
        { "1",           "0.5.2", true  },
        { "0.5.2.0",     "0.5.2", false },
        { "0.5.2",       "0.5.2", false },
        { "0.4.9",       "0.5.2", false },
        { "",            "0.5.2", false },
        { "v0.6.0",      "0.5.2", true  },   // "v0" converts to 0
        { "0.5.2.1",     "0.5.2", true  },
        { "0..6",        "0.5.2", false },   // the empty token counts as 0
        { "0.5..3",      "0.5.2", false },
        { "  0.6.0 \n",  "0.5.2", true  },   // trimmed
        { "0. 6",        "0.5.2", true  },   // white space before digits is skipped
        { "0.5.2beta",   "0.5.2", false },   // digits up to the first other character
        { "-1",          "0.5.2", false },
        { "Osprane",     "0.5.2", false },
        // general pairs
        { "1..2",        "1.0.2", false },   // three tokens each, all equal
        { "1.0.2",       "1..2",  false },
        { "1..3",        "1.0.2", true  },
        { "0.0.1",       "",      true  },   // missing tokens count as 0
        { "",            "0.0.1", false },
        { "",            "",      false },
        { "2",           "10",    false },   // numeric, not textual
        { "10",          "9.9.9", true  },
    };

    for (const auto& c : cases)
    {
        // The quotes make empty inputs and surrounding white space visible in a failure message.
        SCOPED_TRACE (juce::String ("\"") + c.a + "\" vs \"" + c.b + "\"");
        EXPECT_EQ (UpdateCheck::isNewerVersion (c.a, c.b), c.newer);
    }
}

//==============================================================================
class UpdateCheckService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test reads or writes settings in
        // a folder that has not been redirected.
        if (! TemporaryHome::isSupported())
            GTEST_SKIP() << "the settings folder cannot be redirected on this platform";
    }

    /** Waits for the service's single fetch (if any) to end. */
    static void finish (UpdateCheck& service)
    {
        // A failed ASSERT returns only from this function, not from the calling test, which
        // carries on with its own checks. It also requires a void return type. The call has to
        // succeed for a service that started no fetch, too.
        ASSERT_TRUE (service.waitForThreadToExit (threadLimitMs));
    }

    // GoogleTest builds a new fixture for each test, but the rounds of a loop inside one test
    // share this folder. That is why such loops write the settings again at the start of each
    // round. Being declared first, it is also destroyed last, after the variables below.
    TemporaryHome home;
    // The variable must not be inherited from the machine running the tests: when it is set, the
    // service fetches every time and ignores the settings file, which would upset nearly every
    // expectation below.
    ScopedEnvironmentVariable noOverride { "QUELLIS_UPDATE_URL", std::nullopt };
    // Requests to the local server must not be sent through a proxy configured on the machine.
    // Both spellings are set because programs differ in which one they read.
    ScopedEnvironmentVariable noProxy { "no_proxy", juce::String ("127.0.0.1") };
    ScopedEnvironmentVariable noProxyUpper { "NO_PROXY", juce::String ("127.0.0.1") };
};

/** A local server as the built-in address, with the clock at fakeNow. */
struct LocalEndpoint
{
    explicit LocalEndpoint (LocalHttpServer::Reply reply)
        : server (std::move (reply)), overrides (fakeNow, server.url()) {}

    // The order of these members matters: the server has to exist before its address can be handed
    // to the overrides, and on the way out the overrides end before the server does.
    LocalHttpServer server;
    ScopedServiceOverrides overrides;
};

TEST_F (UpdateCheckService, PublishAppliesObjectsAndIgnoresEverythingElse)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));
    // An attempt recorded "now" lies within the 20 hours, so no fetch starts. Otherwise a fetched
    // list could arrive between two publish calls and replace the results under test.
    home.writeSettings ({ { "lastAttempt", millis (fakeNow) } });

    auto service = UpdateCheck::getShared();
    finish (*service);
    ASSERT_EQ (endpoint.server.requestCount(), 0);

    const Results before { "0.6.0", "https://a.example/dl" };
    const auto setBefore = "{\"Osprane Vovu\": \"0.6.0\", \"download\": \"https://a.example/dl\"}";

    struct Case { const char* name; juce::String text; Results expected; };

    // An object replaces both values, and an entry it lacks becomes empty instead of keeping its
    // old value. A version that is not newer than 0.5.2 is reported as empty while its address is
    // still taken. Anything that is not an object changes nothing, even an array holding a
    // perfectly good list.
    const Case cases[] = {
        { "newer version",         R"({"Osprane Vovu": "0.7.1", "download": "https://b.example/dl"})", { "0.7.1", "https://b.example/dl" } },
        { "equal version",         R"({"Osprane Vovu": "0.5.2", "download": "https://b.example/dl"})", { "",      "https://b.example/dl" } },
        { "older version",         R"({"Osprane Vovu": "0.4.9", "download": "https://b.example/dl"})", { "",      "https://b.example/dl" } },
        { "no product key",        R"({"Other Product": "9.0", "download": "https://b.example/dl"})",  { "",      "https://b.example/dl" } },
        { "key in other case",     R"({"osprane vovu": "0.7.1", "download": "https://b.example/dl"})", { "",      "https://b.example/dl" } },
        { "no download",           R"({"Osprane Vovu": "0.7.1"})",                                     { "0.7.1", "" } },
        { "version as a number",   R"({"Osprane Vovu": 1, "download": "https://b.example/dl"})",       { "1",     "https://b.example/dl" } },
        { "empty object",          "{}",                                                               { "",      "" } },
        { "JSON array",            R"([{"Osprane Vovu": "0.7.1", "download": "https://b.example/dl"}])", before },
        { "JSON null",             "null",                                                             before },
        { "not JSON",              "<html><body>502 Bad Gateway</body></html>",                        before },
        { "truncated object",      R"({"Osprane Vovu": "0.7.1", "downl)",                              before },
        { "empty text",            "",                                                                 before },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from the same non-empty results. Without this, "JSON array" would
        // start from the empty results left by "empty object", and "left unchanged" could not be
        // told from "cleared".
        service->publish (setBefore);
        ASSERT_EQ (resultsOf (*service), before);

        service->publish (c.text);
        EXPECT_EQ (resultsOf (*service), c.expected);
    }
}

TEST_F (UpdateCheckService, FirstRunFetchesAndKeepsTheList)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (keptList));
    // The fetch has to create the settings file itself, so the test would prove little if one were
    // already there.
    ASSERT_FALSE (home.settingsFile().exists());

    auto service = UpdateCheck::getShared();
    finish (*service);

    EXPECT_EQ (endpoint.server.requestCount(), 1);
    EXPECT_EQ (resultsOf (*service), keptResults);

    // The settings file is the framework's XML properties document.
    const auto root = juce::XmlDocument::parse (home.settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PROPERTIES");

    const auto settings = home.readSettings();
    // Exactly these two entries: a further key written by the service makes this fail.
    EXPECT_EQ (settings.size(), 2u);
    EXPECT_EQ (settings.at ("lastAttempt"), millis (fakeNow));
    EXPECT_EQ (settings.at ("list"), keptList);   // stored exactly as received
}

TEST_F (UpdateCheckService, InstancesAreSharedWhileAliveAndFetchOnce)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (keptList));

    auto first = UpdateCheck::getShared();
    auto second = UpdateCheck::getShared();
    // Compares the pointers, so this is one and the same object and not two equal ones.
    EXPECT_EQ (first, second);

    finish (*first);
    EXPECT_EQ (endpoint.server.requestCount(), 1);

    // A weak pointer watches the object without keeping it alive. Its expiry below shows that
    // neither the service nor its finished fetch holds a reference of its own.
    std::weak_ptr<UpdateCheck> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired());

    // A new instance applies the kept list and the 20-hour limit again.
    auto third = UpdateCheck::getShared();
    // The third instance has fetched nothing at this point, so these values can only come from the
    // settings file that the first one wrote.
    EXPECT_EQ (resultsOf (*third), keptResults);
    finish (*third);
    // Still 1: the first instance recorded its attempt at fakeNow, and with the clock standing
    // still the distance is 0.
    EXPECT_EQ (endpoint.server.requestCount(), 1);
}

// A fetch is suppressed only if the recorded attempt lies between 0 and 20 hours before now, both
// ends included. An attempt in the future does not count, so a clock that was once set wrong
// cannot block the check for years.
TEST_F (UpdateCheckService, TwentyHourLimit)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> lastAttempt;   // nullopt: no such key
        bool fetches;
    };

    // The boundary cases are 72000000 ms ago (no fetch) and 72000001 ms ago (fetch). The padded
    // case reads "  1699999999000ms" as a number one second before now, so it suppresses the
    // fetch; text without a number does not.
    const Case cases[] = {
        { "19 hours ago",                   millis (fakeNow - 19 * 3600000),    false },
        { "exactly 20 hours ago",           millis (fakeNow - twentyHours),     false },
        { "20 hours and 1 ms ago",          millis (fakeNow - twentyHours - 1), true  },
        { "just now",                       millis (fakeNow),                   false },
        { "1 ms in the future",             millis (fakeNow + 1),               true  },
        { "a day in the future",            millis (fakeNow + 86400000),        true  },
        { "no attempt recorded",            std::nullopt,                       true  },
        { "not a number",                   juce::String ("yesterday"),         true  },
        { "padded with trailing text",      "  " + millis (fakeNow - 1000) + "ms", false },
        // Far in the past: the distance to now does not fit in 64 bits.
        { "smallest 64-bit value",          juce::String ("-9223372036854775808"), true },
        { "near the smallest 64-bit value", juce::String ("-9223372036854775000"), true },
        { "below the 64-bit range",         juce::String ("-99999999999999999999"), true },
        { "above the 64-bit range",         juce::String ("99999999999999999999"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));
        // Held before the service exists, so that the answer cannot arrive before the kept results
        // have been looked at. The release has to come before finish(), which would otherwise wait
        // for an answer that is being held back.
        endpoint.server.hold();

        std::map<juce::String, juce::String> settings { { "list", keptList } };

        if (c.lastAttempt.has_value())
            settings["lastAttempt"] = *c.lastAttempt;

        // Written before getShared(), because the kept list is applied while the service is being
        // constructed.
        home.writeSettings (settings);

        auto service = UpdateCheck::getShared();

        // The kept list applies at once, before any network access.
        EXPECT_EQ (resultsOf (*service), keptResults);

        endpoint.server.release();
        finish (*service);

        // Read only after the fetch has ended, since the fetch writes to this file.
        const auto after = home.readSettings();
        EXPECT_EQ (endpoint.server.requestCount(), c.fetches ? 1 : 0);
        EXPECT_EQ (resultsOf (*service), c.fetches ? servedResults : keptResults);
        EXPECT_EQ (after.at ("list"), c.fetches ? servedList : keptList);

        // Without a fetch the entry keeps its exact text, odd padding included. Dereferencing the
        // optional is valid in the other branch because the one case without a recorded attempt
        // does fetch.
        if (c.fetches)
            EXPECT_EQ (after.at ("lastAttempt"), millis (fakeNow));
        else
            EXPECT_EQ (after.at ("lastAttempt"), *c.lastAttempt);
    }
}

TEST_F (UpdateCheckService, FailedRequestKeepsResultsAndCountsAsAttempt)
{
    struct Case { const char* name; LocalHttpServer::Reply reply; bool reachable; };

    // All of these arrive as an attempt that brought no usable list. The last case still starts a
    // server but points the service at an address where nobody listens, so that its count of 0 can
    // be checked as well.
    const Case cases[] = {
        { "error page",       LocalHttpServer::errorPage(),                        true  },
        { "truncated body",   LocalHttpServer::truncated (servedList),             true  },
        { "JSON array",       LocalHttpServer::versionList ("[\"0.7.0\"]"),        true  },
        { "JSON null",        LocalHttpServer::versionList ("null"),               true  },
        { "empty body",       LocalHttpServer::versionList (""),                   true  },
        { "nobody listening", LocalHttpServer::versionList (servedList),           false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LocalHttpServer server (c.reply);
        ScopedServiceOverrides overrides (fakeNow, c.reachable ? server.url() : LocalHttpServer::unusedUrl());

        // The attempt is one millisecond past the limit, so a fetch is due. It must be written in
        // every round, because the round before left fakeNow behind and that would suppress the
        // next fetch.
        home.writeSettings ({ { "list", keptList }, { "lastAttempt", millis (fakeNow - twentyHours - 1) } });

        auto service = UpdateCheck::getShared();
        finish (*service);

        EXPECT_EQ (server.requestCount(), c.reachable ? 1 : 0);
        EXPECT_EQ (resultsOf (*service), keptResults);

        const auto after = home.readSettings();
        EXPECT_EQ (after.at ("list"), keptList);
        // The failure is recorded like a success, so a server in trouble is not asked again at
        // every start within the next 20 hours.
        EXPECT_EQ (after.at ("lastAttempt"), millis (fakeNow));
    }
}

TEST_F (UpdateCheckService, EnvironmentOverrideFetchesEveryTimeAndLeavesTheFileAlone)
{
    LocalHttpServer server (LocalHttpServer::versionList (servedList));
    // Were the built-in address used, nothing would answer.
    ScopedServiceOverrides overrides (fakeNow, LocalHttpServer::unusedUrl());
    // Set on top of the fixture's own entry for the same variable. This one is destroyed first, so
    // the earlier states come back in the right order.
    ScopedEnvironmentVariable endpoint ("QUELLIS_UPDATE_URL", server.url());

    for (const bool withFile : { true, false })
    {
        SCOPED_TRACE (withFile ? "with a settings file" : "without a settings file");

        // A kept list and a recent attempt that would otherwise suppress the fetch.
        home.settingsFile().deleteFile();

        if (withFile)
            home.writeSettings ({ { "list", keptList }, { "lastAttempt", millis (fakeNow) } });

        // A missing file loads as an empty string, so without a file the content comparison holds
        // trivially and the exists() check below is the one that matters.
        const auto contentBefore = home.settingsFile().loadFileAsString();
        // The server outlives both passes, so requests are counted from here: the first pass goes
        // from 0 to 2 and the second from 2 to 4.
        const auto requestsBefore = server.requestCount();

        // The service is released at the end of each round, so the second one builds a new
        // instance. That it fetches again shows that the first left no attempt behind that counts.
        for (int round = 1; round <= 2; ++round)
        {
            server.hold();
            auto service = UpdateCheck::getShared();

            // Nothing is replayed from the file.
            EXPECT_EQ (resultsOf (*service), (Results {}));

            server.release();
            finish (*service);

            EXPECT_EQ (server.requestCount(), requestsBefore + round);
            EXPECT_EQ (resultsOf (*service), servedResults);
        }

        EXPECT_EQ (home.settingsFile().exists(), withFile);
        EXPECT_EQ (home.settingsFile().loadFileAsString(), contentBefore);
    }
}

TEST_F (UpdateCheckService, DestroyingDuringAHangingRequestReturnsWithinTheLimit)
{
    LocalEndpoint endpoint (LocalHttpServer::silent());

    auto service = UpdateCheck::getShared();
    // Releasing the service means something only once the request has reached the server, so the
    // test stops here if none arrives.
    ASSERT_TRUE (endpoint.server.waitForRequests (1, threadLimitMs));

    // The attempt was recorded before the request went out.
    EXPECT_EQ (home.readSettings().at ("lastAttempt"), millis (fakeNow));

    const auto start = std::chrono::steady_clock::now();
    // This drops the only reference, so the destructor runs inside the measured span. The request
    // is still unanswered and may stay open for seconds, so the destructor must not wait for the
    // fetch to end.
    service.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT (elapsed, std::chrono::milliseconds (destroyLimitMs));
    // The server never answered, so there is nothing to keep. The attempt checked above stays on
    // record regardless.
    EXPECT_FALSE (home.readSettings().count ("list"));
}

//==============================================================================
TEST_F (UpdateCheckService, ReleasingTheServiceNeverWaitsForTheNetwork)
{
    struct Case { const char* name; LocalHttpServer::Reply reply; };

    // The three replies catch the fetch in different states: waiting for an answer to begin,
    // waiting between pieces of a body, and reading without a pause. Letting go has to work in
    // each of them.
    const Case cases[] = {
        { "server accepts and stays silent", LocalHttpServer::silent() },
        { "endless slow body",               LocalHttpServer::slowEndlessBody() },
        { "endless fast body",               LocalHttpServer::fastEndlessBody() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LocalEndpoint endpoint (c.reply);
        // Leaving out "lastAttempt" makes a fetch due, and it also wipes the attempt recorded in
        // the previous round.
        home.writeSettings ({ { "list", keptList } });

        auto service = UpdateCheck::getShared();
        ASSERT_TRUE (endpoint.server.waitForRequests (1, threadLimitMs));
        juce::Thread::sleep (300);   // the request is in flight, a body under way

        const auto start = Clock::now();
        service.reset();
        const auto elapsed = msSince (start);

        std::cout << "[ figure   ] releasing during \"" << c.name << "\" took " << elapsed << " ms" << std::endl;
        EXPECT_LT (elapsed, destroyLimitMs);

        // The fetch ends on its own: the connection closes soon after, with nothing kept.
        const auto leaving = Clock::now();
        // The time limits differ on purpose: the caller gets control back within destroyLimitMs,
        // while the fetch left behind has cancelLimitMs to notice and close its connection.
        EXPECT_TRUE (endpoint.server.waitForClientToLeave (cancelLimitMs));
        std::cout << "[ figure   ] the connection closed " << msSince (leaving) << " ms later" << std::endl;
        // Asked of the class, since the instance is gone. Waiting here keeps a left-over fetch
        // from touching the settings while they are read below, written by the next round, or
        // removed with the temporary folder.
        EXPECT_TRUE (UpdateCheck::waitForDetachedChecks (cancelLimitMs));
        EXPECT_EQ (home.readSettings().at ("list"), keptList);
    }
}

TEST_F (UpdateCheckService, AFetchNobodyReleasesEndsByItsDeadline)
{
    LocalEndpoint endpoint (LocalHttpServer::slowEndlessBody());
    home.writeSettings ({ { "list", keptList } });

    const auto start = Clock::now();
    auto service = UpdateCheck::getShared();
    // Waits up to 8000 + 2000 = 10000 ms. The service stays referenced the whole time, so a fetch
    // that ends in this span was stopped by its own deadline and not by a release.
    const auto ended = service->waitForThreadToExit (fetchLimitMs + fetchSlackMs);
    const auto elapsed = msSince (start);

    std::cout << "[ figure   ] a fetch of an endless slow body ended after " << elapsed << " ms" << std::endl;
    ASSERT_TRUE (ended);
    // Data kept arriving, so a limit on the silence between two reads would never have ended this
    // fetch; only a limit on the whole fetch does.
    EXPECT_GE (endpoint.server.bodyBytesSent(), 1024);   // it was reading all along
    EXPECT_EQ (resultsOf (*service), keptResults);
    EXPECT_EQ (home.readSettings().at ("list"), keptList);
}

TEST_F (UpdateCheckService, DeeplyNestedOrOverlongTextIsNeverParsed)
{
    struct Case { const char* name; juce::String text; bool accepted; };

    // Both 60,000-character texts are below the 65536-byte cap, so it is the nesting that rules
    // them out, not the size; the second repeats a five-character piece 12,000 times. Nesting is
    // allowed up to 32 levels. Brackets and digits inside a string do not count, which is why
    // 10,000 brackets or 100 digits there are accepted.
    const Case cases[] = {
        { "60,000 open brackets",      juce::String::repeatedString ("[", 60000), false },
        { "60,000 open braces",        juce::String::repeatedString ("{\"a\":", 12000), false },
        { "a list 33 levels deep",     nestedList (33), false },
        { "a list 32 levels deep",     nestedList (32), true },
        { "brackets inside a string",  "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"notes\": \""
                                         + juce::String::repeatedString ("[{", 5000) + "\"}", true },
        // The framework's reader would overflow on whole numbers this long.
        { "a 40-digit number",         "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"size\": -"
                                         + juce::String::repeatedString ("9", 40) + "}", false },
        { "a 10-digit exponent",       "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"size\": 1e"
                                         + juce::String::repeatedString ("8", 10) + "}", false },
        { "a minus sign before a string", "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"size\": -\""
                                         + juce::String::repeatedString ("5", 40) + "\"}", false },
        { "a 9-digit number",          "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"size\": "
                                         + juce::String::repeatedString ("9", 9) + ".5e-12}", true },
        { "long digit runs in a string", "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"notes\": \""
                                         + juce::String::repeatedString ("9", 100) + "\"}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // As a fresh answer...
        {
            // The block ends this server and this service before the second half begins. If the
            // service were still alive, getShared() would return it again and the kept list would
            // not be replayed.
            LocalEndpoint endpoint (LocalHttpServer::versionList (c.text));
            home.writeSettings ({ { "list", keptList } });

            auto service = UpdateCheck::getShared();
            finish (*service);

            ASSERT_EQ (endpoint.server.requestCount(), 1);
            EXPECT_EQ (resultsOf (*service), c.accepted ? servedResults : keptResults);
            EXPECT_EQ (home.readSettings().at ("list"), c.accepted ? c.text : keptList);
        }

        // ...and as a kept list, replayed on the constructing thread.
        {
            // The server offers a good list, so an unwanted fetch would show up in the request
            // count. The attempt recorded at fakeNow is what should prevent it.
            LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));
            home.writeSettings ({ { "list", c.text }, { "lastAttempt", millis (fakeNow) } });

            auto service = UpdateCheck::getShared();
            // A refused kept list leaves the results empty, as there is nothing earlier to fall
            // back on. In the first half the kept list was there to stay in force.
            EXPECT_EQ (resultsOf (*service), c.accepted ? servedResults : Results {});
            finish (*service);
            EXPECT_EQ (endpoint.server.requestCount(), 0);
        }
    }
}

TEST_F (UpdateCheckService, OversizedAnswersAreIgnoredAndNotKept)
{
    struct Case { const char* name; LocalHttpServer::Reply reply; bool accepted; };

    // The announced length and the bytes received have to be limited separately: one case
    // announces 40,000,000 bytes but sends 100,000, others announce nothing. The pair at 65536 and
    // 65537 bytes fixes the cap as inclusive.
    const Case cases[] = {
        { "exactly at the cap",                    LocalHttpServer::versionList (paddedList (listCapBytes)),         true  },
        { "one byte over, with its length",        LocalHttpServer::versionList (paddedList (listCapBytes + 1)),     false },
        { "one byte over, without a length",       LocalHttpServer::withoutLength (paddedList (listCapBytes + 1)),   false },
        { "40 MB announced, 100 kB sent",          { "200 OK", paddedList (100000), 40000000, false, {}, 0, 0, {} },     false },
        { "1 MB, without a length",                LocalHttpServer::withoutLength (paddedList (1000000)),            false },
        { "endless fast body",                     LocalHttpServer::fastEndlessBody(),                               false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LocalEndpoint endpoint (c.reply);
        home.writeSettings ({ { "list", keptList } });

        const auto start = Clock::now();
        auto service = UpdateCheck::getShared();
        finish (*service);
        std::cout << "[ figure   ] \"" << c.name << "\": fetch ended after " << msSince (start) << " ms, "
                  << home.settingsFile().getSize() << " bytes of settings" << std::endl;

        EXPECT_EQ (endpoint.server.requestCount(), 1);
        EXPECT_EQ (resultsOf (*service), c.accepted ? servedResults : keptResults);

        if (! c.accepted)
        {
            EXPECT_EQ (home.readSettings().at ("list"), keptList);
            // Checks the size of the whole file, so a refused answer stored under any other key
            // would be noticed too. An accepted list at the cap makes the file larger than this,
            // hence the condition.
            EXPECT_LT (home.settingsFile().getSize(), listCapBytes);
        }
    }
}

TEST_F (UpdateCheckService, AKeptListOverTheCapIsIgnoredAndDropped)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));

    // One server serves both rounds, and its request count has to stay 0 throughout.
    for (const auto size : { listCapBytes + 1, 1000000 })
    {
        SCOPED_TRACE (size);
        home.writeSettings ({ { "list", paddedList (size) }, { "lastAttempt", millis (fakeNow) } });

        auto service = UpdateCheck::getShared();
        EXPECT_EQ (resultsOf (*service), Results {});
        finish (*service);
        // The service is released before the file is read, so the checks below see the state it
        // leaves behind.
        service.reset();

        EXPECT_EQ (endpoint.server.requestCount(), 0);
        // The entry is removed and not merely skipped, so an oversized list is not loaded again at
        // every later start.
        EXPECT_EQ (home.readSettings().count ("list"), 0u);
        EXPECT_LT (home.settingsFile().getSize(), listCapBytes);
    }
}

// A damaged settings file (text on which the framework's XML reader spins)
// neither holds up the service nor is replaced: it is not read, the check
// runs as on a first start, and the file stays as it was.
TEST_F (UpdateCheckService, ADamagedSettingsFileIsNeitherReadNorReplaced)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));
    // The build has to define this macro as the path of the folder that holds the sample files.
    const juce::File regressions (VOVU_FUZZ_REGRESSIONS);
    for (const auto& damaged : { regressions.getChildFile ("state/malformed-xml-hang.xml"),
                                 regressions.getChildFile ("untrusted_xml/framework-reader-spins-after-a-processing-instruction") })
    {
        SCOPED_TRACE (damaged.getFileName());
        // copyFileTo() needs an existing folder, and a new temporary home may not have one yet. In
        // the second round the folder is already there, which also counts as success.
        ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (damaged.copyFileTo (home.settingsFile()));

        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto service = UpdateCheck::getShared();
        finish (*service);
        service.reset();
        // Stricter than the 15 seconds finish() allows, so a reader that is merely slow on such a
        // file fails here as well.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
        // A comparison of the full content: not even the attempt may be recorded in a file that
        // could not be read.
        EXPECT_TRUE (home.settingsFile().hasIdenticalContentTo (damaged));
    }
}

TEST_F (UpdateCheckService, OnlyA200AnswerIsAList)
{
    // The body is a valid, newer list each time, so the status alone decides. The 201, 203, 206
    // and 299 entries rule out a check that takes any 2xx status as success.
    for (const auto* status : { "404 Not Found", "500 Internal Server Error", "503 Service Unavailable",
                                "201 Created", "203 Non-Authoritative Information", "206 Partial Content",
                                "299 Whatever" })
    {
        SCOPED_TRACE (status);

        LocalEndpoint endpoint (LocalHttpServer::withStatus (status, servedList));
        home.writeSettings ({ { "list", keptList } });

        auto service = UpdateCheck::getShared();
        finish (*service);

        EXPECT_EQ (endpoint.server.requestCount(), 1);
        EXPECT_EQ (resultsOf (*service), keptResults);
        EXPECT_EQ (home.readSettings().at ("list"), keptList);
    }
}

TEST_F (UpdateCheckService, RedirectsAreFollowedOnlyToHttps)
{
    // Shared by all rounds below, so its count of 0 covers every kind of redirect tried so far. It
    // would serve a good list, so a redirect that was followed would also change the results.
    LocalHttpServer target (LocalHttpServer::versionList (servedList));

    struct Case { const char* status; juce::String location; };

    const Case cases[] = {
        { "301 Moved Permanently",  target.url() },
        { "302 Found",              target.url() },
        { "303 See Other",          target.url() },
        { "307 Temporary Redirect", target.url() },
        { "308 Permanent Redirect", target.url() },
        { "302 Found",              "/versions.json" },   // relative, so plain http again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.status) + " to " + c.location);

        LocalEndpoint endpoint (LocalHttpServer::redirect (c.status, c.location));
        home.writeSettings ({ { "list", keptList } });

        auto service = UpdateCheck::getShared();
        finish (*service);

        EXPECT_EQ (endpoint.server.requestCount(), 1);   // a relative redirect is not followed either
        EXPECT_EQ (target.requestCount(), 0);
        EXPECT_EQ (resultsOf (*service), keptResults);
        EXPECT_EQ (home.readSettings().at ("list"), keptList);
    }

    // A redirect to https is followed. Nothing here speaks TLS, so the
    // handshake fails and the results stay, but the request arrives.
    LocalHttpServer secureTarget (LocalHttpServer::versionList (servedList));
    // Only the scheme changes; host and port still lead to the local server, which can therefore
    // count the connection.
    const auto secureUrl = secureTarget.url().replace ("http://", "https://");

    LocalEndpoint endpoint (LocalHttpServer::redirect ("302 Found", secureUrl));
    home.writeSettings ({ { "list", keptList } });

    auto service = UpdateCheck::getShared();
    finish (*service);

    EXPECT_EQ (secureTarget.requestCount(), 1);
    EXPECT_EQ (resultsOf (*service), keptResults);
}

TEST_F (UpdateCheckService, ListsWithUntrustedTextAreIgnored)
{
    LocalEndpoint endpoint (LocalHttpServer::versionList (servedList));
    // Keeps the service from fetching, so the results change only through the publish calls below.
    home.writeSettings ({ { "lastAttempt", millis (fakeNow) } });

    auto service = UpdateCheck::getShared();
    finish (*service);

    const Results before { "0.6.0", "https://a.example/dl" };
    const auto setBefore = listNaming ("0.6.0", "https://a.example/dl");
    const auto https = juce::String ("https://corvainaudio.com/dl");

    struct Case { const char* name; juce::String version, download; bool accepted; };

    // A version must consist of dot-separated runs of one to nine digits with nothing around them,
    // and the whole text is limited in length: the 38 characters of "too long" exceed it. An
    // address must be https with a host. One bad value discards the entire list, even if the other
    // is fine. This differs from a missing entry, which
    // PublishAppliesObjectsAndIgnoresEverythingElse accepts as empty.
    const Case cases[] = {
        { "plain version and address",  "0.7.0",                       https,                           true  },
        { "one component",              "1",                           https,                           true  },
        { "nine-digit components",      "999999999.0.1",               https,                           true  },
        { "scheme in capitals",         "0.7.0",                       "HTTPS://corvainaudio.com/dl",   true  },
        { "text after the number",      "1 Licence expired, call +1 555 0100", https,                   false },
        { "letter in front",            "v0.6.0",                      https,                           false },
        { "pre-release suffix",         "0.6.0-beta",                  https,                           false },
        { "white space around",         " 0.6.0 ",                     https,                           false },
        { "empty component",            "0..6",                        https,                           false },
        { "trailing dot",               "0.6.",                        https,                           false },
        { "negative",                   "-1",                          https,                           false },
        { "ten-digit component",        "1234567890",                  https,                           false },
        { "too long",                   "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16", https,                false },
        { "non-ASCII digits",           juce::CharPointer_UTF8 ("\xd9\xa1.\xd9\xa2"), https,            false },
        { "plain http address",         "0.7.0",                       "http://corvainaudio.com/dl",    false },
        { "script address",             "0.7.0",                       "javascript:alert(1)",           false },
        { "file address",               "0.7.0",                       "file:///etc/passwd",            false },
        { "https without a host",       "0.7.0",                       "https:///dl",                   false },
        { "space in the address",       "0.7.0",                       "https://corvain audio.com/dl",  false },
        { "line break in the address",  "0.7.0",                       "https://corvainaudio.com/\ndl", false },
        { "quote in the address",       "0.7.0",                       "https://corvainaudio.com/\"dl", false },
        { "apostrophe in the address",  "0.7.0",                       "https://corvainaudio.com/'dl",  false },
        { "backquote in the address",   "0.7.0",                       "https://corvainaudio.com/`dl",  false },
        { "address too long",           "0.7.0",                       https + "/" + juce::String::repeatedString ("a", 3000), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set again for each case, since an accepted list would otherwise leave its own values as
        // the starting point of the next one.
        service->publish (setBefore);
        ASSERT_EQ (resultsOf (*service), before);

        service->publish (listNaming (c.version, c.download));
        EXPECT_EQ (resultsOf (*service), (c.accepted ? Results { c.version, c.download } : before));
    }

    // A fetched list with such text is neither applied nor kept.
    service.reset();
    LocalEndpoint untrusted (LocalHttpServer::versionList (listNaming ("1 Licence expired, call +1 555 0100", https)));
    // The earlier service has to be released before this point, or getShared() would return it and
    // start no fetch. Writing only "list" also removes the attempt recorded at the start of the
    // test, which would suppress the fetch.
    home.writeSettings ({ { "list", keptList } });

    service = UpdateCheck::getShared();
    finish (*service);

    EXPECT_EQ (untrusted.server.requestCount(), 1);
    EXPECT_EQ (resultsOf (*service), keptResults);
    EXPECT_EQ (home.readSettings().at ("list"), keptList);
}

TEST_F (UpdateCheckService, AnswersThatAreNotUtf8AreIgnored)
{
    // The bodies are std::string so that malformed sequences and a NUL byte reach the server
    // unchanged, without passing through a text class that expects valid characters.
    const std::string start = "{\"Osprane Vovu\": \"0.7.0\", \"download\": \"https://corvainaudio.com/get/osprane-vovu\", \"notes\": \"";
    const std::string end = "\"}";

    struct Case { const char* name; std::string body; bool accepted; };

    // The whole body has to be well-formed UTF-8, including what follows the list: in "ends inside
    // a sequence" the JSON is already complete before the bad bytes. The last case and the one
    // before it sit on either side of the upper limit, U+10FFFF and U+110000. The NUL needs
    // std::string (1, '\0'), because a literal would end at it.
    const Case cases[] = {
        { "plain UTF-8",                 start + "caf\xc3\xa9" + end,             true  },
        { "with a byte-order mark",      "\xef\xbb\xbf" + start + end,            true  },
        { "a byte that never starts one", start + "\xff\xfe" + end,               false },
        { "a sequence cut short",        start + "\xe2\x82" + end,                false },
        { "ends inside a sequence",      start + end + "\xf0\x9f\x98",            false },
        { "a stray continuation byte",   start + "\x80" + end,                    false },
        { "a NUL byte",                  start + std::string (1, '\0') + end,     false },
        { "an overlong slash",           start + "\xc0\xaf" + end,                false },
        { "an overlong three-byte form", start + "\xf0\x86\x86\x86" + end,        false },
        { "a surrogate",                 start + "\xed\xa0\x80" + end,            false },
        { "beyond U+10FFFF",             start + "\xf4\x90\x80\x80" + end,        false },
        { "the largest code point",      start + "\xf4\x8f\xbf\xbf" + end,        true  },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LocalEndpoint endpoint (LocalHttpServer::withBytes (c.body));
        home.writeSettings ({ { "list", keptList } });

        auto service = UpdateCheck::getShared();
        finish (*service);

        EXPECT_EQ (endpoint.server.requestCount(), 1);
        // Since the malformed bytes sit in "notes" or behind the list, version and address are
        // readable in every case. The kept results staying in force shows that the answer is
        // refused as a whole.
        EXPECT_EQ (resultsOf (*service), c.accepted ? servedResults : keptResults);

        if (! c.accepted)
        {
            EXPECT_EQ (home.readSettings().at ("list"), keptList);
        }
    }
}
