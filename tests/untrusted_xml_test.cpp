// The reader for XML from outside: what it accepts, the tree it gives, and
// every kind of text it must refuse.
#include <gtest/gtest.h>

#include "common/UntrustedXml.h"
#include "tests/support/HostileInputs.h"

#include <string>

namespace
{
// In order, these allow 4096 bytes, 3 levels of nesting, 16 nodes and 4 attributes on an element.
// Each is small enough for a test to reach it, or pass it by one, with a short text.
constexpr vovu::untrustedxml::Limits small { 4096, 3, 16, 4 };

// Hands over the length with the pointer, so a zero byte inside the text reaches the reader as
// data and does not end the input early.
std::unique_ptr<juce::XmlElement> parse (const std::string& text, const vovu::untrustedxml::Limits& limits = small)
{
    return vovu::untrustedxml::parse (text.data(), text.size(), limits);
}

std::string repeated (const std::string& part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

TEST (UntrustedXml, GivesTheTreeOfAWellFormedDocument)
{
    const auto xml = parse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<Root a=\"1 &amp; 2\" b='&#x41;&lt;'>\n  <Child id=\"x\"/>\n  <Child id=\"y\">some &quot;text&quot;</Child>\n</Root>\n");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Root");
    EXPECT_EQ (xml->getStringAttribute ("a"), "1 & 2");
    EXPECT_EQ (xml->getStringAttribute ("b"), "A<");
    // White space between elements is dropped, as the framework's reader drops it.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "x");
    EXPECT_EQ (xml->getChildElement (1)->getAllSubText(), "some \"text\"");
}

TEST (UntrustedXml, ReadsUtf8WhateverTheDeclarationSays)
{
    // The bytes C3 A9 are one character in UTF-8 but would be two in ISO-8859-1. Comparing with
    // the UTF-8 reading shows that the declared encoding has no effect on the result.
    const auto xml = parse ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R v=\"\xc3\xa9\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("v"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

TEST (UntrustedXml, TakesADocumentAtEachLimit)
{
    EXPECT_NE (parse ("<a><b><c/></b></a>"), nullptr);                             // depth 3
    // The root counts as well: 1 + 15 = 16.
    EXPECT_NE (parse ("<a>" + repeated ("<b/>", 15) + "</a>"), nullptr);          // 16 elements
    EXPECT_NE (parse ("<a w=\"1\" x=\"2\" y=\"3\" z=\"4\"/>"), nullptr);            // 4 attributes
    // The tags take 3 + 4 = 7 bytes, which leaves 4089 for the text and makes 4096 in all, so a
    // document of exactly the limit is still accepted.
    const auto exactly = "<a>" + std::string (4096 - 7, 'x') + "</a>";
    EXPECT_NE (parse (exactly), nullptr);                                         // 4096 bytes
}

TEST (UntrustedXml, RefusesWhatIsNotAWellFormedDocumentWithinTheLimits)
{
    struct Case { const char* what; std::string text; };
    // The cases on limits go just past them: four levels against 3, five attributes against 4, 1 +
    // 16 = 17 elements against 16, and 4090 + 7 = 4097 bytes against 4096. Text runs share the
    // limit of the elements: 9 elements and 8 runs make 17. The texts with zero bytes give their
    // length of 10 explicitly, because a std::string built from a bare literal would stop at the
    // first zero.
    const Case cases[] = {
        { "empty", "" },
        { "only a declaration", "<?xml version=\"1.0\"?>" },
        { "not XML", "this is not xml" },
        { "unterminated", "<a><b/>" },
        { "mismatched tags", "<a></b>" },
        { "a repeated attribute", "<a v=\"1\" v=\"2\"/>" },
        { "junk after the root", "<a/><b/>" },
        { "an attribute without quotes", "<a v=1/>" },
        { "an undefined entity", "<a>&nonsense;</a>" },
        { "a document type", "<!DOCTYPE a><a/>" },
        { "an entity definition", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>" },
        { "an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>" },
        { "a zero byte", std::string ("<a>x\0y</a>", 10) },
        { "a cut-off UTF-8 sequence", "<a>\xe0</a>" },
        { "an overlong UTF-8 form", "<a v=\"\xc0\xaf\"/>" },
        { "a UTF-8 surrogate", "<a>\xed\xa0\x80</a>" },
        { "UTF-16", std::string ("\xff\xfe<\0a\0/\0>\0", 10) },
        { "a name the framework's identifiers cannot hold", "<a b\xc3\xa9=\"1\"/>" },
        { "too deep", "<a><b><c><d/></c></b></a>" },
        { "too many elements", "<a>" + repeated ("<b/>", 16) + "</a>" },
        { "too many text runs", "<a>" + repeated ("t<b/>", 8) + "</a>" },
        { "too many attributes", "<a v=\"1\" w=\"1\" x=\"2\" y=\"3\" z=\"4\"/>" },
        { "too large", "<a>" + std::string (4096 - 6, 'x') + "</a>" },
        { "100,000 levels", repeated ("<a>", 100000) + repeated ("</a>", 100000) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parse (c.text), nullptr) << c.what;
        // The check that only answers yes or no must give the same verdict as the reader that
        // builds a tree, so each text goes through both.
        EXPECT_FALSE (vovu::untrustedxml::isAcceptable (c.text.data(), c.text.size(), small)) << c.what;
    }
}

// Text the framework's own reader reads afterwards (the settings files) is
// checked as plain: the reader spins for ever on a processing instruction
// followed by text, found by fuzzing, so such constructs are refused there.
TEST (UntrustedXml, PlainTextRefusesWhatTheFrameworksReaderMishandles)
{
    // The fifth value turns on the plain rule; the four limits equal those of small, so a
    // different verdict below comes from that rule alone.
    constexpr vovu::untrustedxml::Limits plain { 4096, 3, 16, 4, true };
    const std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"1\"/>\n</PROPERTIES>\n";
    EXPECT_TRUE (vovu::untrustedxml::isAcceptable (settings.data(), settings.size(), plain));

    // A processing instruction, a comment and a CDATA section, each in a text that is well within
    // the limits.
    for (const auto& text : { std::string ("<a>x<?pi y?>z</a>"), std::string ("<a><!-- c -->z</a>"), std::string ("<a><![CDATA[z]]></a>") })
    {
        EXPECT_NE (parse (text), nullptr) << text;   // well-formed, and fine for the bounded reader's own tree
        EXPECT_FALSE (vovu::untrustedxml::isAcceptable (text.data(), text.size(), plain)) << text;
    }

    // Each stored file was once a finding and has to stay refused. The limits here are wider than
    // in the cases above, and plain is on. Only files directly in the folder are taken, not those
    // in subfolders.
    for (const auto& found : juce::File (VOVU_FUZZ_REGRESSIONS).getChildFile ("untrusted_xml").findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (found.loadFileAsData (bytes));
        EXPECT_FALSE (vovu::untrustedxml::isAcceptable (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                                        { 8192, 8, 256, 16, true })) << found.getFileName();
    }
}

TEST (UntrustedXml, ChecksAFileWithoutReadingMoreThanTheLimit)
{
    // createTempFile only picks an unused name; the folder exists after createDirectory.
    const auto folder = juce::File::createTempFile ("untrusted-xml");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<a><b/></a>"));
    const auto bad = folder.getChildFile ("bad.xml");
    ASSERT_TRUE (bad.replaceWithText ("<a><b></a>"));
    const auto large = folder.getChildFile ("large.xml");
    // 5000 + 7 = 5007 bytes, well-formed but over the limit of 4096, so size is the only reason to
    // refuse it.
    ASSERT_TRUE (large.replaceWithText ("<a>" + juce::String::repeatedString ("x", 5000) + "</a>"));
    const auto empty = folder.getChildFile ("empty.xml");
    ASSERT_TRUE (empty.create());

    EXPECT_TRUE (vovu::untrustedxml::isAcceptableFile (good, small));
    EXPECT_FALSE (vovu::untrustedxml::isAcceptableFile (bad, small));
    EXPECT_FALSE (vovu::untrustedxml::isAcceptableFile (large, small));
    EXPECT_FALSE (vovu::untrustedxml::isAcceptableFile (empty, small));
    // A path with nothing behind it and a path that is a folder must both give false, like a bad
    // document.
    EXPECT_FALSE (vovu::untrustedxml::isAcceptableFile (folder.getChildFile ("missing.xml"), small));
    EXPECT_FALSE (vovu::untrustedxml::isAcceptableFile (folder, small));

    folder.deleteRecursively();
}

// A preset's meta information is outside XML too: every hostile preset's Info
// chunk is read at once, a damaged one as no information.
TEST (PresetInfo, HostileInfoChunksAreReadQuickly)
{
    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what);
        vovu::hosting::vst3preset::PresetFile preset;
        juce::String error;
        // The container around the chunk has to parse, otherwise the hostile Info data would never
        // reach readInfo and the timing would prove nothing.
        ASSERT_TRUE (vovu::hosting::vst3preset::parse (input.presetFile.getData(), input.presetFile.getSize(), preset, error)) << error;
        const auto* info = preset.find (vovu::hosting::vst3preset::infoChunk);
        ASSERT_NE (info, nullptr);
        vovu::hosting::vst3preset::PresetInfo read;
        // Only the time is checked, not what was read. The result is assigned to a variable
        // outside the lambda.
        EXPECT_LT (hostile::secondsFor ([&] { read = vovu::hosting::vst3preset::readInfo (info->data); }), hostile::timeBoundSeconds);
    }

    // A round trip through infoXml and readInfo shows that ordinary information still comes back
    // whole. The values stand in the order name, category, plug-in name, plug-in category.
    const auto written = vovu::hosting::vst3preset::infoXml ({ "Slap", "Slapback", "Osprane Vovu", "Fx|Delay" });
    const auto read = vovu::hosting::vst3preset::readInfo (juce::MemoryBlock (written.toRawUTF8(), written.getNumBytesAsUTF8()));
    EXPECT_EQ (read.name, "Slap");
    EXPECT_EQ (read.category, "Slapback");
    EXPECT_EQ (read.pluginName, "Osprane Vovu");
    EXPECT_EQ (read.pluginCategory, "Fx|Delay");
}
} // namespace
