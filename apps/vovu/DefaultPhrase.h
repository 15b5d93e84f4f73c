#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vovu::tool
{
inline constexpr double defaultPhraseRate = 48000.0;
inline constexpr int defaultPhraseBits = 24;

// The phrase rendered when no input file is given: a few plucked notes and a
// click, mono, about two seconds at defaultPhraseRate. Generated in code and
// the same every time.
juce::AudioBuffer<float> makeDefaultPhrase();
} // namespace vovu::tool
