/*
 * Saves and restores the plug-in's state and checks which parameter values result, using blobs the
 * processor wrote and blobs built by hand. The helpers wrap XML text in the binary layout, damage
 * its length field, and read or set parameters in their plain units. Most tests first move
 * parameters to telling values, pass a blob to setStateInformation and compare the values
 * afterwards; several save again to see that the result settles. The outcomes fall into three
 * groups: values restored, old settings converted, and a defective blob refused as a whole. Each
 * test makes its own processors, so nothing carries over.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/HostileInputs.h"

#include <cmath>
#include <cstring>

namespace
{
// Builds the layout that the first test below checks on a real blob: four bytes of magic, four of
// length, the text, one zero byte. Empty text gives the smallest blob, nine bytes.
juce::MemoryBlock blobFromXmlText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores the low byte first, so the bytes are 56 43 32 21 in hex, which read "VC2!".
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero, but the length field covers the text alone, hence
    // the 1 taken off.
    const auto length = static_cast<int> (utf8.sizeInBytes() - 1);
    out.writeInt (length);
    out.write (utf8.getAddress(), static_cast<size_t> (length));
    out.writeByte (0);
    // The stream may make the block larger than what was written; flushing trims it to the exact
    // size before it is returned.
    out.flush();
    return block;
}

// Overwrites bytes 4 to 7 and leaves the text as it is, so the stored length and the real one
// disagree. The blob must already hold its eight header bytes.
void setStoredLength (juce::MemoryBlock& blob, juce::uint32 length)
{
    // The field is little-endian on every machine; on a little-endian one this changes nothing.
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    blob.copyFrom (&littleEndian, 4, sizeof (littleEndian));
}

// A null value makes an entry with no value attribute at all, which is a different case from an
// attribute with empty or unreadable text.
juce::String stateXml (const char* rootTag, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::XmlElement root (rootTag);
    for (const auto& [id, value] : entries)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        if (value != nullptr)
            param->setAttribute ("value", value);
    }
    return root.toString();
}

// Keyed by parameter ID and in plain units. Comparing two of these maps with EXPECT_EQ is exact,
// without tolerance, so "nothing changed" means not even by rounding.
std::map<juce::String, float> values (OspraneVovuProcessor& p)
{
    std::map<juce::String, float> result;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result[ranged->getParameterID()] = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
    return result;
}

// The host-facing setter takes a value from 0 to 1, so the plain value is converted first. The ID
// must exist, because the pointer is used at once.
void setValue (OspraneVovuProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float valueOf (OspraneVovuProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

TEST (State, BlobIsMagicLengthXmlAndATrailingZero)
{
    OspraneVovuProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    // Nine bytes are the magic, the length and the final zero. Stopping here on a shorter blob
    // also keeps the unsigned size - 9 below from wrapping round.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OspraneVovu");
    // One entry for each of the 14 parameters, including those still at their defaults.
    EXPECT_EQ (xml->getNumChildElements(), 14);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    EXPECT_NEAR (xml->getChildByAttribute ("id", "time")->getDoubleAttribute ("value"), 375.0, 1.0e-3);
    // Compared as text, so this fixes the written form, while the time above is compared as a
    // number with room for conversion rounding.
    EXPECT_EQ (xml->getChildByAttribute ("id", "division")->getStringAttribute ("value"), "6.0");
}

TEST (State, DefaultsAndNonDefaultsSurviveARoundTripIntoAnotherInstance)
{
    {
        OspraneVovuProcessor source, target;
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        // The target is moved off its default of 0.3 first; otherwise a restore that did nothing
        // would pass as well.
        setValue (target, "mix", 0.9f);
        target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (values (target), values (source));
    }

    OspraneVovuProcessor source;
    // Covers all 14 parameters. The switch "warmdry" is set to on, because an off switch does not
    // come back as off; the next test deals with that.
    const std::pair<const char*, float> changes[] = {
        { "time", 1234.5f }, { "sync", 1.0f }, { "division", 11.0f }, { "feedback", 1.05f }, { "mix", 0.77f },
        { "warmth", 0.9f }, { "character", 3.0f }, { "tone", 2500.0f }, { "lowcut", 333.0f }, { "wobble", 0.6f },
        { "pingpong", 1.0f }, { "output", -7.5f }, { "drive", 0.42f }, { "warmdry", 1.0f },
    };
    for (const auto& [id, value] : changes)
        setValue (source, id, value);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    OspraneVovuProcessor target;
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // The tolerance grows with the value: about 0.0012 for a time of 1234.5, but 0.000001 for a
    // mix of 0.77.
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (valueOf (target, id), valueOf (source, id), 1.0e-6f * std::max (1.0f, std::abs (value))) << id;
    // The loop compares target with source, so a value the source itself had wrong would go
    // unnoticed there; this compares with the number asked for.
    EXPECT_NEAR (valueOf (target, "time"), 1234.5f, 0.01f);
}

// The switch no longer mutes the drive, so a drive of 0.6 is heard although the switch is at 0,
// and saving must keep that sound. Contrast the old documents below, where a stored 0 means the
// drive was silent.
TEST (State, ADocumentSavedWithTheOldSwitchOffReopensToTheDryDriveThatWasHeard)
{
    OspraneVovuProcessor source;
    setValue (source, "drive", 0.6f);
    setValue (source, "warmdry", 0.0f);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    OspraneVovuProcessor target;
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_NEAR (valueOf (target, "drive"), 0.6f, 1.0e-6f);
    EXPECT_EQ (valueOf (target, "warmdry"), 1.0f);

    // And the reopened document saves to the same blob again.
    juce::MemoryBlock again;
    target.getStateInformation (again);
    // The source holds the switch at 0 and the target at 1, yet both give the same bytes: saving
    // does not write the off position.
    EXPECT_EQ (again, blob);
}

struct MigrationCase
{
    const char* what;
    juce::String xml;
    float expectedDrive;
    float expectedWarmDry;
    // Lets a failing case be reported by its description instead of by the raw bytes of the
    // struct.
    friend void PrintTo (const MigrationCase& c, std::ostream* os) { *os << c.what; }
};

class LegacyMigration : public ::testing::TestWithParam<MigrationCase> {};

// A stored switch below 0.5 turns the drive to 0, one at 0.5 or above keeps the stored drive, and
// the switch itself ends at 1 either way.
TEST_P (LegacyMigration, RestoresDryDriveAsTheOldSwitchMeant)
{
    const auto& c = GetParam();
    OspraneVovuProcessor processor;
    // 0.3 is none of the expected results, so a blob that was ignored would fail the case.
    setValue (processor, "drive", 0.3f);
    const auto blob = blobFromXmlText (c.xml);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (valueOf (processor, "drive"), c.expectedDrive, 1.0e-6f) << c.what;
    EXPECT_EQ (valueOf (processor, "warmdry"), c.expectedWarmDry) << c.what;
}

// A switch entry that is present but has no value, or the text "off", counts as off; a missing
// entry counts as on. So drive 0.6 becomes 0 in the first two situations and stays 0.6 in the
// third.
INSTANTIATE_TEST_SUITE_P (State, LegacyMigration, ::testing::Values (
    MigrationCase { "switch off", stateXml ("OspraneVovu", { { "warmdry", "0" }, { "drive", "0.6" } }), 0.0f, 1.0f },
    MigrationCase { "switch on", stateXml ("OspraneVovu", { { "warmdry", "1" }, { "drive", "0.6" } }), 0.6f, 1.0f },
    MigrationCase { "switch at exactly 0.5", stateXml ("OspraneVovu", { { "warmdry", "0.5" }, { "drive", "0.6" } }), 0.6f, 1.0f },
    MigrationCase { "switch without value", stateXml ("OspraneVovu", { { "warmdry", nullptr }, { "drive", "0.6" } }), 0.0f, 1.0f },
    MigrationCase { "switch not a number", stateXml ("OspraneVovu", { { "warmdry", "off" }, { "drive", "0.6" } }), 0.0f, 1.0f },
    MigrationCase { "no switch entry", stateXml ("OspraneVovu", { { "drive", "0.6" } }), 0.6f, 1.0f },
    // A parameter without an entry goes back to its default (the framework's rule).
    MigrationCase { "switch off, no drive entry", stateXml ("OspraneVovu", { { "warmdry", "0" }, { "mix", "0.5" } }), 0.0f, 1.0f },
    MigrationCase { "root tag in lower case", stateXml ("ospranevovu", { { "warmdry", "0" }, { "drive", "0.6" } }), 0.0f, 1.0f }));

// Every kind of defective blob is ignored and leaves all values as they were.
TEST (State, DefectiveBlobsChangeNothing)
{
    // Holds values that differ from those set in the loop, so a damaged copy that was restored
    // after all would show.
    const auto good = stateXml ("OspraneVovu", { { "mix", "0.9" }, { "drive", "0.6" } });
    auto wrongMagic = blobFromXmlText (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = blobFromXmlText (good);
    setStoredLength (zeroLength, 0);
    auto negativeLength = blobFromXmlText (good);
    // Read as a signed 32-bit number, this is -16.
    setStoredLength (negativeLength, 0xfffffff0u);
    // With no text this is nine bytes; the "eight bytes" case drops the last one and so falls just
    // below the smallest complete blob.
    const auto header = blobFromXmlText ({});

    struct Defect { const char* what; juce::MemoryBlock blob; };
    // The truncated case keeps 8 header bytes and 22 bytes of text, while its length field still
    // gives the full length. The other defects have a complete text or none.
    const Defect defects[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (header.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "not XML", blobFromXmlText ("this is not xml at all") },
        { "another root tag", blobFromXmlText (stateXml ("SomethingElse", { { "mix", "0.9" } })) },
        { "truncated XML", juce::MemoryBlock (blobFromXmlText (good).getData(), 30) },
    };

    for (const auto& defect : defects)
    {
        OspraneVovuProcessor processor;
        // Both values are off their defaults (0.3 and 375), so a blob that reset the parameters
        // would be caught as well as one that restored its own values.
        setValue (processor, "mix", 0.2f);
        setValue (processor, "time", 900.0f);
        const auto before = values (processor);
        processor.setStateInformation (defect.blob.getData(), static_cast<int> (defect.blob.getSize()));
        EXPECT_EQ (values (processor), before) << defect.what;
    }
}

TEST (State, LengthLongerThanTheBlobIsCutToTheBytesPresent)
{
    auto blob = blobFromXmlText (stateXml ("OspraneVovu", { { "mix", "0.9" } }));
    // Far more than the blob holds. Unlike a zero or negative length, this is not a reason to
    // refuse: the text is complete, so its mix still restores.
    setStoredLength (blob, 100000);
    OspraneVovuProcessor processor;
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (valueOf (processor, "mix"), 0.9f, 1.0e-6f);
}

// A blob restored from a partial state and saved again must bring back the
// same values in a fresh instance. The framework would save the parameters
// that have not moved since the restore without a value; a legacy switch entry
// without a value counts as off, so Dry Drive would come back switched off.
TEST (State, APartialStateSavedAgainRestoresEveryValue)
{
    const auto partial = blobFromXmlText (stateXml ("OspraneVovu", { { "mix", "0.7" }, { "time", "250.0" }, { "feedback", "0.9" } }));
    OspraneVovuProcessor first;
    first.setStateInformation (partial.getData(), static_cast<int> (partial.getSize()));
    // Moves one parameter after the restore. The entries for the others, such as the switch, must
    // be given a value when saving although they have not moved.
    setValue (first, "drive", 0.6f);
    const auto before = values (first);

    juce::MemoryBlock saved;
    first.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    // The restored state had three entries, but saving writes one for every parameter.
    EXPECT_EQ (xml->getNumChildElements(), 14);
    for (auto* entry : xml->getChildIterator())
        EXPECT_TRUE (entry->hasAttribute ("value")) << entry->getStringAttribute ("id");

    OspraneVovuProcessor second;
    second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The comparison is exact and covers the parameters the partial state did not mention.
    EXPECT_EQ (values (second), before);
    EXPECT_NEAR (valueOf (second, "drive"), 0.6f, 1.0e-6f);
}

// A stored value outside its range restores as the nearest value inside it,
// and is saved again as that value, so saving and restoring settles at once.
TEST (State, AValueOutOfRangeIsSavedAsTheValueHeld)
{
    const auto blob = blobFromXmlText (stateXml ("OspraneVovu", { { "warmdry", "1" }, { "drive", "5.0" }, { "time", "-40" } }));
    OspraneVovuProcessor processor;
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    // 5.0 lies above the drive's upper end and -40 below the shortest time, so they restore as 1
    // and 10.
    EXPECT_EQ (valueOf (processor, "drive"), 1.0f);
    EXPECT_EQ (valueOf (processor, "time"), 10.0f);

    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    processor.getStateInformation (second);
    // Byte equality after one more restore shows that nothing drifts from save to save.
    EXPECT_EQ (first, second);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), static_cast<int> (first.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 1.0);
}

// An entry with its value attribute twice is not well-formed XML: the state
// is refused and nothing changes, and the state saved then settles.
TEST (State, ARepeatedValueAttributeIsRefusedAndSettles)
{
    // Written as plain text because XmlElement replaces an attribute that is set twice and so
    // could not produce this. Neither 0.2 nor 0.9 equals the 0.4 set below, so taking either one
    // would show.
    const juce::String xml = "<OspraneVovu><PARAM id=\"drive\" value=\"0.2\" value=\"0.9\"/></OspraneVovu>";
    const auto blob = blobFromXmlText (xml);
    OspraneVovuProcessor processor;
    setValue (processor, "drive", 0.4f);
    const auto before = values (processor);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (values (processor), before);

    // The refused blob must leave the processor able to save a sound state, so the usual save,
    // restore and save follows on the same instance.
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    processor.getStateInformation (second);
    EXPECT_EQ (first, second);
    EXPECT_NEAR (valueOf (processor, "drive"), 0.4f, 1.0e-6f);
}

// Every hostile state found so far returns at once and, being defective,
// changes nothing.
TEST (State, HostileStatesAreRefusedQuicklyAndChangeNothing)
{
    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what);
        // An input that had come out empty would be refused for that alone and would prove nothing
        // about its content.
        ASSERT_FALSE (input.state.isEmpty());
        OspraneVovuProcessor processor;
        setValue (processor, "mix", 0.2f);
        setValue (processor, "time", 900.0f);
        const auto before = values (processor);

        // Just the restore is timed; constructing the processor and reading its values stay
        // outside the measurement.
        const auto seconds = hostile::secondsFor ([&]
            { processor.setStateInformation (input.state.getData(), static_cast<int> (input.state.getSize())); });

        EXPECT_LT (seconds, hostile::timeBoundSeconds);
        // Inputs not marked as refused are held to the time bound alone, since they may restore
        // something.
        if (input.refused)
        {
            EXPECT_EQ (values (processor), before);
        }
    }
}

// XML that nests deeper than a state can is refused, however little of it
// there is; the same entries one level lower restore.
TEST (State, NestingBeyondTheStatesShapeIsRefused)
{
    const juce::String entry = "<PARAM id=\"mix\" value=\"0.9\"/>";
    juce::String deep = entry;
    // Puts the entry inside eight nested elements.
    for (int i = 0; i < 8; ++i)
        deep = "<a>" + deep + "</a>";

    // The second text also has the mix entry at its proper level, so the expected 0.3, the
    // untouched default, shows that the whole state is refused and not just the deep part.
    for (const auto& [text, restores] : { std::pair { "<OspraneVovu>" + entry + "</OspraneVovu>", true },
                                          std::pair { "<OspraneVovu>" + deep + entry + "</OspraneVovu>", false } })
    {
        OspraneVovuProcessor processor;
        const auto blob = blobFromXmlText (text);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_NEAR (valueOf (processor, "mix"), restores ? 0.9f : 0.3f, 1.0e-6f) << text;
    }
}

// XML text that is not UTF-8 is refused before the framework's reader sees it
// (the reader runs past the end of such text), and nothing changes.
TEST (State, XmlTextThatIsNotUtf8ChangesNothing)
{
    // The mix entry itself is readable in all of these, so the bad bytes are the one reason to
    // refuse, and a restored 0.9 would give a failure away.
    const char* const defects[] = {
        "<OspraneVovu><PARAM id=\"mix\" value=\"0.9\"/>\xe0</OspraneVovu>",          // cut-off sequence
        "<OspraneVovu><PARAM id=\"mix\" value=\"0.9\" x=\"\xc0\xaf\"/></OspraneVovu>", // overlong form
        "<OspraneVovu><PARAM id=\"mix\" value=\"0.9\"/>\xed\xa0\x80</OspraneVovu>",  // surrogate
        "<OspraneVovu \xff\xfe><PARAM id=\"mix\" value=\"0.9\"/></OspraneVovu>",      // not UTF-8 at all
    };

    for (const auto* text : defects)
    {
        // Built by hand instead of through blobFromXmlText, because a juce::String would turn the
        // raw bytes into valid UTF-8. strlen gives the right length since none of the texts
        // contains a zero byte.
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (std::strlen (text)));
        out.write (text, std::strlen (text));
        out.writeByte (0);
        out.flush();

        OspraneVovuProcessor processor;
        setValue (processor, "mix", 0.2f);
        const auto before = values (processor);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (values (processor), before) << text;
    }
}

TEST (State, UnknownEntriesAndAttributesHaveNoEffect)
{
    // The first entry has an extra attribute and still restores its mix; the second names no
    // parameter and is passed over without spoiling the state.
    const juce::String xml = "<OspraneVovu><PARAM id=\"mix\" value=\"0.7\" colour=\"red\"/><PARAM id=\"nonsense\" value=\"5\"/></OspraneVovu>";
    OspraneVovuProcessor processor;
    const auto blob = blobFromXmlText (xml);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (valueOf (processor, "mix"), 0.7f, 1.0e-6f);
    EXPECT_EQ (processor.getParameters().size(), 14);
}
} // namespace

// A value that is not a finite number never reaches a parameter: its entry
// counts as missing (the parameter takes its default, as for any missing
// entry), the other entries restore, and audio stays finite.
TEST (State, EntriesThatAreNotFiniteCountAsMissing)
{
    // The words are read as not-a-number or infinity, while a number such as 1e999 overflows a
    // double, whose largest value is about 1.8e308, and becomes infinite.
    for (const char* bad : { "nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999", "0.e949999988079071", "1e99999" })
    {
        for (const char* id : { "mix", "feedback", "lowcut", "time", "output", "warmth", "tone", "wobble", "drive", "warmdry" })
        {
            SCOPED_TRACE (juce::String (id) + " = " + bad);
            OspraneVovuProcessor processor;
            // Moves the parameter before the restore, for instance mix from 0.3 to 0.25, so that
            // finding the default afterwards shows the restore put it there.
            setValue (processor, id, valueOf (processor, id) * 0.5f + 0.1f);
            // The two extra entries show that one bad value does not cost its neighbours. For the
            // switch, "nan" is treated as a missing entry and so gives on, unlike the text "off"
            // in the migration cases.
            const auto blob = blobFromXmlText (stateXml ("OspraneVovu", { { id, bad }, { "division", "11" }, { "pingpong", "1" } }));
            processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

            auto* p = processor.apvts.getParameter (id);
            // The default is kept as a value from 0 to 1, so it is converted to plain units before
            // the comparison.
            const float defaultValue = p->convertFrom0to1 (p->getDefaultValue());
            EXPECT_NEAR (valueOf (processor, id), defaultValue, 1.0e-6f * std::max (1.0f, std::abs (defaultValue)));
            EXPECT_EQ (valueOf (processor, "division"), 11.0f);
            EXPECT_EQ (valueOf (processor, "pingpong"), 1.0f);
            for (const auto& [name, value] : values (processor))
                EXPECT_TRUE (std::isfinite (value)) << name;

            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));
            EXPECT_FALSE (saved.toString().containsIgnoreCase ("inf"));

            processor.prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int b = 0; b < 8; ++b)
            {
                // The phase runs on from block to block: block 1 starts at sample 256, so the sine
                // has no jump at the seams.
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (0, i, 0.5f * std::sin (0.05f * float (b * 256 + i)));
                processor.processBlock (buffer, midi);
                // An assertion that ends the test at the first bad sample, since one such value in
                // a feedback path tends to spoil all that follow.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << b;
            }
        }
    }
}
