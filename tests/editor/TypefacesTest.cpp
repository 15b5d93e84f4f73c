// The embedded faces and the text helpers: weights and names of the faces,
// the typeface cache, font sizes and tracking, and where tracked text lands.

#include "EditorTestSupport.h"
#include "TextWidthTable.h"

#include "editor/Typefaces.h"

#include <ReadexProFonts.h>

#include <gtest/gtest.h>

#include "common/GlyphWidth.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
// The parts of a TrueType file this test reads: its name records (Windows
// platform, UTF-16) and the OS/2 weight class.
struct FaceRecord
{
    // Keyed by name ID. When several Windows records share an ID, for instance in different
    // languages, the last one read stays.
    std::map<int, juce::String> names;
    // -1 here and in unitsPerEm means the table was not found, so a missing table fails the
    // comparison instead of passing as zero.
    int weightClass = -1;
    int unitsPerEm = -1;
    // May hold fewer entries than the face has glyphs: TrueType lets the last advance stand for
    // the remaining glyphs, so an index has to be clamped to the end.
    std::vector<int> advances; // per glyph, in font units
    // A character outside the map's segments has no entry, while one inside a segment but without
    // a glyph is stored as 0.
    std::map<int, int> glyphOfCharacter; // basic multilingual plane
};

// TrueType numbers are big-endian whatever the host. The result is 0 to 65535; a signed field
// needs a cast to int16 by the caller.
int read16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
// The high half is widened to unsigned before the shift, because shifting a value of 0x8000 or
// more as an int would reach the sign bit.
juce::uint32 read32 (const juce::uint8* p) { return ((juce::uint32) read16 (p) << 16) | (juce::uint32) read16 (p + 2); }

// The Windows Unicode subtable (format 4) of a character map.
void readCharacterMap (const juce::uint8* cmap, const juce::uint8* end, FaceRecord& face)
{
    for (int i = 0; i < read16 (cmap + 2); ++i)
    {
        // Four header bytes come before the 8-byte records, each holding platform, encoding and a
        // 32-bit offset counted from the start of the cmap table.
        const auto* record = cmap + 4 + 8 * i;
        const auto* sub = cmap + read32 (record + 4);
        // The bounds test stands before the format is read, so a subtable starting too near the
        // end of the data is passed over, not read. Platform 3 with encoding 1 is Windows Unicode
        // for the basic plane.
        if (read16 (record) != 3 || read16 (record + 2) != 1 || sub + 14 > end || read16 (sub) != 4)
            continue;

        // The file stores twice the segment count, which is also the byte length of each of the
        // parallel arrays.
        const auto segments = read16 (sub + 6) / 2;
        const auto* ends = sub + 14;
        // The extra 2 skips the padding word that the format places between the end codes and the
        // start codes.
        const auto* starts = ends + 2 * segments + 2;
        const auto* deltas = starts + 2 * segments;
        const auto* rangeOffsets = deltas + 2 * segments;

        // Both ends of a segment are inclusive. The format closes with a segment for 0xffff, which
        // is no character and is left out.
        for (int k = 0; k < segments; ++k)
            for (int c = read16 (starts + 2 * k); c <= read16 (ends + 2 * k) && c < 0xffff; ++c)
            {
                // The delta is signed, and sums wrap at 65536: character 72 with a delta of -29
                // gives glyph 43.
                const auto delta = (juce::int16) read16 (deltas + 2 * k);
                const auto rangeOffset = read16 (rangeOffsets + 2 * k);
                // Stays 0, the missing glyph, if the lookup address falls outside the data. A
                // non-zero range offset counts from the position of its own word, not from the
                // table start: in a segment starting at 65, character 67 lies 4 bytes past the
                // segment's first glyph entry.
                int glyph = 0;
                if (rangeOffset == 0)
                    glyph = (c + delta) & 0xffff;
                else if (const auto* at = rangeOffsets + 2 * k + rangeOffset + 2 * (c - read16 (starts + 2 * k)); at + 2 <= end)
                    glyph = read16 (at) != 0 ? (read16 (at) + delta) & 0xffff : 0;
                face.glyphOfCharacter[c] = glyph;
            }
        // The first matching subtable is enough; later records are not merged into it.
        return;
    }
}

// Walks the table directory once, picking up what the tests compare. The advances are read after
// the walk, since they need both the place of hmtx and the count from hhea, which may come in
// either order.
FaceRecord readFace (const char* data, int size)
{
    FaceRecord face;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    const auto tables = read16 (bytes + 4);
    int hmtxOffset = 0, metricsCount = 0;

    for (int i = 0; i < tables; ++i)
    {
        // The file header takes 12 bytes and each directory entry 16: tag, checksum, offset and
        // length.
        const auto* entry = bytes + 12 + 16 * i;
        const auto tag = juce::String (reinterpret_cast<const char*> (entry), 4);
        const auto offset = (int) read32 (entry + 8);
        // Skips a table that would start outside the data. An offset too large for an int turns
        // negative in the cast and is caught by the first half of the test.
        if (offset <= 0 || offset >= size)
            continue;

        const auto* table = bytes + offset;
        if (tag == "cmap")
            readCharacterMap (table, bytes + size, face);
        else if (tag == "hmtx")
            hmtxOffset = offset;
        else if (tag == "hhea")
            metricsCount = read16 (table + 34);
        else if (tag == "OS/2")
            face.weightClass = read16 (table + 4);
        else if (tag == "head")
            face.unitsPerEm = read16 (table + 18);
        else if (tag == "name")
        {
            const auto count = read16 (table + 2);
            // Name texts lie in a shared storage area; each record's own offset counts from here,
            // not from the table start.
            const auto* strings = table + read16 (table + 4);
            for (int r = 0; r < count; ++r)
            {
                const auto* record = table + 6 + 12 * r;
                // Records of other platforms may use one-byte encodings, which the two-byte
                // decoding below would garble.
                if (read16 (record) != 3)
                    continue;
                juce::String text;
                const auto length = read16 (record + 8);
                const auto* s = strings + read16 (record + 10);
                // The length is in bytes, two for each UTF-16 unit; a stray odd byte at the end is
                // ignored.
                for (int c = 0; c + 1 < length; c += 2)
                    text += juce::String::charToString ((juce::juce_wchar) read16 (s + c));
                face.names[read16 (record + 6)] = text;
            }
        }
    }
    // Each entry is 4 bytes, the advance followed by the left side bearing, which is not needed
    // here.
    for (int g = 0; g < metricsCount && hmtxOffset + 4 * g + 2 <= size; ++g)
        face.advances.push_back (read16 (bytes + hmtxOffset + 4 * g));

    return face;
}

// Bounds of the pixels whose alpha exceeds the threshold.
juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 40)
{
    // The bounds start inside out, so the first inked pixel sets all four. If `right` is still -1
    // at the end, no pixel passed the threshold and the result is an empty rectangle.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
            {
                left = std::min (left, x); right = std::max (right, x);
                top = std::min (top, y); bottom = std::max (bottom, y);
            }
    // The 1 is added because the rectangle's right and bottom edges are exclusive: ink in columns
    // 10 to 12 gives 10 to 13, a width of 3.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The horizontal centre of the ink, weighted by alpha (sub-pixel).
float inkCentreX (const juce::Image& image)
{
    double sum = 0, weight = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto a = image.getPixelAt (x, y).getAlpha();
            // Half a pixel is added to weigh each column at its middle: equal ink in columns 10
            // and 11 gives 11.0. An image without ink returns -1, which no real centre can be.
            sum += (x + 0.5) * a;
            weight += a;
        }
    return weight > 0 ? (float) (sum / weight) : -1.0f;
}

juce::Image drawn (const juce::String& text, const juce::Font& font, float x, float baseline, juce::Justification j)
{
    // A cleared software image gives pixels that can be read back without the platform's own
    // renderer. With white text on it, alpha alone tells how much of a pixel is covered.
    juce::Image image (juce::Image::ARGB, 400, 120, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    drawTrackedText (g, text, font, x, baseline, j);
    return image;
}
} // namespace

TEST (EmbeddedFaces, AreReadexPro1205InTheFourWeights)
{
    struct Expected { const char* resource; int index; int weight; const char* style; };
    const Expected expected[] = { { "ReadexProExtraLight_ttf", 0, 250, "ExtraLight" },
                                  { "ReadexProLight_ttf", 1, 300, "Light" },
                                  { "ReadexProRegular_ttf", 2, 400, "Regular" },
                                  { "ReadexProMedium_ttf", 3, 500, "Medium" } };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.resource);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (e.resource, size);
        ASSERT_NE (data, nullptr);
        // Turns away an empty or stub resource before its bytes are parsed.
        ASSERT_GT (size, 50000);

        const auto face = readFace (data, size);
        EXPECT_EQ (face.weightClass, e.weight);
        EXPECT_EQ (face.unitsPerEm, 1000);
        // IDs 16 and 17 hold the typographic family and style. Fonts may leave them out when IDs 1
        // and 2 already say the same, hence the fallback. If both are absent, at() throws and the
        // test fails.
        EXPECT_EQ (face.names.count (16) ? face.names.at (16) : face.names.at (1), "Readex Pro");
        EXPECT_EQ (face.names.count (17) ? face.names.at (17) : face.names.at (2), e.style);
        EXPECT_EQ (face.names.at (5), "Version 1.205");

        // The typeface made from the bytes is that face.
        const auto typeface = typefaceFor (e.index);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith ("Readex Pro")) << typeface->getName();
        EXPECT_GT (juce::Font (typeface).getStringWidthFloat ("Hamburg"), 0.0f);
    }
}

TEST (EmbeddedFaces, HeavierWeightsDrawMoreInk)
{
    // The same text in the four faces: the ink grows with the weight.
    double previous = 0;
    for (int index = 0; index < 4; ++index)
    {
        const auto image = drawn ("HAMBURG", makeFont (40.0f, index, 0.0f), 10.0f, 60.0f, juce::Justification::left);
        double ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getAlpha();
        // Each face needs 5 % more ink than the one before, so two indices that gave the same face
        // would fail. The first is compared with 0 and merely has to draw something.
        EXPECT_GT (ink, previous * 1.05) << "face " << index;
        previous = ink;
    }
}

TEST (TypefaceCache, IndicesOutsideTheFourGiveMediumAndNothingIsMadeTwice)
{
    // The pointers themselves are compared, so equality means the very same typeface object and
    // not just an equal-looking one.
    const auto medium = typefaceFor (3);
    EXPECT_EQ (typefaceFor (7), medium);
    EXPECT_EQ (typefaceFor (-1), medium);
    EXPECT_EQ (typefaceFor (0), typefaceFor (0));
    EXPECT_NE (typefaceFor (0), typefaceFor (1));
    EXPECT_NE (typefaceFor (1), typefaceFor (2));
    EXPECT_NE (typefaceFor (2), medium);
}

TEST (MakeFont, HeightAndLetterSpace)
{
    struct Case { float height; int index; float tracking; };
    const Case cases[] = { { 9.5f, 2, 0.28f }, { 11.0f, 2, 0.0f }, { 34.0f, 0, 0.42f }, { 9.69f, 3, 0.126f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto font = makeFont (c.height, c.index, c.tracking);
        EXPECT_NEAR (font.getHeight(), c.height, 1.0e-3f);
        // JUCE keeps letter space as a fraction of the font height: 0.28 at height 9.5 is 2.66
        // pixels after each letter.
        EXPECT_NEAR (font.getExtraKerningFactor() * font.getHeight(), c.tracking * c.height, 1.0e-4f);
        EXPECT_EQ (font.getTypefacePtr(), typefaceFor (c.index));
    }

    EXPECT_NEAR (makeFont (9.5f, 2, 0.28f).getExtraKerningFactor(), 0.28f, 1.0e-5f);
    EXPECT_EQ (makeFont (11.0f, 2, 0.0f).getExtraKerningFactor(), 0.0f);
}

TEST (MakeFont, EmIsEightTenthsOfTheHeight)
{
    // The font's ascender plus descender (1250 of its 1000 units per em) span
    // the height, so text of height h advances by the font's own advance
    // widths scaled to an em of 0.8 h.
    const auto data = std::make_pair (BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize);
    const auto face = readFace (data.first, data.second);
    ASSERT_FALSE (face.advances.empty());

    for (const auto height : { 8.0f, 17.0f, 100.0f })
    {
        const auto font = makeFont (height, 2, 0.0f);
        int units = 0;
        for (auto c : juce::String ("Hamburgefonstiv"))
        {
            const auto glyph = face.glyphOfCharacter.at ((int) c);
            // Glyph 0 is the missing-glyph box; its advance would spoil the sum without any other
            // sign.
            ASSERT_GT (glyph, 0);
            // Glyphs past the end of the list use its last advance, as the format prescribes.
            units += face.advances[(size_t) juce::jmin (glyph, (int) face.advances.size() - 1)];
        }

        // At height 100 the em is 80 pixels, so a sum of 8406 units comes to 672.48. The tolerance
        // grows with the height: 0.2 pixels at 100, 0.016 at 8.
        EXPECT_NEAR (font.getStringWidthFloat ("Hamburgefonstiv"), (float) units / 1000.0f * 0.8f * height, 0.002f * height);
    }
}

TEST (MakeFont, SampleWidthsMatchTheSharedTable)
{
    for (const auto& s : textwidths::samples)
    {
        SCOPED_TRACE (s.text);
        const auto font = makeFont (s.height, s.typefaceIndex, s.tracking);
        // The width is taken both by the shared glyph helper and by JUCE's own measurement, so a
        // drift between the two shows up as well as a drift from the table.
        EXPECT_NEAR (glyphStringWidth (font, s.text), s.width, textwidths::tolerancePx);
        EXPECT_NEAR (font.getStringWidthFloat (s.text), s.width, textwidths::tolerancePx);
    }
}

TEST (TrackedText, IsPlacedByItsInkWhateverTheTracking)
{
    struct Case { const char* text; juce::Justification justification; };
    const Case cases[] = { { "I", juce::Justification::horizontallyCentred },
                           { "MODE", juce::Justification::horizontallyCentred },
                           { "MODE", juce::Justification::right },
                           { "MODE", juce::Justification::left } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " " + juce::String (c.justification.getFlags()));
        // Both images use the same anchor, so the untracked one serves as the reference and no
        // absolute glyph positions need to be known.
        const auto plain = drawn (c.text, makeFont (40.0f, 3, 0.0f), 200.0f, 80.0f, c.justification);
        const auto tracked = drawn (c.text, makeFont (40.0f, 3, 0.2f), 200.0f, 80.0f, c.justification);
        const auto plainInk = inkBounds (plain), trackedInk = inkBounds (tracked);
        ASSERT_FALSE (plainInk.isEmpty());

        if (juce::String (c.text).length() == 1)
        {
            // At 0.2 x 40 the space after the letter is 8 pixels; centring with it included would
            // push the ink 4 pixels to the left.
            EXPECT_NEAR (inkCentreX (tracked), inkCentreX (plain), 0.25f); // the trailing space is not counted
        }
        else if (c.justification == juce::Justification::right)
        {
            // If the space after the last letter were counted, the tracked ink would end 8 pixels
            // short of the plain one, far beyond the 1 pixel allowed.
            EXPECT_NEAR (trackedInk.getRight(), plainInk.getRight(), 1);
        }
        else if (c.justification == juce::Justification::left)
        {
            EXPECT_NEAR (trackedInk.getX(), plainInk.getX(), 1);
        }
        else
        {
            EXPECT_NEAR (trackedInk.toFloat().getCentreX(), plainInk.toFloat().getCentreX(), 1.0f);
        }

        // Tracking spreads the letters: 3 gaps of 0.2 x 40 pixels.
        if (juce::String (c.text).length() == 4)
        {
            EXPECT_NEAR (trackedInk.getWidth() - plainInk.getWidth(), 24, 1);
        }

        // The baseline: capitals stand on it.
        EXPECT_NEAR (plainInk.getBottom(), 80, 1);
    }
}

TEST (TrackedText, EmptyTextDrawsNothing)
{
    const auto image = drawn ({}, makeFont (20.0f, 2, 0.3f), 100.0f, 50.0f, juce::Justification::horizontallyCentred);
    // A threshold of 0 counts even the faintest pixel, where the default of 40 would overlook a
    // light trace.
    EXPECT_TRUE (inkBounds (image, 0).isEmpty());
}

TEST (TrackedText, VerticalFlagsAreIgnored)
{
    const auto font = makeFont (30.0f, 2, 0.1f);
    const auto plain = drawn ("TONE", font, 200.0f, 60.0f, juce::Justification::horizontallyCentred);
    // `centred` adds vertical centring to the plain flag, and `centredBottom` adds bottom
    // alignment. The y argument is a baseline in each case, so the ink must match to the pixel.
    const auto withVertical = drawn ("TONE", font, 200.0f, 60.0f, juce::Justification::centred);
    const auto bottom = drawn ("TONE", font, 200.0f, 60.0f, juce::Justification::centredBottom);
    EXPECT_EQ (inkBounds (plain), inkBounds (withVertical));
    EXPECT_EQ (inkBounds (plain), inkBounds (bottom));
}
