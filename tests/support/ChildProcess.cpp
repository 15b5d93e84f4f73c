/*
 * Forks and executes a command with its output sent to a log, then polls until it ends. isRunning
 * does the reaping: it fills result with the exit status and peak memory, which wait hands back.
 * Once reaped is set, no more signals go out, since the system may reuse the pid.
 */
#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

ChildUnderTest::ChildUnderTest (const juce::StringArray& command, const juce::File& folder, const juce::File& log)
{
    std::vector<std::string> args;
    for (const auto& a : command)
        args.push_back (a.toStdString());
    // These pointers refer into args, so args must be complete first: growing it could move the
    // strings.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto logPath = log.getFullPathName().toStdString();

    pid = ::fork();
    if (pid == 0)
    {
        const int fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir (folderPath.c_str()) != 0)
            ::_exit (127);
        ::dup2 (fd, 1);
        ::dup2 (fd, 2);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
}

ChildUnderTest::~ChildUnderTest()
{
    if (pid > 0 && ! reaped)
    {
        ::kill (pid, SIGKILL);
        wait (10000);
    }
}

bool ChildUnderTest::isRunning()
{
    if (pid <= 0 || reaped)
        return false;
    int status = 0;
    struct rusage usage {};
    const int r = ::wait4 (pid, &status, WNOHANG, &usage);
    if (r == pid)
    {
        reaped = true;
        // Linux reports ru_maxrss in kilobytes, so 2048 becomes 2097152 bytes.
        result.maxRssBytes = static_cast<juce::int64> (usage.ru_maxrss) * 1024;
        if (WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        if (WIFSIGNALED (status))
            result.signal = WTERMSIG (status);
        return false;
    }
    // Zero means the child is still running; -1, an error, also ends the polling.
    return r == 0;
}

void ChildUnderTest::sendSignal (int signalNumber)
{
    if (pid > 0 && ! reaped)
        ::kill (pid, signalNumber);
}

FinishedProcess ChildUnderTest::wait (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            result.timedOut = true;
            ::kill (pid, SIGKILL);
            // SIGKILL takes effect asynchronously, so polling continues until the child is reaped
            // and its memory figure recorded.
            while (isRunning())
                juce::Thread::sleep (5);
            break;
        }
        juce::Thread::sleep (5);
    }
    return result;
}
