#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

// One input, read front to back in blocks, whatever decodes it. A file that
// ends before its header says, or whose decoder reports damage, fails the
// read with a message naming the file and the place.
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

// A length as seconds with three decimals, for messages.
inline juce::String timeText (juce::int64 frames, double sampleRate)
{
    return juce::String (static_cast<double> (frames) / sampleRate, 3) + " s";
}
} // namespace vovu::tool
