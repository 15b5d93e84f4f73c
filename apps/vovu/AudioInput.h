#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vovu::tool
{
// Longest input accepted; longer files are refused.
inline constexpr double maxInputMinutes = 15.0;
inline constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

struct AudioFileInfo
{
    juce::String formatName;   // "WAV file", "AIFF file", "FLAC file"
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
    int channels = 0;
    juce::int64 length = 0;    // frames
};

// The audio formats the tool reads and writes: WAV, AIFF and FLAC.
juce::AudioFormatManager& audioFormats();

// Whether this build reads and writes FLAC.
bool hasFlac();

// One input file, read front to back in blocks. A file that ends before its
// header says, or whose decoder reports damage, fails the read with a message
// naming the file and the place.
class AudioInput
{
public:
    virtual ~AudioInput() = default;
    const AudioFileInfo& info() const { return fileInfo; }

    // Reads the next count frames (no more than remain) into channels
    // 0..channels-1 of dest, from sample 0.
    virtual bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String& error) = 0;

    // After the last frame: what can only be checked at the end (checksums).
    virtual bool finish (juce::String&) { return true; }

protected:
    AudioFileInfo fileInfo;
};

// Opens a file for reading. Missing, unreadable, unsupported, empty, cut short
// or oversized files give nullptr and a message.
std::unique_ptr<AudioInput> openAudioInput (const juce::File& file, juce::String& error);

// A length as seconds with three decimals, for messages.
juce::String timeText (juce::int64 frames, double sampleRate);
} // namespace vovu::tool
