/*
 * Decodes a FLAC file frame by frame and hands it out as float blocks of whatever size the caller
 * asks for. After open() has read the stream information, readNext() runs the decoder until the
 * fifo holds enough, and finish() decodes the rest and compares the checksum. The decoder calls
 * back into the same object: take() checks and appends samples, and a failure is stored as text in
 * problem, which makes later reads and finish() fail too. Without VOVU_HAS_LIBFLAC, opening just
 * reports that FLAC is not read.
 */
#include "FlacInput.h"

#if VOVU_HAS_LIBFLAC
 #include <FLAC/stream_decoder.h>
#endif

#include <cmath>
#include <cstring>

namespace vovu::tool
{
namespace
{
#if VOVU_HAS_LIBFLAC
// FLAC through libFLAC itself, so that decoder errors, gaps and a wrong
// checksum are seen (the framework's reader turns them into silence).
class FlacInput : public AudioInput
{
public:
    explicit FlacInput (const juce::String& p) : path (p) {}

    // Also frees a decoder whose open() failed half-way. Finishing a second time after finish()
    // does no harm, as libFLAC ignores it on a decoder that is no longer initialised.
    ~FlacInput() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    bool open (const juce::File& file, juce::String& error)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
        {
            error = "cannot read " + path + ": out of memory";
            return false;
        }
        // Must come before the init call, since libFLAC takes settings only on an uninitialised
        // decoder. The result of the comparison comes from FLAC__stream_decoder_finish.
        FLAC__stream_decoder_set_md5_checking (decoder, true);
        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), writeCallback, metadataCallback, errorCallback, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            error = "cannot read the input " + path;
            return false;
        }
        // The call can succeed without having met a stream information block, so the flag set by
        // metadataCallback is tested as well.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! haveStreamInfo)
        {
            error = "unsupported format: " + path + " is a damaged FLAC file (no stream information)";
            return false;
        }
        // A total of 0 means "unknown" in FLAC. The checks for missing and surplus audio compare
        // against the length, so such a file is refused here.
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
        // Each pass decodes one frame, which take() appends. With reads of 512 and frames of 4096,
        // the first read decodes a frame and leaves 3584 samples, enough for the next seven reads.
        while (available < count && problem.isEmpty())
        {
            // The stream ended before the request was met, so a caller must not ask for more than
            // what remains of fileInfo.length, or an intact file would be reported as cut short.
            if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                problem = path + " is cut short: its header promises " + juce::String (fileInfo.length) + " samples ("
                          + timeText (fileInfo.length, fileInfo.sampleRate) + ") but the audio stops at sample "
                          + juce::String (decoded) + " (" + timeText (decoded, fileInfo.sampleRate) + ")";
                break;
            }
            // take() and errorCallback give a more exact message, so the general one is used only
            // when they left none.
            if (! FLAC__stream_decoder_process_single (decoder) && problem.isEmpty())
                problem = "cannot decode " + path + " near sample " + juce::String (decoded) + " ("
                          + timeText (decoded, fileInfo.sampleRate) + "): "
                          + FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state (decoder)];
        }
        if (problem.isNotEmpty())
        {
            error = problem;
            return false;
        }
        // dest needs at least as many channels as the file and room for count samples.
        for (int ch = 0; ch < fileInfo.channels; ++ch)
            dest.copyFrom (ch, 0, fifo, ch, start, count);
        start += count;
        available -= count;
        return true;
    }

    bool finish (juce::String& error) override
    {
        // Decodes what the caller did not read, so that the checksum covers the whole stream. The
        // frames still pass through take(), which catches audio beyond the stated length.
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
    // The C interface needs a plain function, so the object travels as the pointer given at init.
    // ABORT makes the running decoder call return false, which ends the loop in readNext().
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

    // The decoder may recover and return success after such a report, so readNext() tests problem
    // and not just the return value. An earlier message is kept.
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        if (me.problem.isEmpty())
            me.problem = me.path + " is damaged: the decoder reports \"" + FLAC__StreamDecoderErrorStatusString[status]
                         + "\" near sample " + juce::String (me.decoded) + " (" + timeText (me.decoded, me.fileInfo.sampleRate) + ")";
    }

    bool take (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        const int n = static_cast<int> (frame.header.blocksize);
        // libFLAC numbers a frame by its first sample. If 4096 samples have been taken and the
        // next frame starts at 8192, a frame was lost between them.
        if (frame.header.number.sample_number != static_cast<FLAC__uint64> (decoded))
        {
            problem = path + " is damaged: audio is missing near sample " + juce::String (decoded) + " ("
                      + timeText (decoded, fileInfo.sampleRate) + ")";
            return false;
        }
        // Checked before anything is copied: the loops below index buffer and fifo by the header's
        // channel count.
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
            // memmove, because the ranges overlap when more is unread than was read: with start at
            // 512 and 3584 unread, source and target share most samples.
            for (int ch = 0; ch < fileInfo.channels && available > 0; ++ch)
                std::memmove (fifo.getWritePointer (ch), fifo.getReadPointer (ch, start), sizeof (float) * static_cast<size_t> (available));
            start = 0;
        }
        // Grows while keeping the unread samples, and never shrinks.
        if (fifo.getNumSamples() < available + n)
            fifo.setSize (fileInfo.channels, available + n, true, false, true);

        // Maps full scale to 1.0: at 16 bits the factor is 1 / 32768, so -32768 becomes -1.0 and
        // 32767 just under 1.0. The shift is done in 64 bits because 1 << 31 does not fit an int.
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
    // The unread samples are those from start to start + available; what lies outside is stale.
    int start = 0, available = 0;
    // Samples per channel accepted so far, which is also the number the next frame must start
    // with.
    juce::int64 decoded = 0;
    // Empty while all is well; once set, it is not cleared.
    juce::String problem;
};
#endif
} // namespace

std::unique_ptr<AudioInput> openFlacInput (const juce::File& file, juce::String& error)
{
   #if VOVU_HAS_LIBFLAC
    auto flac = std::make_unique<FlacInput> (file.getFullPathName());
    if (! flac->open (file, error))
        return nullptr;
    return flac;
   #else
    error = "unsupported format: " + file.getFullPathName() + " is FLAC, which this build of vovu does not read";
    return nullptr;
   #endif
}
} // namespace vovu::tool
