// Any bytes read by the reader for outside XML: nothing crashes, hangs or
// reads outside the bytes; a document it takes keeps within the limits; and a
// document it takes as plain (the check the settings files pass before the
// framework's own reader reads them) the framework reads to the same
// elements, quickly.

#include "FuzzCheck.h"

#include "common/UntrustedXml.h"

#include <cstdint>

namespace
{
constexpr vovu::untrustedxml::Limits limits { 8192, 8, 256, 16 };
constexpr vovu::untrustedxml::Limits plainLimits { 8192, 8, 256, 16, true };

int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

int countOf (const juce::XmlElement& e)
{
    int count = 1;
    for (auto* child : e.getChildIterator())
        count += countOf (*child);
    return count;
}

// The same tags and attribute names, element by element (text aside: the two
// readers may split a run of text and character data differently).
bool sameElements (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i))
            return false;

    auto* x = a.getFirstChildElement();
    auto* y = b.getFirstChildElement();
    for (;;)
    {
        while (x != nullptr && x->isTextElement())
            x = x->getNextElement();
        while (y != nullptr && y->isTextElement())
            y = y->getNextElement();
        if (x == nullptr || y == nullptr)
            return x == y;
        if (! sameElements (*x, *y))
            return false;
        x = x->getNextElement();
        y = y->getNextElement();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto tree = vovu::untrustedxml::parse (text, size, limits);
    VOVU_FUZZ_CHECK ((tree != nullptr) == vovu::untrustedxml::isAcceptable (text, size, limits), "the check agrees with the reader");

    if (tree == nullptr)
        return 0;

    VOVU_FUZZ_CHECK (depthOf (*tree) <= limits.maxDepth + 1, "a taken document is no deeper than the limit");   // + its text runs
    VOVU_FUZZ_CHECK (countOf (*tree) <= limits.maxElements, "a taken document has no more elements than the limit");

    if (! vovu::untrustedxml::isAcceptable (text, size, plainLimits))
        return 0;
    const auto framework = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (size)));
    VOVU_FUZZ_CHECK (framework != nullptr, "the framework's reader takes a document the bounded reader takes");
    VOVU_FUZZ_CHECK (sameElements (*tree, *framework), "both readers give the same elements");
    return 0;
}
