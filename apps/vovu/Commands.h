#pragma once

#include <juce_core/juce_core.h>

namespace vovu::tool
{
// Exit codes: 0 done; 1 a file, the bundle or the plug-in failed;
// 2 the command line was wrong (including unknown parameters and texts a
// parameter cannot read); 130 and 143 interrupted by SIGINT and SIGTERM.
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// The help for one command, or the overview when command is empty.
juce::String helpText (const juce::String& command);

// True for the commands help knows (and the empty overview).
bool isHelpTopic (const juce::String& command);

juce::String versionText();

// The commands, one file each: vovu info, render (a batch with --out-dir),
// snapshot, presets (the bank, its picture with --plot) and preset save.
int runInfo (const juce::StringArray& args);
int runRender (const juce::StringArray& args);
int runSnapshot (const juce::StringArray& args);
int runPresets (const juce::StringArray& args);
int runPreset (const juce::StringArray& args);
} // namespace vovu::tool
