#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vovu::tool
{
inline constexpr int defaultPlotWidth = 1200;
inline constexpr int defaultPlotHeight = 800;
inline constexpr int minPlotSide = 300;
inline constexpr int maxPlotSide = 4000;

// What the plot needs of the audio, gathered while it streams past: the
// smallest and largest sample of each channel in fixed bins of time. The
// number of bins is bounded, so its memory does not grow with the length.
class PlotRecorder
{
public:
    // maxFrames: the longest the output can become (input plus tail).
    PlotRecorder (double sampleRate, juce::int64 maxFrames, int inputChannels);

    void addInput (const juce::AudioBuffer<float>& block, int count);
    void addOutput (const juce::AudioBuffer<float>& block, int count);

    struct Bin
    {
        float low[2] { 0.0f, 0.0f }, high[2] { 0.0f, 0.0f };
        bool used = false;
    };

    double sampleRate;
    int framesPerBin;
    int inputChannels;
    std::vector<Bin> input, output;
    juce::int64 inputFrames = 0, outputFrames = 0;

    static constexpr int maxBins = 16384;

private:
    static void add (std::vector<Bin>& bins, juce::int64& frames, int perBin, const juce::AudioBuffer<float>& block, int channels, int count);
};

// Marks drawn on the plot besides the signals.
struct PlotMarks
{
    double inputSeconds = 0.0;
    bool autoTail = false;
    float autoTailThresholdDb = -90.0f;
};

// Draws the input waveform, the output's left and right channels in lanes
// of their own, and below them the envelopes in dBFS (input filled, output
// left and right as lines, with a legend and the automatic tail's threshold),
// with the time axis in seconds.
juce::Image drawPlot (const PlotRecorder& data, const PlotMarks& marks, const juce::String& title, int width, int height);

// A picture of many small envelope plots in a grid under a title, in the same
// colours: an empty picture for cells cells of the given size, the place of
// one cell, and one cell drawn (input filled, the louder output channel as a
// line, -60 to 0 dBFS, with a name and a note).
juce::Image startGridPlot (const juce::String& title, int columns, int cells, int cellWidth, int cellHeight);
juce::Rectangle<int> gridCell (int index, int columns, int cellWidth, int cellHeight);
void drawEnvelopeCell (juce::Image& image, juce::Rectangle<int> cell, const juce::String& name, const juce::String& note, const PlotRecorder& data);
} // namespace vovu::tool
