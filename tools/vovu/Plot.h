#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace vovutool
{
inline constexpr int defaultPlotWidth = 1200;
inline constexpr int defaultPlotHeight = 800;
inline constexpr int minPlotSide = 300;
inline constexpr int maxPlotSide = 4000;

// Draws the input and output waveforms over time and, below them, the
// envelope of both in dB, with the time axis in seconds. input and output are
// aligned sample for sample; output may be longer (the tail).
juce::Image drawPlot (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                      double sampleRate, const juce::String& title, int width, int height);
} // namespace vovutool
