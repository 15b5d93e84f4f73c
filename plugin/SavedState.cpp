#include "SavedState.h"

#include "ParameterTable.h"
#include "common/TypedNumber.h"
#include "common/UntrustedXml.h"

#include <cmath>
#include <cstring>

namespace vovu::savedstate
{
namespace
{
constexpr juce::uint32 blobMagic = 0x21324356;   // "VC2!" read little-endian
constexpr std::size_t headerBytes = 8;           // magic and length

// A state holds one entry per parameter, about 700 bytes of text. The limits
// leave room for entries a newer version may add and nothing more: a damaged
// or hostile blob is refused in a time that does not depend on its contents.
constexpr vovu::untrustedxml::Limits stateLimits {
    64 * 1024,   // bytes of text
    8,           // levels: the root, its entries and anything they may carry
    1024,        // elements
    16,          // attributes on one element
};

// The XML text inside a blob, as the framework's wrapper delimits it: the
// stored length or the bytes present, whichever is smaller, up to the first
// zero byte. Empty when the header is not the wrapper's.
std::pair<const char*, std::size_t> xmlText (const void* data, std::size_t size)
{
    if (data == nullptr || size <= headerBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return {};

    const auto stored = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (stored <= 0)
        return {};

    const auto* text = bytes + headerBytes;
    auto length = std::min (static_cast<std::size_t> (stored), size - headerBytes);
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = static_cast<std::size_t> (zero - text);

    return { text, length };
}
} // namespace

std::optional<juce::String> defect (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != blobMagic)
        return juce::String ("it is not the plug-in's saved state");
    if (static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4)) <= 0)
        return juce::String ("its length field is zero or negative");

    const auto [text, length] = xmlText (data, sizeInBytes);
    const auto xml = vovu::untrustedxml::parse (text, length, stateLimits);
    if (xml == nullptr)
        return juce::String ("its text is not well-formed XML within the size and depth of a state");
    if (! xml->hasTagName (treeType))
        return "its XML holds <" + xml->getTagName().substring (0, 40) + ">, not the plug-in's parameters";

    int known = 0;
    for (auto* entry : xml->getChildIterator())
    {
        const auto id = entry->getStringAttribute ("id");
        if (! entry->hasAttribute ("value"))
            continue;
        const auto value = entry->getStringAttribute ("value");
        if (hasOversizedExponent (value) || ! std::isfinite (value.getDoubleValue()))
            return "the value of \"" + id.substring (0, 40) + "\" is not a finite number";
        for (const auto& fact : parameterFacts)
            if (id == fact.id)
                ++known;
    }
    if (known == 0)
        return juce::String ("it sets none of the plug-in's parameters");
    return std::nullopt;
}

std::optional<juce::ValueTree> read (const void* data, std::size_t sizeInBytes)
{
    const auto [text, length] = xmlText (data, sizeInBytes);
    if (length == 0)
        return std::nullopt;

    const auto xml = vovu::untrustedxml::parse (text, length, stateLimits);
    if (xml == nullptr || ! xml->hasTagName (treeType))
        return std::nullopt;

    // Only the id and value of each entry are taken over. An entry whose value
    // is not a finite number ("nan", "inf", 1e999, or an exponent too long for
    // the framework's number reader) counts as missing: it never
    // reaches a parameter, and the rest restores.
    const auto stored = juce::ValueTree::fromXml (*xml);
    juce::ValueTree tree (stored.getType());

    for (const auto& entry : stored)
    {
        juce::ValueTree clean (entry.getType());

        if (entry.hasProperty ("id"))
            clean.setProperty ("id", entry.getProperty ("id"), nullptr);

        if (entry.hasProperty ("value"))
        {
            const auto value = entry.getProperty ("value");
            if (hasOversizedExponent (value.toString()) || ! std::isfinite (static_cast<double> (value)))
                continue;
            clean.setProperty ("value", value, nullptr);
        }

        tree.appendChild (clean, nullptr);
    }

    // Projects from before Dry Drive had its own amount stored a separate
    // on/off switch: with the switch off, the dry path was clean.
    auto legacySwitch = tree.getChildWithProperty ("id", ParamIDs::warmDry);
    if (legacySwitch.isValid())
    {
        // An entry without a value counts as off, as older versions read it.
        const auto wasOn = static_cast<float> (legacySwitch.getProperty ("value", 0.0)) >= 0.5f;

        if (! wasOn)
        {
            auto drive = tree.getChildWithProperty ("id", ParamIDs::drive);
            if (drive.isValid())
                drive.setProperty ("value", 0.0, nullptr);

            legacySwitch.setProperty ("value", 1.0, nullptr);
        }
    }

    return tree;
}
} // namespace vovu::savedstate
