#pragma once

#include <juce_core/juce_core.h>

namespace vovu::tool
{
// A progress bar on standard error, drawn in place and left at 100 % when
// done. It is drawn only when standard error is a terminal and the audio to
// render is longer than minimumAudioSeconds.
class ProgressBar
{
public:
    ProgressBar (juce::String label, double audioSeconds);
    ~ProgressBar();

    void update (double fraction);
    void finish();

    static constexpr double minimumAudioSeconds = 1.0;
    static constexpr int width = 40;

private:
    juce::String label;
    bool enabled;
    bool shown = false;
    int lastPercent = -1;
    double startMs;
};

// True when standard error goes to a terminal.
bool standardErrorIsTerminal();
} // namespace vovu::tool
