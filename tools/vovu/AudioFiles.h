#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vovutool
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

// The container is chosen by the extension of file (.wav, .aif/.aiff, .flac).
// bitsPerSample 32 means 32-bit float in WAV; a depth the container cannot
// hold becomes the nearest it can.
struct OutputFormat
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 24;
    bool floating = false;   // 32-bit float WAV (the framework writes 32-bit WAV as float)
};
bool chooseOutputFormat (const juce::File& file, int wantedBits, bool wantFloat, OutputFormat& chosen, juce::String& error);

// Writes audio block by block into an already created (temporary) file.
// Integer formats clip at full scale: the clipped samples are counted, with
// the largest magnitude before clipping. Non-finite samples are written as
// silence and counted.
class AudioOutput
{
public:
    static std::unique_ptr<AudioOutput> create (const juce::File& file, const juce::String& shownName, const OutputFormat& format,
                                                int channels, double sampleRate, juce::String& error);
    ~AudioOutput();

    bool write (juce::AudioBuffer<float>& block, int count, juce::String& error);

    // Completes the file; false when anything failed on the way (disk full).
    bool close (juce::String& error);

    juce::int64 written = 0;          // frames
    juce::int64 clippedSamples = 0;
    juce::int64 nonFiniteSamples = 0;
    float peakBeforeClipping = 0.0f;  // largest magnitude written, before any clipping

private:
    AudioOutput() = default;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::shared_ptr<bool> streamFailed = std::make_shared<bool> (false);
    juce::File file;
    juce::String shownName;
    OutputFormat format;
    int channels = 0;
};
} // namespace vovutool
