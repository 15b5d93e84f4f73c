#pragma once

// A bare X server (Xvfb) has no window manager, so the window-manager atoms
// that the framework only looks up (and then uses) do not exist yet; putting a
// window on the desktop would fail with BadAtom. The tests that open windows
// create them first, as a window manager would have, before the framework
// first connects to the display.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if JUCE_LINUX
 #include <dlfcn.h>

// Creates the atoms on the display named by DISPLAY; false with a sentence in error.
inline bool createWindowManagerAtoms (juce::String& error)
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
    {
        error = "libX11.so.6 could not be loaded";
        return false;
    }

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    void* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
    if (display == nullptr || internAtom == nullptr || closeDisplay == nullptr)
    {
        error = "the X display " + juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(unset)") + " could not be opened";
        dlclose (x11);
        return false;
    }

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
        internAtom (display, name, 0 /* create */);

    closeDisplay (display);
    dlclose (x11);
    return true;
}

// Made as a test program's global object, before its main first connects the
// framework to the display: the atoms exist when the framework looks them up.
// Only when the test runs on a display (VOVU_EDITOR_DISPLAY set).
struct WindowManagerAtomsBeforeMain
{
    WindowManagerAtomsBeforeMain()
    {
        if (std::getenv ("VOVU_EDITOR_DISPLAY") != nullptr)
            created = createWindowManagerAtoms (error);
    }
    bool created = false;
    juce::String error;
};

#endif

namespace juce
{
// The framework's own message pump (juce_events), used by its modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop for a while: the framework's windows, and a hosted
// plug-in's timers through the host's run loop.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}
