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

// True when text holds a number whose decimal exponent has more than three
// digits. The framework's number reader keeps the exponent in an int, which
// such a run of digits overflows; no exponent of four or more digits gives a
// value inside any range here, so text from outside is checked with this
// before the framework reads a number from it.
inline constexpr int maximumExponentDigits = 3;

inline bool hasOversizedExponent (const juce::String& text)
{
    bool afterDigit = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c == 'e' || c == 'E') && afterDigit)
        {
            auto q = p;
            if (*q == '+' || *q == '-')
                ++q;

            int digits = 0;
            while (juce::CharacterFunctions::isDigit (*q))
            {
                ++digits;
                ++q;
            }

            if (digits > maximumExponentDigits)
                return true;
        }

        afterDigit = juce::CharacterFunctions::isDigit (c) || (afterDigit && c == '.');
    }

    return false;
}
