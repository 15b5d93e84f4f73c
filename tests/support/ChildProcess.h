#pragma once

#include <juce_core/juce_core.h>

// Starts the tool as a child process without a shell, so that a test can
// signal it and learn its peak memory. POSIX only.
struct FinishedProcess
{
    int exitCode = -1;          // -1 when it did not exit normally
    int signal = 0;             // the signal that ended it, if any
    juce::int64 maxRssBytes = 0;
    bool timedOut = false;
};

class ChildUnderTest
{
public:
    // Runs command (program first) in folder; standard output and error go to log.
    ChildUnderTest (const juce::StringArray& command, const juce::File& folder, const juce::File& log);
    ~ChildUnderTest();

    bool started() const { return pid > 0; }
    bool isRunning();
    void sendSignal (int signalNumber);
    FinishedProcess wait (int timeoutMs);

private:
    int pid = -1;
    bool reaped = false;
    FinishedProcess result;
};
