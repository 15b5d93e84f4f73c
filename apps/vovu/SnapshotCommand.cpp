/*
 * Runs a separate helper program found beside this executable, passes the arguments on as they
 * came, and relays its text and exit code as the command's own.
 */
#include "Commands.h"

#include "CommandLine.h"

#include <iostream>

namespace vovu::tool
{
namespace
{
constexpr int helperTimeoutMs = 60000;
} // namespace

int runSnapshot (const juce::StringArray& args)
{
   #if JUCE_WINDOWS
    const char* const helperName = "vovu-editor.exe";
   #else
    const char* const helperName = "vovu-editor";
   #endif
    const auto helper = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperName);
    if (! helper.existsAsFile())
        return fail ("the helper " + helper.getFullPathName() + " is missing; build the target vovu-editor");

    // The helper runs in this working directory, so relative paths stay as they are.
    juce::StringArray command { helper.getFullPathName(), "snapshot" };
    command.addArray (args);

    juce::ChildProcess child;
    if (! child.start (command))
        return fail ("cannot run " + helper.getFullPathName());
    // Read before the wait, because a helper with much to print could block on a full pipe and not
    // exit until somebody empties it.
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (helperTimeoutMs))
    {
        child.kill();
        return fail ("the helper " + helper.getFullPathName() + " did not finish");
    }
    // The text is one string by now, so the exit code picks the stream: 0 goes to stdout, anything
    // else to stderr.
    const auto code = static_cast<int> (child.getExitCode());
    (code == 0 ? std::cout : std::cerr) << output << std::flush;
    return code;
}
} // namespace vovu::tool
