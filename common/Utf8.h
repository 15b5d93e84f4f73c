#pragma once

#include <cstddef>
#include <cstdint>

// True when the bytes are strict UTF-8 without NUL bytes. The framework's
// conversion from UTF-8 assumes valid input, so text from outside (a state
// blob, a fetched list, typed text) is checked with this first.
inline bool isValidUtf8 (const char* data, std::size_t size)
{
    // Strict: shortest form only, no surrogates, nothing above U+10FFFF. The
    // framework's own check lets overlong forms through, and its strings then
    // miscount their bytes.
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* const end = p + size;

    while (p < end)
    {
        const auto lead = *p;

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        std::uint32_t codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)       { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0)  { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0)  { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                             return false;

        if (end - p <= extra)
            return false;

        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        p += extra + 1;
    }

    return true;
}
