#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quellis
{

/** What a published version list says about one product. */
struct VersionList
{
    juce::String version;   ///< empty when the list does not name the product
    juce::String download;  ///< empty when the list has no "download" entry
};

/** Limits on text that comes from the version-list server or the settings file. */
struct VersionListLimits
{
    static constexpr int maxBytes = 65536;             ///< a list, as UTF-8
    static constexpr int maxNestingDepth = 32;         ///< arrays and objects inside each other
    static constexpr int maxNumberDigits = 9;          ///< digits in a row in a number (or its exponent), outside strings
    static constexpr int maxVersionLength = 32;        ///< characters of a version text
    static constexpr int maxVersionComponentDigits = 9;
    static constexpr int maxDownloadUrlLength = 2048;  ///< characters of a download address
};

/** Reads a version list: a JSON object of at most VersionListLimits::maxBytes,
    nested no deeper than maxNestingDepth, with no number of more than
    maxNumberDigits digits in a row, whose product entry (when present)
    is a valid version and whose "download" entry (when present) is a valid
    download address. Anything else gives std::nullopt: the whole list is
    ignored. */
std::optional<VersionList> parseVersionList (const juce::String& text, const juce::String& productKey);

/** True when arrays and objects in the JSON text nest deeper than maxDepth.
    Brackets inside strings do not count. Runs in one pass without recursion,
    so it is safe on any input. */
bool isNestedDeeperThan (const juce::String& text, int maxDepth);

/** True when a number in the JSON text (outside strings) has a run of more
    than maxDigits digits, or a minus sign is not followed by a digit. The
    framework's JSON reader accumulates whole numbers and exponents in
    fixed-size integers without an overflow check, and reads whatever follows
    a minus sign as a digit, so such text is refused before it. */
bool hasNumberLongerThan (const juce::String& text, int maxDigits);

/** One to nine decimal digits, optionally followed by more such groups, each
    after a single dot; at most maxVersionLength characters, nothing else. */
bool isValidVersion (const juce::String& text);

/** An https address with a host, of printable ASCII without spaces or
    quotes, at most maxDownloadUrlLength characters: the only kind of address
    the badge hands to the browser. */
bool isValidDownloadUrl (const juce::String& text);

} // namespace quellis
