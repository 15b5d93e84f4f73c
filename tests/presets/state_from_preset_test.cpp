// The state inside each factory preset file is the plug-in's own state blob:
// the processor restores it through setStateInformation, and a processor set
// to the preset's values saves the same blob.

#include <gtest/gtest.h>

#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "tools/common/Vst3PresetFile.h"

namespace
{
// A value saved as text in the state and read back lands this close to
// where the parameter's own parsing put it (float rounding through a skewed range).
constexpr float savedValueTolerance = 1.0e-6f;

class PresetState : public ::testing::TestWithParam<int>
{
protected:
    const FactoryPreset& preset() const { return factoryPresets[GetParam()]; }

    juce::MemoryBlock componentState() const
    {
        vst3preset::PresetFile file;
        juce::String error;
        const auto path = juce::File (VOVU_PRESET_DIR).getChildFile (juce::String (preset().name) + ".vstpreset");
        EXPECT_TRUE (vst3preset::read (path, file, error)) << error;
        const auto* chunk = file.find (vst3preset::componentChunk);
        return chunk != nullptr ? chunk->data : juce::MemoryBlock();
    }

    // A processor with the preset's values typed into its parameters.
    static void setByText (OspraneVovuProcessor& processor, const FactoryPreset& preset)
    {
        for (const auto& value : presetValues (preset))
        {
            auto* parameter = processor.apvts.getParameter (value.id);
            parameter->setValueNotifyingHost (parameter->getValueForText (value.text));
        }
    }
};

TEST_P (PresetState, RestoresThroughSetStateInformationToTheTablesValues)
{
    const auto state = componentState();
    ASSERT_FALSE (state.isEmpty());

    OspraneVovuProcessor restored, typed;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    setByText (typed, preset());
    for (const auto& fact : parameterFacts)
    {
        auto* parameter = restored.apvts.getParameter (fact.id);
        const auto expected = typed.apvts.getParameter (fact.id)->getValue();
        EXPECT_NEAR (parameter->getValue(), expected, savedValueTolerance) << fact.id;
        EXPECT_EQ (parameter->getText (parameter->getValue(), 64), parameter->getText (expected, 64)) << fact.id;
    }
}

TEST_P (PresetState, IsThePluginsOwnStateBlob)
{
    const auto state = componentState();
    OspraneVovuProcessor typed;
    setByText (typed, preset());
    juce::MemoryBlock own;
    typed.getStateInformation (own);
    ASSERT_GE (state.getSize(), own.getSize());
    EXPECT_EQ (juce::MemoryBlock (state.getData(), own.getSize()), own);
}

INSTANTIATE_TEST_SUITE_P (Bank, PresetState, ::testing::Range (0, numFactoryPresets));
} // namespace
