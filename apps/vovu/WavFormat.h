#pragma once

#include "AudioSource.h"

#include <juce_core/juce_core.h>

#include <memory>

#include <optional>

// What a WAV file's header says, read before any decoder sees the file, so
// that an encoding the tool does not read is named rather than taken for
// something else, and 64-bit float WAV, which the framework does not read,
// is read here.
namespace vovu::tool
{
struct WavHeader
{
    int formatTag = 0;              // 1 PCM, 3 IEEE float, others compressed (after WAVE_FORMAT_EXTENSIBLE's sub-format)
    int channels = 0;
    double sampleRate = 0.0;        // Hz
    int bitsPerSample = 0;
    juce::int64 dataStart = 0;      // byte offset of the samples
    juce::int64 dataBytes = 0;      // bytes the data chunk announces
};

// The header of a RIFF WAVE file, or nothing when the file is no WAV (or its
// header cannot be read, which the framework's reader then reports).
std::optional<WavHeader> readWavHeader (const juce::File& file);

// The name of an encoding by its WAV format tag ("u-law", "IMA ADPCM", ...).
juce::String wavEncodingName (int formatTag);

// A 64-bit float WAV, read block by block; nullptr with error when the file
// is cut short before the samples its header announces.
std::unique_ptr<AudioInput> openFloat64Wav (const juce::File& file, const WavHeader& header, juce::String& error);
} // namespace vovu::tool
