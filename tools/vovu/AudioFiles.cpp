#include "AudioFiles.h"

#include "tools/common/OutputFiles.h"

#include <cmath>

namespace vovutool
{
juce::AudioFormatManager& audioFormats()
{
    static const auto manager = []
    {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerBasicFormats(); // WAV, AIFF, and FLAC where the build includes it
        return m;
    }();
    return *manager;
}

namespace
{
bool hasFlac()
{
    return audioFormats().findFormatForFileExtension (".flac") != nullptr;
}

juce::String supportedList()
{
    return hasFlac() ? "WAV, AIFF or FLAC" : "WAV or AIFF";
}
} // namespace

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, AudioFileInfo& info, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (! file.existsAsFile())
    {
        error = (file.isDirectory() ? "input is a folder, not an audio file: " : "input not found: ") + path;
        return false;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "cannot read the input " + path;
        return false;
    }

    stream.reset();

    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file));
    if (reader == nullptr)
    {
        error = "unsupported format: " + path + " is not a " + supportedList() + " file that can be read";
        return false;
    }

    const auto channels = static_cast<int> (reader->numChannels);
    const double rate = reader->sampleRate;
    if (channels < 1 || channels > 2)
    {
        error = path + " has " + juce::String (channels) + " channels; the plug-in takes mono or stereo";
        return false;
    }
    if (! (rate >= 8000.0 && rate <= 384000.0))
    {
        error = path + " has an unusable sample rate (" + juce::String (rate) + " Hz)";
        return false;
    }
    if (reader->lengthInSamples <= 0)
    {
        error = path + " holds no audio";
        return false;
    }
    if (static_cast<double> (reader->lengthInSamples) > maxInputMinutes * 60.0 * rate)
    {
        error = path + " is longer than " + juce::String (maxInputMinutes, 0) + " minutes";
        return false;
    }

    const auto length = static_cast<int> (reader->lengthInSamples);
    audio.setSize (channels, length);
    if (! reader->read (&audio, 0, length, 0, true, channels > 1))
    {
        error = "cannot read the audio in " + path;
        return false;
    }

    info.formatName = reader->getFormatName();
    info.sampleRate = rate;
    info.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    info.isFloat = reader->usesFloatingPointData;
    return true;
}

bool chooseOutputFormat (const juce::File& file, int wantedBits, bool wantFloat, OutputFormat& chosen, juce::String& error)
{
    auto* format = audioFormats().findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
    {
        error = "unsupported output format \"" + file.getFileExtension() + "\": use .wav, .aiff or "
                + juce::String (hasFlac() ? ".flac" : ".aif");
        return false;
    }

    if (wantFloat && dynamic_cast<juce::WavAudioFormat*> (format) == nullptr)
    {
        error = "--float writes 32-bit float WAV; the output " + file.getFileName() + " is not a .wav";
        return false;
    }

    // The nearest depth the container can hold, preferring the deeper one.
    const auto depths = format->getPossibleBitDepths();
    int bits = depths.getLast();
    for (auto d : depths)
        if (d >= wantedBits) { bits = d; break; }

    chosen.format = format;
    chosen.bitsPerSample = wantFloat ? 32 : bits;
    return true;
}

bool writeAudioFile (const juce::File& file, const OutputFormat& chosen, const juce::AudioBuffer<float>& audio,
                     double sampleRate, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (! checkWritable (file, error))
        return false;
    juce::TemporaryFile temporary (file);

    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write " + path;
            return false;
        }

        std::unique_ptr<juce::AudioFormatWriter> writer (chosen.format->createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), chosen.bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a " + chosen.format->getFormatName() + " with " + juce::String (audio.getNumChannels())
                    + " channels of " + juce::String (chosen.bitsPerSample) + " bits at " + juce::String (sampleRate) + " Hz";
            return false;
        }
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "writing " + path + " failed (disk full?)";
            return false;
        }
    } // the writer completes the header and closes the file here

    // Uncompressed containers hold at least every sample's bytes.
    const auto payload = chosen.format->isCompressed() ? juce::int64 { 1 }
                                                       : juce::int64 { audio.getNumSamples() } * audio.getNumChannels() * chosen.bitsPerSample / 8;
    if (temporary.getFile().getSize() < payload)
    {
        error = "writing " + path + " failed (disk full?)";
        return false;
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + path;
        return false;
    }
    return true;
}
} // namespace vovutool
