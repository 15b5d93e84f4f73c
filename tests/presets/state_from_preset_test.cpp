// The state inside each factory preset file is the plug-in's own state blob:
// the processor restores it through setStateInformation, and a processor set
// to the preset's values saves the same blob.

#include <gtest/gtest.h>

#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "hosting/PresetFile.h"
#include "tests/support/FactoryBankValues.h"

namespace
{
// The parameter is an index into two tables at once, factoryPresets and bankvalues::rows, so both
// must list the presets in the same order.
class PresetState : public ::testing::TestWithParam<int>
{
protected:
    const FactoryPreset& preset() const { return factoryPresets[GetParam()]; }

    // Does not stop the test by itself: a file that cannot be read records a failure, and a
    // missing component chunk gives an empty block, so callers must check the size before they use
    // the bytes.
    juce::MemoryBlock componentState() const
    {
        vovu::hosting::vst3preset::PresetFile file;
        juce::String error;
        const auto path = juce::File (VOVU_PRESET_DIR).getChildFile (juce::String (preset().name) + ".vstpreset");
        EXPECT_TRUE (vovu::hosting::vst3preset::read (path, file, error)) << error;
        const auto* chunk = file.find (vovu::hosting::vst3preset::componentChunk);
        return chunk != nullptr ? chunk->data : juce::MemoryBlock();
    }

    // A processor with the preset's values typed into its parameters.
    static void setByText (OspraneVovuProcessor& processor, const FactoryPreset& preset)
    {
        for (const auto& value : presetSettings (preset))
        {
            auto* parameter = processor.apvts.getParameter (value.id);
            // The text goes through the parameter's own parser, which yields the normalised 0 to 1
            // value that setValueNotifyingHost expects.
            parameter->setValueNotifyingHost (parameter->getValueForText (value.text));
        }
    }
};

TEST_P (PresetState, RestoresThroughSetStateInformationToTheTablesValues)
{
    const auto& row = bankvalues::rows[GetParam()];
    ASSERT_EQ (bankvalues::numRows, numFactoryPresets);
    // Comparing names catches a reordered table here, before it shows up as a list of wrong
    // values.
    ASSERT_STREQ (row.name, preset().name);
    const auto state = componentState();
    ASSERT_FALSE (state.isEmpty());

    OspraneVovuProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (size_t i = 0; i < std::size (bankvalues::ids); ++i)
    {
        const auto actual = restored.apvts.getRawParameterValue (bankvalues::ids[i])->load();
        EXPECT_TRUE (bankvalues::sameValue (actual, row.values[i])) << bankvalues::ids[i] << ": " << actual << ", not " << row.values[i];
    }
}

TEST_P (PresetState, IsThePluginsOwnStateBlob)
{
    const auto state = componentState();
    OspraneVovuProcessor typed;
    setByText (typed, preset());
    juce::MemoryBlock own;
    typed.getStateInformation (own);
    // The size check must come first, because the next line copies own.getSize() bytes out of
    // state. The chunk may be longer than the saved blob; bytes past that length are not compared.
    ASSERT_GE (state.getSize(), own.getSize());
    EXPECT_EQ (juce::MemoryBlock (state.getData(), own.getSize()), own);
}

INSTANTIATE_TEST_SUITE_P (Bank, PresetState, ::testing::Range (0, numFactoryPresets));
} // namespace
