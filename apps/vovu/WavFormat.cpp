/*
 * Walks the chunks of a RIFF or RF64 file to learn its encoding and where its samples lie, and
 * streams 64-bit float samples as float blocks. The header from readWavHeader is what
 * openFloat64Wav needs: it compares the announced length with the file's real one and only then
 * builds the reader. The opener looks at neither formatTag nor bitsPerSample, so its caller must
 * have established that the samples are 64-bit floats.
 */
#include "WavFormat.h"

#include <cstring>
#include <vector>

namespace vovu::tool
{
namespace
{
constexpr int pcmTag = 1, floatTag = 3, extensibleTag = 0xfffe;
constexpr int bytesPerDouble = 8;

// Compares exactly four bytes, so id needs no terminator.
bool isChunk (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

class Float64WavInput : public AudioInput
{
public:
    Float64WavInput (std::unique_ptr<juce::FileInputStream> s, const WavHeader& h, const juce::String& p)
        : stream (std::move (s)), header (h), path (p)
    {
        fileInfo.formatName = "WAV file";
        fileInfo.sampleRate = header.sampleRate;
        fileInfo.bitsPerSample = 64;
        fileInfo.isFloat = true;
        fileInfo.channels = header.channels;
        // Whole frames only: 40 data bytes in stereo, at 16 bytes a frame, give 2. The channel
        // count must not be 0 here, which openFloat64Wav ensures.
        fileInfo.length = header.dataBytes / (bytesPerDouble * header.channels);
    }

    // Reads the next count frames into the start of dest, which must have room for them in each
    // channel. The request is not compared with fileInfo.length, so the caller has to stop there.
    // A failed read leaves position where it was.
    bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String& error) override
    {
        const auto frameBytes = static_cast<size_t> (bytesPerDouble * fileInfo.channels);
        // The buffer is a member so that blocks of the same size reuse its memory.
        raw.resize (frameBytes * static_cast<size_t> (count));
        const auto wanted = static_cast<int> (raw.size());
        if (! stream->setPosition (header.dataStart + position * static_cast<juce::int64> (frameBytes))
            || stream->read (raw.data(), wanted) != wanted)
        {
            // openFloat64Wav checked the length once, but a read can still come up short later, so
            // the message measures the file again.
            const auto present = juce::jmax<juce::int64> (0, (stream->getTotalLength() - header.dataStart) / static_cast<juce::int64> (frameBytes));
            error = path + " is cut short: its header promises " + juce::String (fileInfo.length) + " samples ("
                    + timeText (fileInfo.length, fileInfo.sampleRate) + ") but the audio stops at sample " + juce::String (present)
                    + " (" + timeText (present, fileInfo.sampleRate) + ")";
            return false;
        }
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < fileInfo.channels; ++ch)
            {
                double value = 0.0;
                // Samples are interleaved by channel: in stereo, frame 3 of channel 1 starts at
                // byte (3 * 2 + 1) * 8 = 56 of the block.
                const auto* bytes = raw.data() + (static_cast<size_t> (i) * static_cast<size_t> (fileInfo.channels) + static_cast<size_t> (ch)) * bytesPerDouble;
                juce::uint64 word = 0;
                // WAV stores the lowest byte first. Shifting in from the last byte down gives the
                // right value whatever the host's byte order.
                for (int b = bytesPerDouble - 1; b >= 0; --b)
                    word = (word << 8) | bytes[b];
                // Copying the bits reinterprets them as a double without breaking the aliasing
                // rules.
                std::memcpy (&value, &word, sizeof (value));
                dest.setSample (ch, i, static_cast<float> (value));
            }
        position += count;
        return true;
    }

private:
    std::unique_ptr<juce::FileInputStream> stream;
    WavHeader header;
    juce::String path;
    juce::int64 position = 0;
    std::vector<unsigned char> raw;
};
} // namespace

std::optional<WavHeader> readWavHeader (const juce::File& file)
{
    juce::FileInputStream in (file);
    char riff[12] {};
    // Bytes 4 to 7 hold the RIFF size, which is not used; the walk relies on the chunk sizes
    // instead.
    if (! in.openedOk() || in.read (riff, 12) != 12 || ! (isChunk (riff, "RIFF") || isChunk (riff, "RF64")) || ! isChunk (riff + 8, "WAVE"))
        return std::nullopt;

    const bool rf64 = isChunk (riff, "RF64");
    WavHeader header;
    bool haveFormat = false;
    // Stays -1 until a ds64 chunk supplies a size.
    juce::int64 rf64DataBytes = -1;
    // A file has a handful of chunks before its data; a bound keeps a damaged one from being walked for long.
    for (int chunks = 0; chunks < 64 && ! in.isExhausted(); ++chunks)
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            break;
        // Going through uint32 keeps sizes from 2 GiB up positive: 0xC0000000 would otherwise
        // become a negative int and move the walk backwards.
        const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (in.readInt()));
        const auto start = in.getPosition();

        if (isChunk (id, "ds64") && size >= 24)
        {
            in.readInt64();                  // the RIFF size
            rf64DataBytes = in.readInt64();  // the data size
        }
        else if (isChunk (id, "fmt ") && size >= 16)
        {
            // The fields are read in file order, so the reads whose results are dropped still have
            // to be there to reach the next field.
            header.formatTag = static_cast<juce::uint16> (in.readShort());
            header.channels = static_cast<juce::uint16> (in.readShort());
            header.sampleRate = static_cast<double> (static_cast<juce::uint32> (in.readInt()));
            in.readInt();    // bytes per second
            in.readShort();  // block alignment
            header.bitsPerSample = static_cast<juce::uint16> (in.readShort());
            if (header.formatTag == extensibleTag && size >= 40)
            {
                in.readShort();  // extension size
                in.readShort();  // valid bits
                in.readInt();    // channel mask
                header.formatTag = static_cast<juce::uint16> (in.readShort()); // the sub-format's first two bytes are its tag
            }
            haveFormat = true;
        }
        else if (isChunk (id, "data"))
        {
            // Without a format the data cannot be interpreted, so fmt has to come before data.
            if (! haveFormat)
                return std::nullopt;
            header.dataStart = start;
            // An RF64 file writes 0xffffffff as a marker in the 32-bit field and keeps the true
            // size in ds64. In a plain RIFF file the same value is taken literally.
            header.dataBytes = rf64 && (size == 0xffffffff) && rf64DataBytes >= 0 ? rf64DataBytes : size;
            return header;
        }
        // Seeks from the chunk's start, so it does not matter how much of it was read. Chunks are
        // padded to even length: 17 bytes starting at 20 put the next chunk at 38.
        if (! in.setPosition (start + size + (size & 1)))
            break;
    }
    return std::nullopt;
}

juce::String wavEncodingName (int formatTag)
{
    switch (formatTag)
    {
        case pcmTag:   return "PCM";
        case 2:        return "Microsoft ADPCM";
        case floatTag: return "IEEE float";
        case 6:        return "A-law";
        case 7:        return "u-law";
        case 0x11:     return "IMA ADPCM";
        case 0x31:     return "GSM 6.10";
        case 0x50:     return "MPEG audio";
        case 0x55:     return "MP3";
        default:       return "the encoding with format tag 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4);
    }
}

std::unique_ptr<AudioInput> openFloat64Wav (const juce::File& file, const WavHeader& header, juce::String& error)
{
    const auto path = file.getFullPathName();
    auto stream = std::make_unique<juce::FileInputStream> (file);
    // The channel count is checked before it becomes part of a divisor below.
    if (! stream->openedOk() || header.channels <= 0)
    {
        error = "cannot read the input " + path;
        return nullptr;
    }
    const auto frameBytes = static_cast<juce::int64> (bytesPerDouble * header.channels);
    const auto announced = header.dataBytes / frameBytes;
    // Frames the file has room for after dataStart: with dataStart 44, stereo and a file of 1644
    // bytes, 1600 / 16 = 100. A header announcing 3200 data bytes promises 200 and is refused.
    const auto present = juce::jmax<juce::int64> (0, (stream->getTotalLength() - header.dataStart) / frameBytes);
    if (present < announced)
    {
        error = path + " is cut short or damaged: its header promises " + juce::String (announced) + " samples ("
                + timeText (announced, header.sampleRate) + ") but the audio stops at sample " + juce::String (present)
                + " (" + timeText (present, header.sampleRate) + ")";
        return nullptr;
    }
    return std::make_unique<Float64WavInput> (std::move (stream), header, path);
}
} // namespace vovu::tool
