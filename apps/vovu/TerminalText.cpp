/*
 * Makes text printable in aligned terminal columns. paddedShown first escapes the text through
 * shownText, then lets displayWidth measure the result and adds the missing spaces. That order
 * matters: an escape takes four columns, while displayWidth would count the raw control character
 * as one. Both walk the string by code point, but only the measuring uses the range tables.
 */
#include "TerminalText.h"

#include <iterator>

namespace vovu::tool
{
namespace
{
struct Range
{
    // Both ends belong to the range.
    juce::juce_wchar first, last;
};

// Characters that take no column of their own.
constexpr Range zeroWidth[] = {
    { 0x0300, 0x036f }, { 0x0483, 0x0489 }, { 0x0591, 0x05bd }, { 0x0610, 0x061a }, { 0x064b, 0x065f },
    { 0x0e31, 0x0e31 }, { 0x0e34, 0x0e3a }, { 0x1ab0, 0x1aff }, { 0x1dc0, 0x1dff }, { 0x200b, 0x200f },
    { 0x2028, 0x202e }, { 0x2060, 0x2064 }, { 0x20d0, 0x20ff }, { 0xfe00, 0xfe0f }, { 0xfe20, 0xfe2f },
    { 0xfeff, 0xfeff },
};

// East Asian wide and full-width characters, and the emoji blocks.
constexpr Range doubleWidth[] = {
    { 0x1100, 0x115f }, { 0x2e80, 0x303e }, { 0x3041, 0x33ff }, { 0x3400, 0x4dbf }, { 0x4e00, 0x9fff },
    { 0xa000, 0xa4cf }, { 0xac00, 0xd7a3 }, { 0xf900, 0xfaff }, { 0xfe30, 0xfe4f }, { 0xff00, 0xff60 },
    { 0xffe0, 0xffe6 }, { 0x1f300, 0x1f64f }, { 0x1f900, 0x1f9ff }, { 0x20000, 0x2fffd }, { 0x30000, 0x3fffd },
};

template <size_t n>
bool within (juce::juce_wchar c, const Range (&ranges)[n])
{
    for (const auto& r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

bool isControl (juce::juce_wchar c)
{
    // C1 ends at 0x9f, so the no-break space at 0xa0 passes unescaped.
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}
} // namespace

juce::String shownText (const juce::String& text)
{
    juce::String shown;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // The padding keeps two digits for small codes: a newline becomes \x0a, not \xa.
        if (isControl (c))
            shown << "\\x" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
        else
            shown << juce::String::charToString (c);
    }
    return shown;
}

int displayWidth (const juce::String& text)
{
    int width = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Zero width is looked up first, so it would win for a character listed in both tables.
        width += within (c, zeroWidth) ? 0 : (within (c, doubleWidth) ? 2 : 1);
    }
    return width;
}

juce::String paddedShown (const juce::String& text, int width)
{
    const auto shown = shownText (text);
    // One wide character padded to 5 gets 3 spaces; text already wider than the column gets none.
    return shown + juce::String::repeatedString (" ", juce::jmax (0, width - displayWidth (shown)));
}
} // namespace vovu::tool
