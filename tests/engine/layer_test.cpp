// The engine is the lowest layer of the plug-in: its files include the
// standard library, the framework and each other, and nothing else of the
// project (plugin/ uses the engine, never the reverse).
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
TEST (EngineLayer, IncludesOnlyItsOwnFilesOfTheProject)
{
    const juce::File engineDir (VOVU_ENGINE_DIR);
    const auto files = engineDir.findChildFiles (juce::File::findFiles, false, "*.h;*.cpp");
    ASSERT_GT (files.size(), 10);

    for (const auto& file : files)
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
        {
            const auto trimmed = line.trim();
            if (! trimmed.startsWith ("#include \""))
                continue;
            const auto included = trimmed.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            EXPECT_FALSE (included.containsChar ('/')) << file.getFileName() << ": " << trimmed;
            EXPECT_TRUE (engineDir.getChildFile (included).existsAsFile()) << file.getFileName() << ": " << trimmed;
        }
    }
}
} // namespace
