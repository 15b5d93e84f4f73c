/*
 * Checks the plug-in's parameters at two levels: the free functions that turn values into text and
 * back, and the parameter objects a newly built processor offers. Two case tables drive the free
 * functions directly. The later tests each build their own processor, so no value carries over
 * between them, and go through the parameter objects, where normalisation and range limits join
 * the text conversion. The order of steps matters in the test of non-finite text, which moves a
 * parameter first and then compares each answer with that position.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <functional>

namespace
{
// std::function lets rows for different converters share one table type, so a single test body
// serves all of them.
struct TextCase
{
    const char* what;
    // The int is the maximum text length from JUCE's value-to-text signature. The test passes 0,
    // and the full text is still expected.
    std::function<juce::String (float, int)> toText;
    float value;
    const char* expected;
    // GoogleTest finds this friend by argument-dependent lookup when it describes a case; without
    // it a failing row would be shown as raw bytes.
    friend void PrintTo (const TextCase& c, std::ostream* os) { *os << c.what << " " << c.value; }
};

class ValueToText : public ::testing::TestWithParam<TextCase> {};

TEST_P (ValueToText, ShowsTheExpectedText)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.toText (c.value, 0), juce::String (c.expected)) << c.what << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P (Parameters, ValueToText, ::testing::Values (
    TextCase { "percent", percentToText, 0.4f, "40%" },
    TextCase { "percent", percentToText, 0.0f, "0%" },
    TextCase { "percent", percentToText, 1.1f, "110%" },
    TextCase { "percent", percentToText, 0.15f, "15%" },
    TextCase { "frequency", frequencyToText, 6500.0f, "6.5 kHz" },
    TextCase { "frequency", frequencyToText, 18000.0f, "18.0 kHz" },
    TextCase { "frequency", frequencyToText, 100.0f, "100 Hz" },
    TextCase { "frequency", frequencyToText, 999.7f, "1000 Hz" },
    TextCase { "frequency", frequencyToText, 1000.0f, "1.0 kHz" },
    TextCase { "frequency", frequencyToText, 4500.0f, "4.5 kHz" },
    TextCase { "frequency", frequencyToText, 20.0f, "20 Hz" },
    TextCase { "time", timeToText, 375.0f, "375 ms" },
    TextCase { "time", timeToText, 10.0f, "10 ms" },
    TextCase { "time", timeToText, 999.7f, "1000 ms" },
    TextCase { "time", timeToText, 1000.0f, "1.00 s" },
    TextCase { "time", timeToText, 1500.0f, "1.50 s" },
    TextCase { "time", timeToText, 2000.0f, "2.00 s" },
    TextCase { "gain", gainToText, 12.0f, "+12.0 dB" },
    TextCase { "gain", gainToText, 6.0f, "+6.0 dB" },
    TextCase { "gain", gainToText, 0.0f, "0.0 dB" },
    TextCase { "gain", gainToText, -24.0f, "-24.0 dB" },
    TextCase { "drive", driveToText, 0.0f, "Off" },
    TextCase { "drive", driveToText, 0.004f, "Off" },
    TextCase { "drive", driveToText, 0.5f, "50%" },
    TextCase { "drive", driveToText, 1.0f, "100%" }));

struct ParseCase
{
    const char* what;
    std::function<float (const juce::String&)> fromText;
    const char* text;
    float expected;
    // The quotes make spaces at either end visible, as in "off " and " 1.2 sec".
    friend void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.what << " '" << c.text << "'"; }
};

class TextToValue : public ::testing::TestWithParam<ParseCase> {};

TEST_P (TextToValue, ReadsTheExpectedValue)
{
    const auto& c = GetParam();
    // The tolerance is relative for large values and absolute for small ones: 6500 allows 0.65,
    // 0.4 allows 0.0001. The floor of 1 keeps it from shrinking to nothing when 0 is expected.
    EXPECT_NEAR (c.fromText (c.text), c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected))) << c.what << " '" << c.text << "'";
}

// A bare number takes the unit the parameter shows, so "40" is 0.4 and "500" is 500 ms. A k in
// either case multiplies by 1000, and so does a seconds suffix, but "ms" must not, although it
// also ends in s. The direct percent converter gives 0 for text without a number.
INSTANTIATE_TEST_SUITE_P (Parameters, TextToValue, ::testing::Values (
    ParseCase { "percent", textToPercent, "40%", 0.4f },
    ParseCase { "percent", textToPercent, "40", 0.4f },
    ParseCase { "percent", textToPercent, "110", 1.1f },
    ParseCase { "percent", textToPercent, "no number", 0.0f },
    ParseCase { "frequency", textToFrequency, "6.5k", 6500.0f },
    ParseCase { "frequency", textToFrequency, "6.5 kHz", 6500.0f },
    ParseCase { "frequency", textToFrequency, "6.5K", 6500.0f },
    ParseCase { "frequency", textToFrequency, "800 Hz", 800.0f },
    ParseCase { "frequency", textToFrequency, "2k", 2000.0f },
    ParseCase { "time", textToTime, "375 ms", 375.0f },
    ParseCase { "time", textToTime, "500", 500.0f },
    ParseCase { "time", textToTime, "1.50 s", 1500.0f },
    ParseCase { "time", textToTime, "2s", 2000.0f },
    ParseCase { "time", textToTime, " 1.2 sec", 1200.0f },
    ParseCase { "drive", textToDrive, "Off", 0.0f },
    ParseCase { "drive", textToDrive, "off ", 0.0f },
    ParseCase { "drive", textToDrive, "50%", 0.5f },
    ParseCase { "drive", textToDrive, "50", 0.5f }));

// The parameter list as a host reads it, written out: order, identifiers,
// names, kinds, ranges, the value at the middle of each range, defaults,
// labels and the text each default shows. Hosts store these in projects and
// automation, so none may change.
enum class Kind { real, toggle, choice };

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    // For a choice these are the first and last index, so the fourteen divisions run from 0 to 13.
    float start, end;
    // Compared for real parameters alone; the toggle and choice rows just hold the plain midpoint.
    float middle;        // the value at normalised 0.5
    float defaultValue;  // in the parameter's units
    const char* label;
    const char* defaultText;
};

// The row number is the host's parameter index. The middle value pins the skew: time runs from 10
// to 2000, where an even range would give 1005 at the centre, but 400 is expected. Choice defaults
// are indices, so division 6 is the seventh name, "1/8D".
const ExpectedParameter expectedParameters[] = {
    { "time",      "Time",               Kind::real,   10.0f,   2000.0f,  400.0f,  375.0f,  "ms", "375 ms" },
    { "sync",      "Sync",               Kind::toggle, 0.0f,    1.0f,     0.5f,    0.0f,    "",   "Off" },
    { "division",  "Division",           Kind::choice, 0.0f,    13.0f,    6.5f,    6.0f,    "",   "1/8D" },
    { "feedback",  "Feedback",           Kind::real,   0.0f,    1.1f,     0.55f,   0.4f,    "",   "40%" },
    { "mix",       "Mix",                Kind::real,   0.0f,    1.0f,     0.5f,    0.3f,    "",   "30%" },
    { "warmth",    "Warmth",             Kind::real,   0.0f,    1.0f,     0.5f,    0.3f,    "",   "30%" },
    { "character", "Character",          Kind::choice, 0.0f,    3.0f,     1.5f,    0.0f,    "",   "Tube" },
    { "tone",      "Tone",               Kind::real,   800.0f,  18000.0f, 4500.0f, 6500.0f, "",   "6.5 kHz" },
    { "lowcut",    "Low Cut",            Kind::real,   20.0f,   1000.0f,  150.0f,  100.0f,  "",   "100 Hz" },
    { "wobble",    "Wobble",             Kind::real,   0.0f,    1.0f,     0.5f,    0.15f,   "",   "15%" },
    { "pingpong",  "Ping-Pong",          Kind::toggle, 0.0f,    1.0f,     0.5f,    0.0f,    "",   "Off" },
    { "output",    "Output",             Kind::real,   -24.0f,  12.0f,    -6.0f,   0.0f,    "dB", "0.0 dB" },
    { "drive",     "Dry Drive",          Kind::real,   0.0f,    1.0f,     0.5f,    0.0f,    "%",  "Off" },
    { "warmdry",   "Dry Drive On (old)", Kind::toggle, 0.0f,    1.0f,     0.5f,    1.0f,    "",   "On" },
};

TEST (ParameterSet, ListsFourteenParametersInHostOrderWithTheirRangesDefaultsAndTexts)
{
    OspraneVovuProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test here on a wrong count, since the loop indexes both lists up to 13.
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 14; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (p->getParameterID(), juce::String (expected.id));
        // JUCE uses the version hint when it orders parameters for Audio Unit hosts, so a
        // different hint could move a parameter there.
        EXPECT_EQ (p->getVersionHint(), 1);
        // 100 is the length limit, well above the longest name in the table, so nothing is cut
        // off.
        EXPECT_EQ (p->getName (100), juce::String (expected.name));
        EXPECT_EQ (p->getLabel(), juce::String (expected.label));
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (expected.defaultText));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // Each cast is compared with the expected kind, so the three lines together demand the
        // right class and rule out the other two.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr, expected.kind == Kind::real);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, expected.kind == Kind::toggle);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr, expected.kind == Kind::choice);

        // Values are stored normalised, so a skewed range gives them back to within float rounding.
        const auto tolerance = [] (float v) { return 4.0e-6f * std::max (1.0f, std::abs (v)); };
        const auto& range = p->getNormalisableRange();
        EXPECT_NEAR (range.start, expected.start, tolerance (expected.start));
        EXPECT_NEAR (range.end, expected.end, tolerance (expected.end));
        // The default comes back normalised and has to be converted before it can be compared; for
        // time at 375 the tolerance is 0.0015.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue, tolerance (expected.defaultValue));
        // The raw value is held in the parameter's own units and reached by identifier, so this
        // also shows that a new processor starts at its defaults.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue, tolerance (expected.defaultValue));
        if (expected.kind == Kind::real)
        {
            // An interval of 0 means no snapping, so automation can reach every value in between.
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_FALSE (range.symmetricSkew);
            // Here the tolerance follows the width of the range: time spans 1990, which allows
            // about 0.2 ms.
            EXPECT_NEAR (p->convertFrom0to1 (0.5f), expected.middle, 1.0e-4f * (expected.end - expected.start));
        }
    }
}

// A choice is stored as an index, so moving or inserting a name would change what saved projects
// mean.
TEST (ParameterSet, ChoicesAreNamedInIndexOrder)
{
    OspraneVovuProcessor processor;
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("division"));
    ASSERT_NE (division, nullptr);
    EXPECT_EQ (division->choices.joinIntoString (" "), "1/32 1/16T 1/16 1/16D 1/8T 1/8 1/8D 1/4T 1/4 1/4D 1/2T 1/2 1/2D 1/1");
    // The free function must give the same list as the parameter, or code that uses one to label
    // the other would drift apart.
    EXPECT_EQ (divisionChoices().joinIntoString (" "), division->choices.joinIntoString (" "));

    auto* character = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("character"));
    ASSERT_NE (character, nullptr);
    EXPECT_EQ (character->choices.joinIntoString (" "), "Tube Tape Iron BBD");
}

// What a user types into a host's parameter field lands where the text says.
TEST (ParameterSet, TypedTextReachesTheParameter)
{
    OspraneVovuProcessor processor;
    struct TypedRow { const char* id; const char* text; float expected; };
    // The rows cover bare numbers, numbers with units, and values past either end: "-30" for
    // output stops at -24.
    const TypedRow rows[] = {
        { "feedback", "110", 1.1f },
        { "feedback", "40%", 0.4f },
        { "lowcut", "2k", 1000.0f },      // limited to the range
        { "tone", "6.5 kHz", 6500.0f },
        { "time", "500", 500.0f },
        { "time", "1.50 s", 1500.0f },
        { "time", "375 ms", 375.0f },
        { "output", "+6.0 dB", 6.0f },
        { "output", "-30", -24.0f },
        { "drive", "50", 0.5f },
        { "drive", "Off", 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " '" + row.text + "'");
        auto* p = processor.apvts.getParameter (row.id);
        // getValueForText answers in the 0 to 1 range, so the result is converted back before it
        // is compared in the parameter's units.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (row.text)), row.expected, 1.0e-3f * std::max (1.0f, std::abs (row.expected)));
    }
}

// Text that is not a finite number leaves every float parameter where it is.
TEST (ParameterSet, TextThatIsNotAFiniteNumberLeavesTheValue)
{
    OspraneVovuProcessor processor;
    // Counts the float parameters visited, so the test can't pass by skipping them all.
    int checked = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        if (p == nullptr)
            continue;
        ++checked;
        // AudioParameterFloat overrides these calls privately, so they are made through the base
        // class, as a host wrapper does.
        auto& hostView = static_cast<juce::AudioProcessorParameter&> (*p);
        // A position away from both ends, so that a parser falling back to 0 or to a range limit
        // would be noticed.
        p->setValueNotifyingHost (0.37f);
        // Read back instead of assuming 0.37, because the trip through the parameter's units can
        // change the last bits and the check below is exact.
        const auto before = hostView.getValue();
        // The list mixes spelled-out names, exponents far outside what a double holds, and both of
        // these with units attached, so that a suffix can't hide them.
        for (const char* text : { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999 ms", "1e999k", "inf%", "nan s", "8888e125676444483", "1e-99999999999 ms" })
        {
            const auto normalised = hostView.getValueForText (text);
            EXPECT_TRUE (std::isfinite (normalised)) << p->getParameterID() << " '" << text << "'";
            // getValueForText doesn't set anything itself; returning the current position means
            // that a host which applies the answer moves nothing.
            EXPECT_EQ (normalised, before) << p->getParameterID() << " '" << text << "'";
        }
        // An ordinary text still works after them.
        EXPECT_NEAR (hostView.getValueForText (hostView.getText (0.8f, 0)), 0.8f, 0.02f) << p->getParameterID();
    }
    // Fourteen parameters less three toggles and two choices.
    EXPECT_EQ (checked, 9);
}

// Every float parameter reads back the text it shows, within that text's rounding.
TEST (ParameterSet, EveryFloatParameterReadsBackItsOwnText)
{
    OspraneVovuProcessor processor;

    // Gives half of the last digit shown, the most that rounding can lose. A time of 1234 ms shows
    // "1.23 s" and reads back as 1230, which is 4 off and within the 5 allowed.
    const auto displayStep = [] (const juce::String& id, float value) -> float
    {
        if (id == "time")
            return value >= 1000.0f ? 5.0f : 0.5f;
        // From 1000 Hz the text has one decimal of a kilohertz, a step of 100 Hz; below that it
        // shows whole hertz.
        if (id == "tone" || id == "lowcut")
            return value >= 1000.0f ? 50.0f : 0.5f;
        if (id == "output")
            return 0.05f;
        return 0.005f; // percentages, Dry Drive and its "Off"
    };

    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        if (p == nullptr)
            continue;

        // 201 evenly spaced positions, both ends included.
        for (int step = 0; step <= 200; ++step)
        {
            const auto normalised = static_cast<float> (step) / 200.0f;
            const auto value = p->convertFrom0to1 (normalised);
            auto& hostView = static_cast<juce::AudioProcessorParameter&> (*p);
            const auto text = hostView.getText (normalised, 0);
            const auto back = p->convertFrom0to1 (hostView.getValueForText (text));
            // The small factor and offset leave room for float error when a value lies right on a
            // rounding edge.
            EXPECT_LE (std::abs (back - value), displayStep (p->getParameterID(), value) * 1.0001f + 1.0e-4f)
                << p->getParameterID().toStdString() << " value " << value << " shows '" << text << "' reads " << back;
        }
    }
}
} // namespace
