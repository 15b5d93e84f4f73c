/*
 * Draws a text progress bar in place on standard error. The constructor decides once whether to
 * draw, update redraws, and finish ends the line so that later output starts on a fresh one.
 */
#include "Progress.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace vovu::tool
{
bool standardErrorIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}

ProgressBar::ProgressBar (juce::String text, double audioSeconds)
    : label (std::move (text)),
      enabled (audioSeconds > minimumAudioSeconds && standardErrorIsTerminal()),
      startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;

    const int percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));
    // A call that leaves the whole percent unchanged prints nothing, so the elapsed time moves
    // only along with it.
    if (shown && percent == lastPercent)
        return;
    lastPercent = percent;
    shown = true;

    const int filled = percent * width / 100;
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled);
    std::fprintf (stderr, "\r%s [%s] %3d%%  %.1f s", label.toRawUTF8(), bar.toRawUTF8(), percent, elapsed);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (! shown)
        return;
    update (1.0);
    std::fprintf (stderr, "\n");
    std::fflush (stderr);
    // Makes a second finish do nothing, as when the destructor follows an explicit call.
    shown = false;
}
} // namespace vovu::tool
