// The standalone app as a user meets it on a machine without audio devices:
// started on a virtual display (tests/host/run-with-xvfb.sh), it shows its
// window, quits with status 0 when its window is asked to close, and finds
// its settings again the next time.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
constexpr auto windowBound = std::chrono::seconds (30);
constexpr auto quitBound = std::chrono::seconds (20);
const char* const windowTitle = "Osprane Vovu";

bool onDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_DISPLAY", {}) == "1";
}

struct XConnection
{
    XConnection() : display (XOpenDisplay (nullptr))
    {
        // A bare X server has no window manager; make the atoms one would
        // have made, which the framework expects to find.
        if (display != nullptr)
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                      "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
                                      "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_WM_NAME", "UTF8_STRING" })
                XInternAtom (display, name, False);
    }
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    ::Display* display;
};

// A mapped top-level window with the app's title, or 0.
Window findAppWindow (::Display* display)
{
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The title is UTF-8 text; the app's is plain ASCII, so its bytes compare directly.
        XTextProperty name {};
        XWindowAttributes attributes {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            const juce::String title (reinterpret_cast<const char*> (name.value), static_cast<size_t> (name.nitems));
            if (title == windowTitle && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

void askToClose (::Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

struct RunResult
{
    bool windowShown = false;
    juce::Rectangle<int> windowSize;
    bool exited = false;
    int status = -1;
};

// Starts the app with HOME at home, waits for its window, asks it to close
// and waits for it to end; an app that does not is killed.
RunResult runApp (const juce::File& home)
{
    RunResult result;
    XConnection x;
    if (x.display == nullptr)
        return result;

    const pid_t child = fork();
    if (child == 0)
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("QUELLIS_UPDATE_URL", "http://127.0.0.1:9/versions.json", 1);
        execl (VOVU_STANDALONE_APP, VOVU_STANDALONE_APP, static_cast<char*> (nullptr));
        _exit (127);
    }

    const auto start = std::chrono::steady_clock::now();
    Window window = 0;
    while (window == 0 && std::chrono::steady_clock::now() - start < windowBound)
    {
        int status = 0;
        if (waitpid (child, &status, WNOHANG) == child)
            return result; // ended before it showed a window
        window = findAppWindow (x.display);
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    if (window != 0)
    {
        result.windowShown = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (500)); // let it settle
        XWindowAttributes attributes {};
        XGetWindowAttributes (x.display, window, &attributes);
        result.windowSize = { 0, 0, attributes.width, attributes.height };
        askToClose (x.display, window);
    }

    const auto asked = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - asked < quitBound)
    {
        int status = 0;
        if (waitpid (child, &status, WNOHANG) == child)
        {
            result.exited = WIFEXITED (status);
            result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            return result;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    return result;
}

juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile (juce::String (windowTitle) + ".settings");
}

std::unique_ptr<juce::XmlElement> savedPluginState (const juce::File& home)
{
    juce::PropertiesFile settings (settingsFile (home), {});
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

juce::XmlElement* parameterEntry (juce::XmlElement& state, const char* id)
{
    for (auto* e : state.getChildIterator())
        if (e->getStringAttribute ("id") == id)
            return e;
    return nullptr;
}
} // namespace

TEST (StandaloneApp, ShowsItsWindowWithoutAudioDevicesAndQuitsCleanlyKeepingItsSettings)
{
    if (! onDisplay())
        GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: standalone.UnderXvfb)";

    struct Folder
    {
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vovu-home", "", false);
        ~Folder() { path.deleteRecursively(); }
    } homeFolder;
    const auto home = homeFolder.path;
    ASSERT_TRUE (home.createDirectory());

    const auto first = runApp (home);
    ASSERT_TRUE (first.windowShown) << "no window titled \"" << windowTitle << "\" appeared within the bound";
    EXPECT_GE (first.windowSize.getWidth(), 860);
    EXPECT_GE (first.windowSize.getHeight(), 530);
    ASSERT_TRUE (first.exited) << "the app did not end within the bound after its window was asked to close";
    EXPECT_EQ (first.status, 0);

    // The app kept the plug-in's state and its audio set-up in the user's settings.
    ASSERT_TRUE (settingsFile (home).existsAsFile());
    auto state = savedPluginState (home);
    ASSERT_NE (state, nullptr);
    auto* time = parameterEntry (*state, "time");
    ASSERT_NE (time, nullptr);

    // Change a setting as if the user had turned the knob, and start again:
    // the app must come back with it and keep it.
    time->setAttribute ("value", 640.0);
    {
        juce::PropertiesFile settings (settingsFile (home), {});
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state, blob);
        settings.setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    const auto second = runApp (home);
    ASSERT_TRUE (second.windowShown);
    ASSERT_TRUE (second.exited);
    EXPECT_EQ (second.status, 0);
    auto kept = savedPluginState (home);
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (parameterEntry (*kept, "time"), nullptr);
    EXPECT_EQ (parameterEntry (*kept, "time")->getDoubleAttribute ("value"), 640.0);
}

// A damaged settings file (the malformed XML on which the framework's reader
// spun for minutes) neither holds the app up nor is replaced: the app starts
// with its defaults, quits cleanly, and the file is as it was.
TEST (StandaloneApp, StartsPromptlyBesideADamagedSettingsFileAndLeavesItAsItWas)
{
    if (! onDisplay())
        GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: standalone.UnderXvfb)";

    struct Folder
    {
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vovu-home", "", false);
        ~Folder() { path.deleteRecursively(); }
    } homeFolder;
    const auto home = homeFolder.path;
    ASSERT_TRUE (settingsFile (home).getParentDirectory().createDirectory());
    const auto damaged = juce::File (VOVU_FUZZ_REGRESSIONS).getChildFile ("state/malformed-xml-hang.xml");
    ASSERT_TRUE (damaged.copyFileTo (settingsFile (home)));

    const auto run = runApp (home);
    ASSERT_TRUE (run.windowShown) << "no window titled \"" << windowTitle << "\" appeared within the bound";
    ASSERT_TRUE (run.exited);
    EXPECT_EQ (run.status, 0);
    EXPECT_TRUE (settingsFile (home).hasIdenticalContentTo (damaged));
}
