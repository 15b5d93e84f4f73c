#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vovutool
{
// Longest input read into memory; longer files are refused.
inline constexpr double maxInputMinutes = 15.0;

struct AudioFileInfo
{
    juce::String formatName;   // "WAV file", "AIFF file", "FLAC file"
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// The audio formats the tool reads and writes: WAV, AIFF and FLAC.
juce::AudioFormatManager& audioFormats();

// Reads a whole file. Missing, unreadable, unsupported, empty or oversized
// files give false and a message.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, AudioFileInfo& info, juce::String& error);

// The container is chosen by the extension of file (.wav, .aif/.aiff, .flac).
// bitsPerSample 32 means 32-bit float in WAV; a depth the container cannot
// hold becomes the nearest it can.
struct OutputFormat
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 24;
};
bool chooseOutputFormat (const juce::File& file, int wantedBits, bool wantFloat, OutputFormat& chosen, juce::String& error);

// Writes audio to a temporary file beside file and renames it over file only
// when everything was written, so an existing file is replaced whole or not at all.
bool writeAudioFile (const juce::File& file, const OutputFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, juce::String& error);
} // namespace vovutool
