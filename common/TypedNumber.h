#pragma once

#include <juce_core/juce_core.h>

// True when `text`, white space around it aside, is a number first (optional
// sign, digits, optional decimals) followed by at most a unit made of letters,
// '%' and spaces: "500", "6.5k", "-6 dB", "40%", "1.50 s". Typed values are
// checked with this before a parameter's own text reading sees them.
inline bool looksLikeNumberWithUnit (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (p.isDigit())
    {
        ++p;
        ++digits;
    }
    if (*p == '.')
    {
        ++p;
        while (p.isDigit())
        {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    for (; ! p.isEmpty(); ++p)
        if (! (p.isLetter() || p.isWhitespace() || *p == '%'))
            return false;
    return true;
}
