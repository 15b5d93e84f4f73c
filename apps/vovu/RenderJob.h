#pragma once

#include "AudioInput.h"
#include "AudioOutput.h"
#include "Render.h"
#include "apps/shared/OutputFiles.h"
#include "apps/shared/Platform.h"

#include <atomic>

namespace vovu::tool
{
// One render of one input (or the built-in phrase) into one output, with an
// optional plot. Everything that can be checked before the plug-in runs is
// checked by prepare(); run() streams the audio through the plug-in into
// temporary files, and only when the audio and the plot are both complete are
// they renamed into place.
struct RenderJob
{
    juce::File input;             // File(): the built-in phrase
    juce::String inputName;       // as the user typed it
    juce::File output;
    juce::String outputName;
    juce::File plot;              // File(): no plot
    int plotWidth = 0, plotHeight = 0;
    bool wantFloat = false;
    juce::String settingsText;    // shown in the plot's title
    // Files no output may replace (a batch's inputs), sorted; nullptr: none but the input.
    const std::vector<platform::FileId>* protectedInputs = nullptr;
};

struct Level
{
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& block, int channels, int frames);
    float peakDb() const;
    float rmsDb() const;
    juce::String describe() const;
};

struct RenderReport
{
    AudioFileInfo info;
    OutputFormat format;
    RenderResult result;
    Level in, out;
    juce::int64 nonFiniteInput = 0, nonFiniteOutput = 0, clippedSamples = 0;
    float peakBeforeClipping = 0.0f;
    juce::StringArray warnings;
};

class PreparedRender
{
public:
    // Opens the input, chooses OUT's format and creates the temporary files.
    // False with error and the exit code for it.
    bool prepare (const RenderJob& job, juce::String& error, int& exitCode);

    double sampleRate() const { return input->info().sampleRate; }
    const AudioFileInfo& inputInfo() const { return input->info(); }

    // Renders, writes, plots and commits; progress hears the fraction done.
    bool run (juce::AudioPluginInstance& instance, const RenderOptions& options, const std::function<void (double)>& progress,
              RenderReport& report, juce::String& error);

private:
    RenderJob job;
    std::unique_ptr<AudioInput> input;
    OutputFormat format;
    OutputSet outputs;
    juce::File audioTemporary, plotTemporary;
};

// The one-line summary and the warnings of a finished render.
juce::String summaryLine (const RenderJob& job, const RenderReport& report);
} // namespace vovu::tool
