#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vovu::tool
{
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
} // namespace vovu::tool
