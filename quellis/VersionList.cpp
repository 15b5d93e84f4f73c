#include "VersionList.h"

namespace quellis
{

namespace
{
    const char* const downloadKey = "download";
    const char* const secureScheme = "https://";

    bool isAsciiDigit (juce::juce_wchar c)  { return c >= '0' && c <= '9'; }

    /** A version entry may be JSON text or a whole number; nothing else. */
    std::optional<juce::String> versionText (const juce::var& value)
    {
        if (value.isVoid() || value.isUndefined())
            return juce::String();

        if (value.isString() || value.isInt() || value.isInt64())
            return value.toString();

        return std::nullopt;
    }

    std::optional<juce::String> addressText (const juce::var& value)
    {
        if (value.isVoid() || value.isUndefined())
            return juce::String();

        if (value.isString())
            return value.toString();

        return std::nullopt;
    }
}


namespace
{
    // Walks JSON text byte by byte and says, for each byte, whether it lies
    // inside a string literal (quotes and escapes included). The characters
    // that matter are all ASCII, and no byte of a multi-byte UTF-8 sequence
    // is, so the bytes can be scanned directly.
    struct JsonStringTracker
    {
        bool inString = false;
        bool escaped = false;

        /** True when c belongs to a string literal, its quotes included. */
        bool consume (char c)
        {
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;

                return true;
            }

            inString = (c == '"');
            return inString;
        }
    };
}

bool isNestedDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;
    JsonStringTracker strings;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (strings.consume (c))
            continue;

        if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

bool hasNumberLongerThan (const juce::String& text, int maxDigits)
{
    int digits = 0;
    JsonStringTracker strings;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (c >= '0' && c <= '9' && ! strings.inString)
        {
            if (++digits > maxDigits)
                return true;

            continue;
        }

        digits = 0;

        if (strings.consume (c))
            continue;

        // The framework's reader takes whatever follows a minus sign (after
        // white space) as the first digit of a number.
        if (c == '-')
        {
            auto* next = p + 1;

            while (*next == ' ' || *next == '\t' || *next == '\r' || *next == '\n')
                ++next;

            if (*next < '0' || *next > '9')
                return true;
        }
    }

    return false;
}

bool isValidVersion (const juce::String& text)
{
    if (text.isEmpty() || text.length() > VersionListLimits::maxVersionLength)
        return false;

    int digitsInComponent = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (isAsciiDigit (c))
        {
            if (++digitsInComponent > VersionListLimits::maxVersionComponentDigits)
                return false;
        }
        else if (c == '.' && digitsInComponent > 0)
        {
            digitsInComponent = 0;
        }
        else
        {
            return false;
        }
    }

    return digitsInComponent > 0;
}

bool isValidDownloadUrl (const juce::String& text)
{
    if (text.length() > VersionListLimits::maxDownloadUrlLength || ! text.startsWithIgnoreCase (secureScheme))
        return false;

    // Quotes could end the address early where it is handed on as text.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p >= 0x7f || *p == '"' || *p == '\'' || *p == '`')
            return false;

    // The host: everything up to the path, query or fragment. It must not be
    // empty, and must not hide another host behind user information.
    const auto authority = text.substring ((int) std::strlen (secureScheme)).upToFirstOccurrenceOf ("/", false, false)
                                                                           .upToFirstOccurrenceOf ("?", false, false)
                                                                           .upToFirstOccurrenceOf ("#", false, false);
    return authority.isNotEmpty() && ! authority.containsChar ('@');
}

std::optional<VersionList> parseVersionList (const juce::String& text, const juce::String& productKey)
{
    if (text.getNumBytesAsUTF8() > (size_t) VersionListLimits::maxBytes
        || isNestedDeeperThan (text, VersionListLimits::maxNestingDepth)
        || hasNumberLongerThan (text, VersionListLimits::maxNumberDigits))
        return std::nullopt;

    const auto parsed = juce::JSON::parse (text);

    // The framework's var also reports arrays as objects.
    if (! parsed.isObject() || parsed.isArray())
        return std::nullopt;

    const auto version  = versionText (parsed.getProperty (juce::Identifier (productKey), {}));
    const auto download = addressText (parsed.getProperty (downloadKey, {}));

    if (! version.has_value() || ! download.has_value())
        return std::nullopt;

    if ((version->isNotEmpty() && ! isValidVersion (*version))
        || (download->isNotEmpty() && ! isValidDownloadUrl (*download)))
        return std::nullopt;

    return VersionList { *version, *download };
}

} // namespace quellis
