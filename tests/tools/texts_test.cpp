// Every text a parameter shows (in `vovu info`'s table, on the editor's
// knobs and switches) is a text `--set` accepts, and gives that text back.

#include "ToolRig.h"

#include "plugin/ParameterTable.h"
#include "hosting/PluginHost.h"

#include <array>

namespace
{
// The identifiers in host order, read from the table at compile time.
constexpr auto parameterIds = []
{
    std::array<const char*, static_cast<size_t> (numParameters)> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterFacts[i].id;
    return ids;
}();

TEST_F (ToolTest, EveryTextAParameterShowsIsAccepted)
{
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 10, 0.5f), 48000.0, 16));

    vovu::hosting::PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.scan (builtBundle(), error)) << error;
    auto instance = host.createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), numParameters);

    constexpr int valuesPerParameter = 40;
    for (int p = 0; p < numParameters; ++p)
    {
        auto* parameter = parameters[p];
        const juce::String id = parameterIds[static_cast<size_t> (p)];
        SCOPED_TRACE (id.toStdString());
        juce::StringArray texts;
        const int steps = parameter->getNumSteps();
        const int count = steps > 1 && steps <= 64 ? steps : valuesPerParameter + 1;
        for (int i = 0; i < count; ++i)
            texts.addIfNotAlreadyThere (parameter->getText (static_cast<float> (i) / static_cast<float> (count - 1), 64));
        texts.addIfNotAlreadyThere (parameter->getText (parameter->getDefaultValue(), 64));

        juce::StringArray args { "render", "in.wav", "out.wav", "--tail", "0" };
        for (const auto& t : texts)
            args.addArray ({ "--set", id + "=" + t });
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        for (const auto& t : texts)
            EXPECT_TRUE (result.output.contains (id + " = " + t)) << t << "\n" << result.output;
    }
}
} // namespace
