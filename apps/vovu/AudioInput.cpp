/*
 * Picks a decoder for an input by what the file contains and refuses, with a message, anything
 * that cannot be taken. openAudioInput first checks the path and the kind of file, then chooses
 * between the FLAC decoder, the 64-bit float WAV decoder and the framework's readers. Those
 * readers work through a WatchedStream, whose record of the last seek and of short reads lets
 * FrameworkInput report where the audio ends. Missing data is looked for twice, by file size on
 * opening and by short reads in readNext. Whichever decoder was chosen, checkShape judges its info
 * last.
 */
#include "AudioInput.h"
#include "FlacInput.h"
#include "WavFormat.h"
#include "apps/shared/Platform.h"

#include <cmath>
#include <cstring>

namespace vovu::tool
{
juce::AudioFormatManager& audioFormats()
{
    // Built on the first call; C++ makes other threads that arrive meanwhile wait, so the formats
    // are registered exactly once.
    static const auto manager = []
    {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerBasicFormats(); // WAV, AIFF, and FLAC where the build includes it
        return m;
    }();
    return *manager;
}

bool hasFlac()
{
    return audioFormats().findFormatForFileExtension (".flac") != nullptr;
}

namespace
{

juce::String supportedList()
{
    return hasFlac() ? "WAV, AIFF or FLAC" : "WAV or AIFF";
}

juce::String bytesText (juce::int64 bytes)
{
    // Units are powers of two: 1572864 bytes read "1.5 MB", while 1048575 bytes are still given as
    // plain bytes.
    if (bytes >= 1 << 30)
        return juce::String (static_cast<double> (bytes) / (1 << 30), 1) + " GB";
    if (bytes >= 1 << 20)
        return juce::String (static_cast<double> (bytes) / (1 << 20), 1) + " MB";
    return juce::String (bytes) + " bytes";
}

// The checks every input passes, whatever its container.
bool checkShape (const juce::String& path, const AudioFileInfo& info, juce::String& error)
{
    if (info.channels < 1 || info.channels > 2)
    {
        error = path + " has " + juce::String (info.channels) + " channels; the plug-in takes mono or stereo";
        return false;
    }
    // Written as a negated range so that a NaN rate, for which every comparison is false, is
    // refused too. It must come before the length checks, which multiply and divide by the rate.
    if (! (info.sampleRate >= minSampleRate && info.sampleRate <= maxSampleRate))
    {
        error = path + " has an unusable sample rate (" + juce::String (info.sampleRate) + " Hz; vovu takes "
                + juce::String (minSampleRate, 0) + " to " + juce::String (maxSampleRate, 0) + " Hz)";
        return false;
    }
    if (info.length <= 0)
    {
        error = path + " holds no audio";
        return false;
    }
    // Compared as double, with the limit itself allowed: at 48000 Hz it is 15 * 60 * 48000 =
    // 43200000 frames.
    if (static_cast<double> (info.length) > maxInputMinutes * 60.0 * info.sampleRate)
    {
        error = path + " is longer than " + juce::String (maxInputMinutes, 0) + " minutes ("
                + timeText (info.length, info.sampleRate) + "); vovu takes at most " + juce::String (maxInputMinutes, 0) + " minutes";
        return false;
    }
    return true;
}

// A file stream that notices when a read after the header comes back short:
// the framework's readers fill the missing part with zeros and say nothing.
class WatchedStream : public juce::InputStream
{
public:
    explicit WatchedStream (std::unique_ptr<juce::FileInputStream> s) : inner (std::move (s)) {}

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return inner->isExhausted(); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool setPosition (juce::int64 position) override
    {
        // Kept for FrameworkInput, which works out from it where the audio data begins in the
        // file.
        lastSeek = position;
        return inner->setPosition (position);
    }
    int read (void* dest, int bytes) override
    {
        const int got = inner->read (dest, bytes);
        // Counts only once readNext has armed the stream, because a format probing a header may
        // run into the end of a file without harm. The flag is never cleared, so after one short
        // read each later readNext fails as well.
        if (armed && got < bytes)
            shortRead = true;
        return got;
    }

    bool failed() const { return inner->getStatus().failed(); }

    bool armed = false, shortRead = false;
    juce::int64 lastSeek = 0;

private:
    std::unique_ptr<juce::FileInputStream> inner;
};

class FrameworkInput : public AudioInput
{
public:
    // s must be the stream that r reads from and owns; the reference stays valid because the
    // reader lives as long as this object.
    FrameworkInput (std::unique_ptr<juce::AudioFormatReader> r, WatchedStream& s, const juce::String& p)
        : reader (std::move (r)), stream (s), path (p)
    {
        fileInfo.formatName = reader->getFormatName();
        fileInfo.sampleRate = reader->sampleRate;
        fileInfo.bitsPerSample = static_cast<int> (reader->bitsPerSample);
        fileInfo.isFloat = reader->usesFloatingPointData;
        fileInfo.channels = static_cast<int> (reader->numChannels);
        fileInfo.length = reader->lengthInSamples;
    }

    // Bytes per frame of uncompressed audio: 2 channels of 24 bits give 6. The minimum of 1 keeps
    // the divisions by it valid.
    juce::int64 frameBytes() const { return juce::jmax (1, fileInfo.channels * fileInfo.bitsPerSample / 8); }

    // The whole frames the file holds, found where the reader goes for the
    // first sample. Only for a file shorter than its header says.
    juce::int64 framesPresent()
    {
        // One frame is read only to make the reader seek to its first sample; the frame itself is
        // dropped. With lastSeek 44, a file of 1044 bytes and 4 bytes a frame, (1044 - 44) / 4 =
        // 250 frames are present.
        juce::AudioBuffer<float> one (fileInfo.channels, 1);
        reader->read (&one, 0, 1, 0, true, fileInfo.channels > 1);
        return juce::jlimit<juce::int64> (0, fileInfo.length, (stream.getTotalLength() - stream.lastSeek) / frameBytes());
    }

    bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String& error) override
    {
        stream.armed = true;
        const bool ok = reader->read (&dest, 0, count, position, true, fileInfo.channels > 1);
        if (stream.shortRead)
        {
            // The data starts where the reader went for sample `position`.
            const auto dataStart = stream.lastSeek - position * frameBytes();
            // Example with 4 bytes a frame: at position 1000 the reader seeks to byte 4044, so the
            // data starts at 44, and a file of 6044 bytes holds 1500 frames.
            const auto present = juce::jlimit<juce::int64> (0, fileInfo.length, (stream.getTotalLength() - dataStart) / frameBytes());
            error = path + " is cut short: its header promises " + juce::String (fileInfo.length) + " samples ("
                    + timeText (fileInfo.length, fileInfo.sampleRate) + ") but the audio stops at sample " + juce::String (present)
                    + " (" + timeText (present, fileInfo.sampleRate) + ")";
            return false;
        }
        // Tested after the short read, whose message is more exact; this catches failures that
        // have no known end point.
        if (! ok || stream.failed())
        {
            error = "cannot read the audio in " + path + " near sample " + juce::String (position);
            return false;
        }
        // Advances only on success, so position is the number of frames delivered so far.
        position += count;
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream& stream; // owned by the reader
    juce::String path;
    juce::int64 position = 0;
};


bool startsWithFlacMarker (const juce::File& file)
{
    juce::FileInputStream in (file);
    char marker[4] {};
    return in.openedOk() && in.read (marker, 4) == 4 && std::memcmp (marker, "fLaC", 4) == 0;
}
} // namespace

std::unique_ptr<AudioInput> openAudioInput (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    // Measured in UTF-8 bytes, since that is the unit of the limit; an accented letter can take
    // two.
    if (static_cast<int> (path.getNumBytesAsUTF8()) > platform::longestPathBytes())
    {
        error = "the path of the input is longer than the system takes (" + juce::String (path.getNumBytesAsUTF8()) + " bytes; at most "
                + juce::String (platform::longestPathBytes()) + "): " + path.substring (0, 80) + "...";
        return nullptr;
    }
    switch (platform::fileKind (file))
    {
        case platform::FileKind::missing:
            error = "input not found: " + path;
            return nullptr;
        case platform::FileKind::folder:
            error = "input is a folder, not an audio file: " + path;
            return nullptr;
        case platform::FileKind::other:
            error = path + " is not a regular file (a pipe, socket or device); vovu reads only files";
            return nullptr;
        case platform::FileKind::regular:
            break;
    }
    // Without this test an unreadable file would be skipped by each format below and be reported
    // as an unsupported format.
    if (! juce::FileInputStream (file).openedOk())
    {
        error = "cannot read the input " + path;
        return nullptr;
    }

    std::unique_ptr<AudioInput> input;
    // The marker decides, not the extension, so FLAC data named .wav still reaches the FLAC
    // decoder. PCM and 32-bit float WAV, and files without a readable WAV header, fall through to
    // the framework.
    if (startsWithFlacMarker (file))
    {
        input = openFlacInput (file, error);
        if (input == nullptr)
            return nullptr;
    }
    else if (const auto wav = readWavHeader (file); wav.has_value() && ! (wav->formatTag == 1 || (wav->formatTag == 3 && wav->bitsPerSample == 32)))
    {
        if (wav->formatTag == 3 && wav->bitsPerSample == 64)
        {
            input = openFloat64Wav (file, *wav, error);
            if (input == nullptr)
                return nullptr;
        }
        else
        {
            error = "unsupported encoding: " + path + " is a WAV file in " + wavEncodingName (wav->formatTag)
                    + (wav->formatTag == 3 ? " with " + juce::String (wav->bitsPerSample) + "-bit samples" : juce::String())
                    + "; vovu reads PCM (8 to 32 bits) and 32- or 64-bit float WAV";
            return nullptr;
        }
    }
    else
    {
        auto& formats = audioFormats();
        for (int i = 0; i < formats.getNumKnownFormats() && input == nullptr; ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (format->getFormatName().containsIgnoreCase ("flac"))
                continue;
            auto fileStream = std::make_unique<juce::FileInputStream> (file);
            if (! fileStream->openedOk())
                continue;
            // createReaderFor takes over the stream and, when told so by the true, deletes it if
            // no reader results. The raw pointer may therefore be used only after the null check.
            auto* watched = new WatchedStream (std::move (fileStream));
            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (watched, true));
            if (reader == nullptr)
                continue;
            auto framework = std::make_unique<FrameworkInput> (std::move (reader), *watched, path);

            // A header that promises more than the file can hold is found
            // before anything else is said about the length.
            const auto& info = framework->info();
            // Header bytes are not counted, so a small loss passes here: 1000 frames of 4 bytes
            // need 4000, and a file of 4020 with a 44-byte header is accepted. readNext then
            // reports the end at frame 994.
            const auto needed = info.length * framework->frameBytes();
            if (info.length > 0 && file.getSize() < needed)
            {
                const auto present = framework->framesPresent();
                error = path + " is cut short or damaged: its header promises " + juce::String (info.length) + " samples ("
                        + timeText (info.length, info.sampleRate) + ", " + bytesText (needed) + " of audio) but the audio stops at sample "
                        + juce::String (present) + " (" + timeText (present, info.sampleRate) + "); the whole file is " + bytesText (file.getSize());
                return nullptr;
            }
            input = std::move (framework);
        }
        if (input == nullptr)
        {
            error = "unsupported format: " + path + " is not a " + supportedList() + " file that can be read";
            return nullptr;
        }
    }

    if (! checkShape (path, input->info(), error))
        return nullptr;
    return input;
}
} // namespace vovu::tool
