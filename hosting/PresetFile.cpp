/*
 * Converts between the bytes of a VST3 preset file and a PresetFile, and between the XML of its
 * Info chunk and a PresetInfo. In the file a fixed header points to a chunk list, whose entries
 * point back to the data between the two. parse checks each offset and count before it reads
 * through it, and read adds the file checks and hands over to parse. write lays the parts out in
 * the same form, with the list last.
 */
#include "PresetFile.h"

#include "common/UntrustedXml.h"

#include <cctype>
#include <cstring>

namespace vovu::hosting::vst3preset
{
namespace
{
constexpr size_t idBytes = 4;
// The header is a 4-byte tag, a 4-byte version, the class ID at 8 and the list offset at 8 + 32 =
// 40, which ends at byte 48.
constexpr size_t classIdOffset = 8, classIdBytes = 32, listOffsetField = 40;
constexpr size_t listHeaderBytes = 8;
// The meta information is a handful of attributes, a few hundred bytes.
constexpr vovu::untrustedxml::Limits infoLimits {
    64 * 1024,   // bytes of text
    4,           // levels: MetaInfo, its Attr entries and a little more
    256,         // elements
    16,          // attributes on one element
};

// The four bytes have no terminator, so the length is given. They must be ASCII, which is why
// parse calls isFourCharacterId first.
juce::String fourCharacters (const char* p)
{
    return juce::String (juce::CharPointer_ASCII (p), idBytes);
}

bool isFourCharacterId (const char* p)
{
    for (size_t i = 0; i < idBytes; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}
} // namespace

// The pointer leads into the chunks array, so it is valid only until that array changes.
const Chunk* PresetFile::find (const juce::String& id) const
{
    for (const auto& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

// Use result only when this returns true: it is emptied at the start, but a refusal in the chunk
// loop can leave the chunks copied before it.
bool parse (const void* bytes, size_t size, PresetFile& result, juce::String& error)
{
    const auto* data = static_cast<const char*> (bytes);
    result = {};

    if (size > maxFileBytes)
    {
        error = "it is larger than any preset (" + juce::String (maxFileBytes / 1024) + " KiB at most)";
        return false;
    }
    // The size test comes first so that memcmp never reads past a shorter input.
    if (size < 4 || std::memcmp (data, "VST3", 4) != 0)
    {
        error = "it is not a VST3 preset file (no \"VST3\" header)";
        return false;
    }
    if (size < headerBytes)
    {
        error = "it is truncated (the header is incomplete)";
        return false;
    }
    const auto version = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (data + 4));
    // Only lower versions are refused; higher ones are read by the same layout. The value is
    // signed, so four 0xff bytes count as -1 and are refused.
    if (version < formatVersion)
    {
        error = "its format version " + juce::String (version) + " is unknown";
        return false;
    }
    for (size_t i = 0; i < classIdBytes; ++i)
        if (std::isxdigit (static_cast<unsigned char> (data[classIdOffset + i])) == 0)
        {
            error = "its class ID is not 32 hexadecimal digits";
            return false;
        }
    const juce::String classId (juce::CharPointer_ASCII (data + classIdOffset), classIdBytes);

    const auto listOffset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (data + listOffsetField));
    // An offset with the top bit set turns negative and fails the first test. The second keeps the
    // addition in the third from overflowing. In a file of 100 bytes a list at 92 passes, since 92
    // + 8 = 100, and one at 93 fails.
    if (listOffset < static_cast<juce::int64> (headerBytes) || listOffset > static_cast<juce::int64> (size)
        || static_cast<size_t> (listOffset) + listHeaderBytes > size)
    {
        error = "it is truncated (its chunk list lies outside the file)";
        return false;
    }
    const auto* list = data + listOffset;
    if (std::memcmp (list, "List", 4) != 0)
    {
        error = "it is damaged (no chunk list where the header points)";
        return false;
    }
    const auto count = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (list + 4));
    // Limiting the count here keeps the multiplication below small and rules out a negative count
    // becoming a huge size.
    if (count < 1 || count > maxChunks)
    {
        error = "it is damaged (its chunk list names " + juce::String (count) + " chunks)";
        return false;
    }
    if (static_cast<size_t> (listOffset) + listHeaderBytes + static_cast<size_t> (count) * listEntryBytes > size)
    {
        error = "it is truncated (its chunk list is incomplete)";
        return false;
    }

    // Every chunk lies in the data area between the header and the list.
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = list + listHeaderBytes + static_cast<size_t> (i) * listEntryBytes;
        // An entry holds the name at 0, the data offset at 4 and the length at 12, with integers
        // in little-endian order.
        const auto offset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (entry + 4));
        const auto length = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (entry + 12));
        if (! isFourCharacterId (entry))
        {
            error = "it is damaged (a chunk has no readable name)";
            return false;
        }
        const auto id = fourCharacters (entry);
        // The length is compared with the space left, because offset + length could overflow. With
        // the list at 200, a chunk at 150 may hold at most 50 bytes, and one at 200 must be empty.
        if (offset < static_cast<juce::int64> (headerBytes) || offset > listOffset || length < 0 || length > listOffset - offset)
        {
            error = "it is truncated or damaged (the chunk \"" + id + "\" lies outside the file's data)";
            return false;
        }
        // find returns the first match only, so a second chunk of the same name would be
        // unreachable.
        if (result.find (id) != nullptr)
        {
            error = "it is damaged (the chunk \"" + id + "\" appears twice)";
            return false;
        }
        // MemoryBlock copies the data, so the result does not depend on the caller's buffer.
        result.chunks.add (Chunk { id, juce::MemoryBlock (data + offset, static_cast<size_t> (length)) });
    }

    if (result.find (componentChunk) == nullptr)
    {
        error = "it holds no plug-in state (no \"Comp\" chunk)";
        result = {};
        return false;
    }
    result.classId = classId;
    return true;
}

bool read (const juce::File& file, PresetFile& result, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.exists() ? "it is not a file" : "it does not exist";
        return false;
    }
    // Checking the size before opening refuses an oversized file without reading it.
    if (file.getSize() > static_cast<juce::int64> (maxFileBytes))
    {
        error = "it is larger than any preset (" + juce::String (maxFileBytes / 1024) + " KiB at most)";
        return false;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "it cannot be read: " + in.getStatus().getErrorMessage();
        return false;
    }
    // Read at most one byte past the limit, so a file that grew since it was measured is still refused.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxFileBytes + 1));
    return parse (bytes.getData(), bytes.getSize(), result, error);
}

juce::MemoryBlock write (const PresetFile& preset)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    // Exactly 32 bytes are written whatever the string's length, so classId must have that many,
    // as one from parse does. Chunk names below likewise need four.
    out.write (preset.classId.toRawUTF8(), classIdBytes);
    const auto listOffsetAt = out.getPosition();
    // The list's place is unknown until the data is written, so zero holds its place at position
    // 40.
    out.writeInt64 (0);

    juce::Array<juce::int64> offsets;
    for (const auto& chunk : preset.chunks)
    {
        // The data follows the header without gaps: the first chunk starts at 48, and if it has
        // 100 bytes the next starts at 148.
        offsets.add (out.getPosition());
        out.write (chunk.data.getData(), chunk.data.getSize());
    }

    const auto listOffset = out.getPosition();
    out.write ("List", 4);
    out.writeInt (preset.chunks.size());
    for (int i = 0; i < preset.chunks.size(); ++i)
    {
        out.write (preset.chunks[i].id.toRawUTF8(), idBytes);
        out.writeInt64 (offsets[i]);
        out.writeInt64 (static_cast<juce::int64> (preset.chunks[i].data.getSize()));
    }
    // Going back overwrites only the eight placeholder bytes; the stream keeps its full length, so
    // the returned block still includes the list.
    out.setPosition (listOffsetAt);
    out.writeInt64 (listOffset);
    return out.getMemoryBlock();
}

juce::String infoXml (const PresetInfo& info)
{
    juce::XmlElement meta ("MetaInfo");
    auto attribute = [&meta] (const char* id, const juce::String& value, bool writeProtected)
    {
        auto* a = meta.createNewChildElement ("Attr");
        a->setAttribute ("id", id);
        // XmlElement escapes the value when it is written, so names with quotes or ampersands need
        // no treatment here.
        a->setAttribute ("value", value);
        a->setAttribute ("type", "string");
        if (writeProtected)
            a->setAttribute ("flags", "writeProtected");
    };
    attribute ("MediaType", "VstPreset", true);
    attribute ("PlugInName", info.pluginName, true);
    attribute ("PlugInCategory", info.pluginCategory, true);
    attribute ("Name", info.name, false);
    attribute ("MusicalCategory", info.category, false);
    juce::XmlElement::TextFormat format;
    // JUCE would otherwise end lines with a carriage return and a line feed.
    format.newLineChars = "\n";
    return meta.toString (format);
}

PresetInfo readInfo (const juce::MemoryBlock& xml)
{
    PresetInfo info;
    // A terminating zero, which some writers add, is not part of the text;
    // the text is read by the bounded reader for outside XML.
    auto size = xml.getSize();
    const auto* text = static_cast<const char*> (xml.getData());
    // The size test comes first, so an empty block is never indexed.
    while (size > 0 && text[size - 1] == 0)
        --size;
    const auto meta = vovu::untrustedxml::parse (text, size, infoLimits);
    // Text that cannot be read, or has another root element, gives empty fields and no error.
    if (meta == nullptr || ! meta->hasTagName ("MetaInfo"))
        return info;
    for (auto* a : meta->getChildWithTagNameIterator ("Attr"))
    {
        // Entries with other ids are skipped, and if an id is repeated the last value wins.
        const auto id = a->getStringAttribute ("id");
        const auto value = a->getStringAttribute ("value");
        if (id == "Name")
            info.name = value;
        else if (id == "MusicalCategory")
            info.category = value;
        else if (id == "PlugInName")
            info.pluginName = value;
        else if (id == "PlugInCategory")
            info.pluginCategory = value;
    }
    return info;
}
} // namespace vovu::hosting::vst3preset
