#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// XML that comes from outside (a saved state, a preset's meta information, a
// settings file) is read with Expat, a parser built and fuzzed for hostile
// input, and never with the framework's reader, which can spin for minutes on
// malformed text and recurses once per nesting level. The document is turned
// into the framework's element tree directly, so callers keep working with
// juce::XmlElement.
//
// The reader refuses (returns nullptr) anything that is not a well-formed,
// strict UTF-8 document within the limits: too large, nested too deep, too
// many elements or attributes, a document type declaration (and with it every
// entity definition), or a byte of zero. Text consisting only of white space
// between elements is dropped, as the framework's own reader drops it.
namespace vovu::untrustedxml
{
struct Limits
{
    std::size_t maxBytes;        // the whole text, UTF-8 bytes
    int maxDepth;                // nesting levels, the root element being level 1
    int maxElements;             // elements and text runs together
    int maxAttributes;           // on one element

    // Only elements, attributes and text (and the XML declaration): no
    // processing instructions, comments or CDATA sections. For text the
    // framework's own reader reads afterwards (settings files): it spins
    // for ever on a processing instruction followed by text.
    bool plainOnly = false;
};

// The element tree of text[0, size), or nullptr when it is refused.
std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t size, const Limits& limits);

// The same check without keeping the tree: for text that is then read by
// code of the framework's that cannot be given a tree (its settings files,
// checked with plainOnly).
bool isAcceptable (const char* text, std::size_t size, const Limits& limits);

// Reads a file of at most limits.maxBytes and checks it; false when the file
// is missing, unreadable, larger than the limit or refused.
bool isAcceptableFile (const juce::File& file, const Limits& limits);
} // namespace vovu::untrustedxml
