/*
 * Chooses a container and sample depth for an output file, then writes float audio into it block
 * by block. chooseOutputFormat fills the OutputFormat that create opens the file with, write
 * follows for each block, and close gives the final verdict. Samples pass through a JUCE writer
 * into CheckedStream, which shares a failure flag with AudioOutput, so close also sees a disk
 * error that appears only while the writer is being destroyed.
 */
#include "AudioOutput.h"

#include "AudioInput.h"

#include <cmath>

namespace vovu::tool
{
bool chooseOutputFormat (const juce::File& file, int wantedBits, bool wantFloat, OutputFormat& chosen, juce::String& error)
{
    auto* format = audioFormats().findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
    {
        error = "unsupported output format " + (file.getFileExtension().isEmpty() ? "(" + file.getFileName() + " has no extension)"
                                                                                 : "\"" + file.getFileExtension() + "\"")
                + ": use .wav, .aiff or " + juce::String (hasFlac() ? ".flac" : ".aif");
        return false;
    }

    if (wantFloat && dynamic_cast<juce::WavAudioFormat*> (format) == nullptr)
    {
        error = "--float writes 32-bit float WAV; the output " + file.getFileName() + " is not a .wav";
        return false;
    }

    // The nearest depth the container can hold, preferring the deeper one.
    const auto depths = format->getPossibleBitDepths();
    // The last depth is the fallback for a request above them all; otherwise the loop takes the
    // first that is large enough. With depths 16 and 24, a request for 20 gives 24, and so does
    // one for 32.
    int bits = depths.getLast();
    for (auto d : depths)
        if (d >= wantedBits) { bits = d; break; }

    chosen.format = format;
    chosen.bitsPerSample = wantFloat ? 32 : bits;
    chosen.floating = chosen.bitsPerSample == 32 && dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;
    return true;
}

namespace
{
// Forwards to the file and remembers any failure, including one at the
// final flush, which happens when the writer is gone.
class CheckedStream : public juce::OutputStream
{
public:
    // The flag is shared because the writer destroys this stream before close reads the flag.
    CheckedStream (std::unique_ptr<juce::FileOutputStream> s, std::shared_ptr<bool> flag) : inner (std::move (s)), failed (std::move (flag)) {}
    ~CheckedStream() override
    {
        // Flushed here because a failure inside the inner stream's own destructor could no longer
        // be recorded.
        inner->flush();
        if (inner->getStatus().failed())
            *failed = true;
    }
    void flush() override
    {
        inner->flush();
        if (inner->getStatus().failed())
            *failed = true;
    }
    bool setPosition (juce::int64 p) override { return inner->setPosition (p); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write (const void* data, size_t bytes) override
    {
        const bool ok = inner->write (data, bytes);
        if (! ok)
            *failed = true;
        return ok;
    }

private:
    std::unique_ptr<juce::FileOutputStream> inner;
    std::shared_ptr<bool> failed;
};
} // namespace

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& file, const juce::String& shownName, const OutputFormat& format,
                                                  int channels, double sampleRate, juce::String& error)
{
    std::unique_ptr<AudioOutput> output (new AudioOutput());
    output->file = file;
    output->shownName = shownName;
    output->format = format;
    output->channels = channels;

    // juce::FileOutputStream opens an existing file at its end, so the position is moved back to
    // the start.
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (fileStream->failedToOpen() || ! fileStream->setPosition (0))
    {
        error = "cannot write " + shownName + ": " + fileStream->getStatus().getErrorMessage();
        return nullptr;
    }
    // A raw pointer, because a writer that is created takes ownership of the stream; without one
    // it must be deleted here.
    auto* stream = new CheckedStream (std::move (fileStream), output->streamFailed);
    output->writer.reset (format.format->createWriterFor (stream, sampleRate, static_cast<unsigned int> (channels), format.bitsPerSample, {}, 0));
    if (output->writer == nullptr)
    {
        delete stream;
        error = "cannot write a " + format.format->getFormatName() + " with " + juce::String (channels)
                + " channels of " + juce::String (format.bitsPerSample) + " bits at " + juce::String (sampleRate) + " Hz";
        return nullptr;
    }
    return output;
}

AudioOutput::~AudioOutput() = default;

// Zeroes non-finite samples in the caller's own block, which must hold at least channels channels
// of count samples.
bool AudioOutput::write (juce::AudioBuffer<float>& block, int count, juce::String& error)
{
    const bool integer = ! format.floating;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* s = block.getWritePointer (ch);
        for (int i = 0; i < count; ++i)
        {
            if (! std::isfinite (s[i]))
            {
                s[i] = 0.0f;
                ++nonFiniteSamples;
                continue;
            }
            // Exactly 1.0 does not count as clipped; a sample of -1.25 in a 24-bit file counts
            // once and raises the peak to 1.25.
            const float magnitude = std::abs (s[i]);
            peakBeforeClipping = juce::jmax (peakBeforeClipping, magnitude);
            if (integer && magnitude > 1.0f)
                ++clippedSamples;
        }
    }
    if (! writer->writeFromAudioSampleBuffer (block, 0, count) || *streamFailed)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    written += count;
    return true;
}

bool AudioOutput::close (juce::String& error)
{
    // This must come before the flag is read, since the last writes and the final flush happen
    // here. No write may follow, as the writer is gone.
    writer.reset(); // completes the header and closes the file
    if (*streamFailed)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    // Uncompressed containers hold at least every sample's bytes.
    const auto payload = format.format->isCompressed() ? juce::int64 { 1 } : written * channels * format.bitsPerSample / 8;
    // For 48000 stereo frames at 24 bits the file must hold at least 48000 * 2 * 24 / 8 = 288000
    // bytes; a compressed file only has to be non-empty.
    if (file.getSize() < payload)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    return true;
}
} // namespace vovu::tool
