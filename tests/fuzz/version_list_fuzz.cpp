// Text from the version-list server or the settings file, published to the
// update check: nothing crashes, and whatever is taken over is a valid
// version newer than the running one and a valid download address. The same
// text, cut in two, also drives the version comparison, which must be a
// strict order.

#include "FuzzCheck.h"

#include <quellis/UpdateCheck.h>
#include <quellis/VersionList.h>
#include "common/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
constexpr juce::int64 fixedNow = 1700000000000;   // the last attempt is now: no fetch starts

juce::int64 clock()  { return fixedNow; }

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile home { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vovu-fuzz-home") };
    std::shared_ptr<quellis::UpdateCheck> service;

    Rig()
    {
        // The per-user settings file goes to a fresh folder, with a recent attempt.
        home.getFile().createDirectory();
       #if ! JUCE_WINDOWS
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        unsetenv ("QUELLIS_UPDATE_URL");
       #endif
        const auto settings = home.getFile().getChildFile ("Corvain Audio/UpdateCheck.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"lastAttempt\" val=\""
                                  + juce::String (fixedNow) + "\"/></PROPERTIES>\n");

        quellis::UpdateCheck::setOverrides ({ &clock, "http://127.0.0.1:9/versions.json" });
        service = quellis::UpdateCheck::getShared();
        VOVU_FUZZ_CHECK (! service->isThreadRunning(), "no fetch while fuzzing");
    }
};

Rig& rig()
{
    static auto* instance = new Rig();   // lives for the whole run
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& service = *rig().service;
    // The fetch turns only valid UTF-8 into text (the settings file holds text already).
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (! isValidUtf8 (bytes, size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    service.publish (text);

    const auto version = service.getLatestVersion();
    const auto download = service.getDownloadUrl();
    VOVU_FUZZ_CHECK (version.isEmpty() || (quellis::isValidVersion (version)
                                           && quellis::UpdateCheck::isNewerVersion (version, quellis::runningVersion)),
                     "a shown version is valid and newer");
    VOVU_FUZZ_CHECK (download.isEmpty() || quellis::isValidDownloadUrl (download), "a kept address is valid");

    if (const auto list = quellis::parseVersionList (text, quellis::productName))
    {
        VOVU_FUZZ_CHECK (list->version.isEmpty() || quellis::isValidVersion (list->version), "a listed version is valid");
        VOVU_FUZZ_CHECK (list->download.isEmpty() || quellis::isValidDownloadUrl (list->download), "a listed address is valid");
    }

    // The comparison: irreflexive and asymmetric on any pair of texts.
    const auto cut = text.indexOfChar ('\n');
    const auto a = cut >= 0 ? text.substring (0, cut) : text;
    const auto b = cut >= 0 ? text.substring (cut + 1) : juce::String (quellis::runningVersion);

    VOVU_FUZZ_CHECK (! quellis::UpdateCheck::isNewerVersion (a, a), "no version is newer than itself");
    VOVU_FUZZ_CHECK (! (quellis::UpdateCheck::isNewerVersion (a, b) && quellis::UpdateCheck::isNewerVersion (b, a)),
                     "of two versions, at most one is newer");
    return 0;
}
