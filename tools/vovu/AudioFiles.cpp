/*
 * Turns audio files into blocks of float samples and back, and refuses input that is damaged, cut
 * short or out of range. openAudioInput picks a reader by the file's first bytes, compares the
 * header with the real size and hands back an AudioInput; its owner calls readNext until the
 * promised frames are used up, then finish. On the way out, chooseOutputFormat settles container
 * and depth, AudioOutput::create opens the writer, write takes the blocks and close gives the
 * final verdict. The streams under the framework's readers and writers are wrapped, because short
 * reads and late write errors show only there.
 */
#include "AudioFiles.h"

#include <cmath>
#include <cstring>

#if VOVU_HAS_LIBFLAC
 #include <FLAC/stream_decoder.h>
#endif

namespace vovutool
{
// One manager serves the whole process. It is built on the first call, and the language makes that
// first call thread-safe, which matters because batch workers open their files at the same time.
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
// Asks the manager itself, so the messages built from it name FLAC only when the build registered
// that format.
bool hasFlac()
{
    return audioFormats().findFormatForFileExtension (".flac") != nullptr;
}

juce::String supportedList()
{
    return hasFlac() ? "WAV, AIFF or FLAC" : "WAV or AIFF";
}

// Three decimals: 72000 frames at 48000 Hz read "1.500 s".
juce::String timeText (juce::int64 frames, double rate)
{
    return juce::String (static_cast<double> (frames) / rate, 3) + " s";
}

// The units are powers of two: 1572864 bytes are shown as "1.5 MB", and anything below 1048576 is
// given in plain bytes.
juce::String bytesText (juce::int64 bytes)
{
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
    // Written as a negated range so that a NaN rate is refused too: each comparison with NaN is
    // false, which makes the whole test true. The length check below relies on a usable rate.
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
    // The limit is a time, so the frame count it allows grows with the rate: at 48000 Hz it is 15
    // * 60 * 48000 = 43200000 frames. Exactly that many pass, one more is refused.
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
        // The position is noted as requested, before the seek is tried. FrameworkInput works out
        // from it where the audio data begins, since the framework's readers do not tell.
        lastSeek = position;
        return inner->setPosition (position);
    }
    int read (void* dest, int bytes) override
    {
        const int got = inner->read (dest, bytes);
        // Short reads count only once armed is set. While a format probes the header, running into
        // the end of a small file is ordinary and must not mark it as cut.
        if (armed && got < bytes)
            shortRead = true;
        return got;
    }

    bool failed() const { return inner->getStatus().failed(); }

    // readNext sets armed before its first read and nothing clears either flag, so one short read
    // fails the following reads as well.
    bool armed = false, shortRead = false;
    juce::int64 lastSeek = 0;

private:
    std::unique_ptr<juce::FileInputStream> inner;
};

// Feeds WAV and AIFF through the framework's reader. The reader owns the WatchedStream, and this
// class keeps a reference to the same object to ask it what the reader leaves unsaid; the
// reference is good for as long as the reader lives.
class FrameworkInput : public AudioInput
{
public:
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

    // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes. The lower bound of 1 keeps the divisions by
    // this value defined when a header claims no channels or no bits.
    juce::int64 frameBytes() const { return juce::jmax (1, fileInfo.channels * fileInfo.bitsPerSample / 8); }

    // The whole frames the file holds, found where the reader goes for the
    // first sample. Only for a file shorter than its header says.
    juce::int64 framesPresent()
    {
        // Reading one sample at position 0 makes the reader seek to the start of the audio, which
        // leaves that offset in lastSeek. With the audio at byte 44, a file of 1244 bytes and
        // 6-byte frames, (1244 - 44) / 6 = 200 frames are present. The stream is not armed yet, so
        // this probe cannot count as a short read.
        juce::AudioBuffer<float> one (fileInfo.channels, 1);
        reader->read (&one, 0, 1, 0, true, fileInfo.channels > 1);
        return juce::jlimit<juce::int64> (0, fileInfo.length, (stream.getTotalLength() - stream.lastSeek) / frameBytes());
    }

    bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String& error) override
    {
        // The header has been parsed by now, so from here on a read that returns less than asked
        // means missing audio.
        stream.armed = true;
        const bool ok = reader->read (&dest, 0, count, position, true, fileInfo.channels > 1);
        // Tested before ok, because the reader can report success after padding with zeros.
        // Example with 4-byte frames: at position 1000 the last seek went to 4044, so the data
        // starts at 4044 - 4000 = 44; a file of 6044 bytes then holds 6000 / 4 = 1500 frames.
        if (stream.shortRead)
        {
            // The data starts where the reader went for sample `position`.
            const auto dataStart = stream.lastSeek - position * frameBytes();
            const auto present = juce::jlimit<juce::int64> (0, fileInfo.length, (stream.getTotalLength() - dataStart) / frameBytes());
            error = path + " is cut short: its header promises " + juce::String (fileInfo.length) + " samples ("
                    + timeText (fileInfo.length, fileInfo.sampleRate) + ") but the audio stops at sample " + juce::String (present)
                    + " (" + timeText (present, fileInfo.sampleRate) + ")";
            return false;
        }
        if (! ok || stream.failed())
        {
            error = "cannot read the audio in " + path + " near sample " + juce::String (position);
            return false;
        }
        // Moves on only after a complete block, so the error texts above name the start of the
        // block that failed.
        position += count;
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream& stream; // owned by the reader
    juce::String path;
    juce::int64 position = 0;
};

#if VOVU_HAS_LIBFLAC
// FLAC through libFLAC itself, so that decoder errors, gaps and a wrong
// checksum are seen (the framework's reader turns them into silence).
class FlacInput : public AudioInput
{
public:
    explicit FlacInput (const juce::String& p) : path (p) {}

    // Runs after a failed open too, so it must cope with a decoder that was created but never
    // initialised. The pointer is null only if creation failed or open was not called.
    ~FlacInput() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    // Must succeed before readNext. The decoder is given this as its callback context, so the
    // object has to stay at one address from here on; openAudioInput keeps it on the heap and
    // moves only the pointer.
    bool open (const juce::File& file, juce::String& error)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
        {
            error = "cannot read " + path + ": out of memory";
            return false;
        }
        // Has to come before the init call, as libFLAC refuses the setting on an initialised
        // decoder. It makes the decoder hash the samples as they are decoded, for the comparison
        // in finish.
        FLAC__stream_decoder_set_md5_checking (decoder, true);
        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), writeCallback, metadataCallback, errorCallback, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            error = "cannot read the input " + path;
            return false;
        }
        // Runs metadataCallback, which fills fileInfo. A stream can pass its metadata without a
        // STREAMINFO block, hence the separate flag.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! haveStreamInfo)
        {
            error = "unsupported format: " + path + " is a damaged FLAC file (no stream information)";
            return false;
        }
        // In STREAMINFO a total of 0 means the length is unknown. Neither the test for a cut file
        // nor the one for surplus audio in take could work without it, and take would refuse the
        // first frame.
        if (fileInfo.length == 0 && fileInfo.channels >= 1)
        {
            error = path + " does not state its length; vovu reads FLAC files that do";
            return false;
        }
        fileInfo.formatName = "FLAC file";
        return true;
    }

    bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String& error) override
    {
        // Decodes until the fifo can serve the request. Each step may call take, which adds a
        // frame, or errorCallback, which sets problem; both run inside process_single on this
        // thread.
        while (available < count && problem.isEmpty())
        {
            // At the end of the stream process_single succeeds without delivering anything, so
            // without this test a cut file would keep the loop running for good.
            if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                problem = path + " is cut short: its header promises " + juce::String (fileInfo.length) + " samples ("
                          + timeText (fileInfo.length, fileInfo.sampleRate) + ") but the audio stops at sample "
                          + juce::String (decoded) + " (" + timeText (decoded, fileInfo.sampleRate) + ")";
                break;
            }
            // A failed step often has a cause already recorded by take or errorCallback. That text
            // says more than the decoder's state, so the state is used only when problem is still
            // empty.
            if (! FLAC__stream_decoder_process_single (decoder) && problem.isEmpty())
                problem = "cannot decode " + path + " near sample " + juce::String (decoded) + " ("
                          + timeText (decoded, fileInfo.sampleRate) + "): "
                          + FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state (decoder)];
        }
        // problem is never cleared: after the first damage each later read fails with the same
        // message, even if enough frames were waiting in the fifo.
        if (problem.isNotEmpty())
        {
            error = problem;
            return false;
        }
        for (int ch = 0; ch < fileInfo.channels; ++ch)
            dest.copyFrom (ch, 0, fifo, ch, start, count);
        // Only the indices move here; take closes the gap when the next frame arrives. With frames
        // of 4096 samples and reads of 512, one decoded frame serves eight reads without any data
        // being moved.
        start += count;
        available -= count;
        return true;
    }

    // Decodes what is left before closing the decoder, so that the checksum covers the whole
    // stream and take can still object to surplus audio. FLAC__stream_decoder_finish returns false
    // when the checksum differs. It also ends the decoder's use: readNext must not follow.
    bool finish (juce::String& error) override
    {
        if (problem.isEmpty())
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
        if (problem.isEmpty() && ! FLAC__stream_decoder_finish (decoder))
            problem = path + " is damaged: its audio does not match the checksum in its header";
        if (problem.isNotEmpty())
        {
            error = problem;
            return false;
        }
        return true;
    }

private:
    // libFLAC is a C library, so the callbacks are static and find their object through the
    // context pointer. ABORT makes the decoding call that is running return false, which takes
    // readNext out of its loop.
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        return me.take (*frame, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& s = metadata->data.stream_info;
        me.haveStreamInfo = true;
        me.fileInfo.sampleRate = static_cast<double> (s.sample_rate);
        me.fileInfo.channels = static_cast<int> (s.channels);
        me.fileInfo.bitsPerSample = static_cast<int> (s.bits_per_sample);
        me.fileInfo.length = static_cast<juce::int64> (s.total_samples);
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        // The decoder may find the next frame by itself and carry on after an error. Recording the
        // first one here is what turns such a recovery into a failed read.
        auto& me = *static_cast<FlacInput*> (self);
        if (me.problem.isEmpty())
            me.problem = me.path + " is damaged: the decoder reports \"" + FLAC__StreamDecoderErrorStatusString[status]
                         + "\" near sample " + juce::String (me.decoded) + " (" + timeText (me.decoded, me.fileInfo.sampleRate) + ")";
    }

    // Checks one decoded frame and appends it to the fifo as floats. False means problem has been
    // set and nothing was appended.
    bool take (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        const int n = static_cast<int> (frame.header.blocksize);
        // A frame carries the number of its first sample, which must equal the count taken so far.
        // After two frames of 4096 that count is 8192; if the third is lost, the next one says
        // 12288 and the gap is found.
        if (frame.header.number.sample_number != static_cast<FLAC__uint64> (decoded))
        {
            problem = path + " is damaged: audio is missing near sample " + juce::String (decoded) + " ("
                      + timeText (decoded, fileInfo.sampleRate) + ")";
            return false;
        }
        // The channel count must match before the copy below, which indexes buffer and fifo by
        // fileInfo.channels. The length test keeps decoded from ever exceeding the header's
        // promise.
        if (static_cast<int> (frame.header.channels) != fileInfo.channels || decoded + n > fileInfo.length)
        {
            if (decoded + n > fileInfo.length)
                problem = path + " is damaged: it holds more audio than its header says";
            else
                problem = path + " is damaged: a frame near sample " + juce::String (decoded) + " has the wrong number of channels";
            return false;
        }

        // Keep what is unread at the front, then append.
        if (start > 0)
        {
            // memmove, because the old and new places may overlap. With nothing unread the loop is
            // skipped and only start goes back to 0.
            for (int ch = 0; ch < fileInfo.channels && available > 0; ++ch)
                std::memmove (fifo.getWritePointer (ch), fifo.getReadPointer (ch, start), sizeof (float) * static_cast<size_t> (available));
            start = 0;
        }
        // Grows only when needed. The first true keeps the unread samples, and the last one lets
        // the buffer keep its allocation where it is big enough.
        if (fifo.getNumSamples() < available + n)
            fifo.setSize (fileInfo.channels, available + n, true, false, true);

        // Full scale is 2^(bits - 1): at 16 bits the factor is 1/32768, so 16384 becomes 0.5 and
        // -32768 becomes -1.0. The shift is done in 64 bits because 1 << 31 does not fit a 32-bit
        // int, and the limits keep it between 0 and 31.
        const float scale = 1.0f / static_cast<float> (juce::int64 { 1 } << (juce::jlimit (1, 32, fileInfo.bitsPerSample) - 1));
        for (int ch = 0; ch < fileInfo.channels; ++ch)
        {
            auto* out = fifo.getWritePointer (ch, available);
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<float> (buffer[ch][i]) * scale;
        }
        available += n;
        decoded += n;
        return true;
    }

    juce::String path;
    FLAC__StreamDecoder* decoder = nullptr;
    bool haveStreamInfo = false;
    juce::AudioBuffer<float> fifo;  // holds at most one decoded frame more than a read asks for
    // The unread frames are those from start up to start + available. decoded, below, counts all
    // frames ever taken from the decoder and so is also the sample number expected next.
    int start = 0, available = 0;
    juce::int64 decoded = 0;
    juce::String problem;
};
#endif

// Goes by content, so a FLAC file with another extension still reaches the FLAC path. A file of
// fewer than four bytes gives false.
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
    if (! file.existsAsFile())
    {
        error = (file.isDirectory() ? "input is a folder, not an audio file: " : "input not found: ") + path;
        return nullptr;
    }
    // Opened once just to see whether it can be, so that a permission problem is not reported as
    // an unsupported format further down.
    if (! juce::FileInputStream (file).openedOk())
    {
        error = "cannot read the input " + path;
        return nullptr;
    }

    std::unique_ptr<AudioInput> input;
    if (startsWithFlacMarker (file))
    {
       #if VOVU_HAS_LIBFLAC
        auto flac = std::make_unique<FlacInput> (path);
        if (! flac->open (file, error))
            return nullptr;
        input = std::move (flac);
       #else
        error = "unsupported format: " + path + " is FLAC, which this build of vovu does not read";
        return nullptr;
       #endif
    }
    else
    {
        auto& formats = audioFormats();
        // Each format is offered the file whatever its extension, and the first that accepts the
        // header wins. A format that declines is no error; only when none is left does the file
        // count as unsupported.
        for (int i = 0; i < formats.getNumKnownFormats() && input == nullptr; ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (format->getFormatName().containsIgnoreCase ("flac"))
                continue;
            auto fileStream = std::make_unique<juce::FileInputStream> (file);
            if (! fileStream->openedOk())
                continue;
            // Each attempt needs a fresh stream: createReaderFor takes it over and, with true,
            // deletes it when the format declines. The plain pointer is used again only once a
            // reader exists, which then owns it.
            auto* watched = new WatchedStream (std::move (fileStream));
            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (watched, true));
            if (reader == nullptr)
                continue;
            auto framework = std::make_unique<FrameworkInput> (std::move (reader), *watched, path);

            // A header that promises more than the file can hold is found
            // before anything else is said about the length.
            const auto& info = framework->info();
            const auto needed = info.length * framework->frameBytes();
            // The audio alone must fit into the file. Header bytes are left out of the sum, so a
            // file that lacks fewer bytes than its header takes up gets past this test and is
            // caught by readNext when it reaches the end.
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

// Fills chosen only on success; on failure the caller's value is left as it was.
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
    // Takes the first listed depth that is at least the wanted one, and the last listed if none
    // is. From a list of 16 and 24, a wish for 20 gives 24 and a wish for 32 also gives 24.
    int bits = depths.getLast();
    for (auto d : depths)
        if (d >= wantedBits) { bits = d; break; }

    chosen.format = format;
    chosen.bitsPerSample = wantFloat ? 32 : bits;
    // Can be true without --float: a 32-bit input written to WAV ends up here as well.
    // AudioOutput::write uses it to decide whether samples above full scale count as clipped.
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
    // The flag is shared because it has to outlive the stream: the writer owns the stream and
    // destroys it in close, which reads the flag afterwards.
    CheckedStream (std::unique_ptr<juce::FileOutputStream> s, std::shared_ptr<bool> flag) : inner (std::move (s)), failed (std::move (flag)) {}
    ~CheckedStream() override
    {
        // Flushed here, while the status can still be asked for. Left to the inner stream's own
        // destructor, an error on the last buffered bytes would go unseen.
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

    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    // juce::FileOutputStream opens an existing file at its end, so the position has to go back to
    // 0 for the header to land at the front.
    if (fileStream->failedToOpen() || ! fileStream->setPosition (0))
    {
        error = "cannot write " + shownName + ": " + fileStream->getStatus().getErrorMessage();
        return nullptr;
    }
    auto* stream = new CheckedStream (std::move (fileStream), output->streamFailed);
    // The writer takes over the stream only when it is created. On nullptr the stream still
    // belongs to this function, hence the delete below.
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

bool AudioOutput::write (juce::AudioBuffer<float>& block, int count, juce::String& error)
{
    const bool integer = ! format.floating;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* s = block.getWritePointer (ch);
        for (int i = 0; i < count; ++i)
        {
            // Comes before the peak is updated, as an infinity would otherwise stay the peak for
            // the rest of the file.
            if (! std::isfinite (s[i]))
            {
                s[i] = 0.0f;
                ++nonFiniteSamples;
                continue;
            }
            const float magnitude = std::abs (s[i]);
            peakBeforeClipping = juce::jmax (peakBeforeClipping, magnitude);
            if (integer && magnitude > 1.0f)
                ++clippedSamples;
        }
    }
    // The flag is checked as well as the result, so a failure the stream noticed counts even if
    // the writer did not pass it on.
    if (! writer->writeFromAudioSampleBuffer (block, 0, count) || *streamFailed)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    written += count;
    return true;
}

// To be called once, after the last write, since there is no writer afterwards. The order matters:
// destroying the writer triggers the final flush, and only then are the flag and the size on disk
// conclusive.
bool AudioOutput::close (juce::String& error)
{
    writer.reset(); // completes the header and closes the file
    if (*streamFailed)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    // Uncompressed containers hold at least every sample's bytes.
    const auto payload = format.format->isCompressed() ? juce::int64 { 1 } : written * channels * format.bitsPerSample / 8;
    // Catches a file that came out too small although no call reported an error. One second of
    // stereo at 48000 Hz and 24 bits needs at least 48000 * 2 * 24 / 8 = 288000 bytes; of a
    // compressed file only a single byte can be demanded.
    if (file.getSize() < payload)
    {
        error = "writing " + shownName + " failed (disk full?)";
        return false;
    }
    return true;
}
} // namespace vovutool
