#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

// The saved state a host keeps in its project: the framework's binary wrapper
// (the magic number "VC2!", the text's length as 32 bits little-endian, the
// XML text and a zero byte) around the parameter tree written as XML.
namespace vovu::savedstate
{
// The tag of the tree's root element and the type of the parameter tree.
inline constexpr const char* treeType = "OspraneVovu";

// The tree a blob restores: each entry's "id" and finite "value" only, the
// old Dry Drive switch migrated. Nothing when the blob is defective: too short,
// the wrong magic number, a length of zero or less, text that is not
// well-formed XML within the reader's limits, or another root tag.
std::optional<juce::ValueTree> read (const void* data, std::size_t sizeInBytes);

// Why a blob is no sound state, in a few words, or nothing when it is one. A
// sound state is one read() takes whose every value is a finite number and
// which sets at least one of the plug-in's parameters; the plug-in itself
// restores what it can of less, but a tool that loads a preset on a user's
// behalf refuses it.
std::optional<juce::String> defect (const void* data, std::size_t sizeInBytes);
} // namespace vovu::savedstate
