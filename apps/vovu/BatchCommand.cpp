#include "Commands.h"

#include "CommandLine.h"
#include "Progress.h"
#include "RenderJob.h"
#include "TerminalText.h"
#include "apps/shared/Platform.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace vovu::tool
{
namespace
{
constexpr int maxJobs = 64;
constexpr int maxBatchFiles = 10000;

// Steps the workers hand to the message thread, run there one at a time.
class MainThreadSteps
{
public:
    // From a worker: returns once the step has run on the message thread.
    void run (const std::function<void()>& step)
    {
        Request request { &step };
        std::unique_lock<std::mutex> lock (mutex);
        waiting.push_back (&request);
        arrived.notify_all();
        done.wait (lock, [&request] { return request.finished; });
    }

    // On the message thread: runs what is waiting, or waits up to ms for it.
    void serveFor (int ms)
    {
        std::unique_lock<std::mutex> lock (mutex);
        arrived.wait_for (lock, std::chrono::milliseconds (ms), [this] { return ! waiting.empty(); });
        while (! waiting.empty())
        {
            auto* request = waiting.front();
            waiting.pop_front();
            lock.unlock();
            (*request->step)();
            lock.lock();
            request->finished = true;
            done.notify_all();
        }
    }

private:
    struct Request
    {
        const std::function<void()>* step;
        bool finished = false;
    };
    std::mutex mutex;
    std::condition_variable arrived, done;
    std::deque<Request*> waiting;
};

struct BatchItem
{
    enum class State { waiting, rendered, failed, interrupted };
    RenderJob job;
    State state = State::waiting;
    juce::String error;
    RenderReport report;
};

// A row of the table for an input that fails before any rendering.
BatchItem failedInput (const juce::String& inputName, const juce::String& why)
{
    BatchItem item;
    item.job.inputName = inputName;
    item.state = BatchItem::State::failed;
    item.error = why;
    return item;
}

juce::String joinedName (const juce::String& folderName, const juce::String& child)
{
    return folderName + (folderName.endsWithChar ('/') ? "" : "/") + child;
}

// The table of results, in the order the inputs were given; an interrupted
// batch lists what was finished and what was not.
int printTable (const std::vector<BatchItem>& items, int signalNumber)
{
    int failed = 0, rendered = 0, unfinished = 0;
    int nameWidth = 4;
    for (const auto& item : items)
        nameWidth = juce::jmin (48, juce::jmax (nameWidth, displayWidth (shownText (item.job.inputName))));
    std::cout << "\n" << paddedShown ("FILE", nameWidth) << "  RESULT       LENGTH     OUT PEAK    NOTES\n";
    for (const auto& item : items)
    {
        std::cout << paddedShown (item.job.inputName, nameWidth) << "  ";
        const auto none = juce::String ("-").paddedRight (' ', 9) + "  " + juce::String ("-").paddedRight (' ', 10) + "  ";
        switch (item.state)
        {
            case BatchItem::State::rendered:
            {
                ++rendered;
                const auto& r = item.report;
                const auto seconds = static_cast<double> (r.result.outputSamples) / r.info.sampleRate;
                std::cout << "ok           " << (juce::String (seconds, 2) + " s").paddedRight (' ', 9) << "  "
                          << (juce::String (r.out.peakDb(), 1) + " dBFS").paddedRight (' ', 10) << "  "
                          << shownText (r.warnings.isEmpty() ? juce::String ("-") : r.warnings.joinIntoString ("; ")) << "\n";
                break;
            }
            case BatchItem::State::failed:
                ++failed;
                std::cout << "FAILED       " << none << shownText (item.error) << "\n";
                break;
            case BatchItem::State::interrupted:
            case BatchItem::State::waiting:
                ++unfinished;
                std::cout << "NOT RENDERED " << none << (item.state == BatchItem::State::interrupted ? "interrupted; nothing was written" : "not started") << "\n";
                break;
        }
    }
    std::cout << "\n" << rendered << " of " << items.size() << " rendered";
    if (failed > 0)
        std::cout << ", " << failed << " failed";
    if (unfinished > 0)
        std::cout << ", " << unfinished << " not rendered (interrupted by " << (signalNumber == SIGINT ? "Ctrl-C" : "SIGTERM") << ")";
    std::cout << std::endl;
    return failed > 0 ? exitFailure : 0;
}
} // namespace

int runBatch (const CommandLine& line, vovu::hosting::PluginFormat format, const RenderOptions& options, const juce::Array<Setting>& settings)
{
    for (const char* notHere : { "--plot", "--plot-size", "--phrase", "--force" })
        if (line.has (notHere) || line.flags.contains (notHere))
            return fail (juce::String (notHere) + " is for single renders, not with --out-dir", exitUsage);
    if (line.positional.isEmpty())
        return fail ("--out-dir DIR renders the files named before it: vovu render IN... --out-dir DIR", exitUsage);

    const auto outDir = fileFromArgument (line.value ("--out-dir"));
    if (! outDir.isDirectory())
        return fail ("--out-dir " + line.value ("--out-dir") + (outDir.exists() ? " is not a folder" : " does not exist"), exitUsage);

    int jobs = juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());
    if (line.has ("--jobs"))
    {
        double number = 0.0;
        if (! parseNumber (line.value ("--jobs"), 1, maxJobs, number) || number != std::floor (number))
            return fail ("--jobs takes a whole number from 1 to " + juce::String (maxJobs), exitUsage);
        jobs = static_cast<int> (number);
    }
    const bool toFloat = line.flags.contains ("--float");

    // The inputs: files as named, folders as their audio files. An input that
    // cannot be taken (a folder with no audio, a name that is no text) is a
    // failed row of the table, not the end of the batch.
    std::vector<BatchItem> items;
    juce::StringArray outputNames;
    const auto add = [&] (const juce::File& in, const juce::String& inputName) -> bool
    {
        BatchItem item;
        item.job.input = in;
        item.job.inputName = inputName;
        // --float writes 32-bit float WAV, whatever the input's container.
        item.job.output = outDir.getChildFile (toFloat ? in.getFileNameWithoutExtension() + ".wav" : in.getFileName());
        item.job.outputName = item.job.output.getFullPathName();
        item.job.wantFloat = toFloat;
        if (outputNames.contains (item.job.output.getFullPathName()))
        {
            fail ("two inputs are named " + shownText (item.job.output.getFileName()) + "; their outputs in " + shownText (outDir.getFullPathName())
                  + " would collide; nothing was rendered", exitUsage);
            return false;
        }
        outputNames.add (item.job.output.getFullPathName());
        items.push_back (std::move (item));
        return true;
    };
    for (const auto& name : line.positional)
    {
        const auto f = fileFromArgument (name);
        if (platform::fileKind (f) != platform::FileKind::folder)
        {
            if (! add (f, name))
                return exitUsage;
            continue;
        }
        auto entries = platform::listFolder (f);
        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
        int audio = 0;
        for (const auto& entry : entries)
        {
            if (entry.name.startsWithChar ('.') || ! juce::File ("/" + entry.name).hasFileExtension ("wav;aif;aiff;flac"))
                continue;
            ++audio;
            if (! entry.nameIsText)
                items.push_back (failedInput (joinedName (name, entry.name), "its name is not valid UTF-8, so vovu cannot name it safely; rename it"));
            else if (platform::fileKind (entry.file) != platform::FileKind::folder && ! add (entry.file, joinedName (name, entry.name)))
                return exitUsage;
        }
        if (audio == 0)
            items.push_back (failedInput (name, "the folder holds no .wav, .aif, .aiff or .flac files"));
        if (static_cast<int> (items.size()) > maxBatchFiles)
            return fail ("a batch takes at most " + juce::String (maxBatchFiles) + " files", exitUsage);
    }

    // No output may land on any input of the batch, by whatever name or link
    // reaches it: outputs are checked against every input's file identity.
    std::vector<platform::FileId> inputIds;
    for (const auto& item : items)
        if (item.state == BatchItem::State::waiting)
            if (const auto id = platform::fileId (item.job.input))
                inputIds.push_back (*id);
    std::sort (inputIds.begin(), inputIds.end());
    for (auto& item : items)
        item.job.protectedInputs = &inputIds;

    vovu::hosting::PluginHost host (format);
    juce::String error;
    if (! loadHost (line, host, error))
        return fail (error);

    // The preset and the settings are checked once before anything runs.
    {
        OpenedPlugin opened;
        int code = exitFailure;
        if (! openPlugin (host, line, 48000.0, options.blockSize, settings, opened, error, code))
            return fail (error + "; nothing was written", code);
        for (auto& item : items)
            item.job.settingsText = opened.applied.joinIntoString (", ");
        if (! opened.applied.isEmpty())
            std::cout << "Settings: " << opened.applied.joinIntoString (", ") << std::endl;
        for (const auto& w : opened.warnings)
            std::cerr << "vovu: warning: " << w << std::endl;
    }
    const auto toRender = static_cast<int> (std::count_if (items.begin(), items.end(), [] (const auto& i) { return i.state == BatchItem::State::waiting; }));
    jobs = juce::jmax (1, juce::jmin (jobs, toRender));
    std::cout << "Rendering " << toRender << " file" << (toRender == 1 ? "" : "s") << " into " << shownText (outDir.getFullPathName())
              << " with " << jobs << " job" << (jobs == 1 ? "" : "s") << std::endl;

    // Ctrl-C and SIGTERM stop the batch at the next block: the file being
    // rendered is dropped whole, and the table says what was finished.
    platform::stopByRequest (true);
    std::atomic<size_t> next { 0 };
    std::atomic<int> finished { 0 };
    MainThreadSteps mainThread;
    RenderOptions workerOptions = options;
    workerOptions.onMessageThread = [&mainThread] (const std::function<void()>& step) { mainThread.run (step); };
    workerOptions.shouldStop = [] { return platform::stopRequested() != 0; };
    std::vector<std::atomic<int>> perMille (static_cast<size_t> (jobs));
    for (auto& p : perMille)
        p.store (0);

    // Each file gets a plug-in instance of its own, set up as a single render
    // sets one up, so that every output is what a single render of its input
    // gives, whatever ran before it.
    auto worker = [&] (int w)
    {
        auto& progress = perMille[static_cast<size_t> (w)];
        for (size_t i; (i = next.fetch_add (1)) < items.size();)
        {
            auto& item = items[i];
            if (item.state != BatchItem::State::waiting || platform::stopRequested() != 0)
            {
                finished.fetch_add (1);
                continue;
            }
            progress.store (0);
            PreparedRender prepared;
            int code = 0;
            bool ok = prepared.prepare (item.job, item.error, code);
            OpenedPlugin opened;
            if (ok)
                mainThread.run ([&] { ok = openPlugin (host, line, prepared.sampleRate(), options.blockSize, settings, opened, item.error, code); });
            if (ok)
                ok = prepared.run (*opened.instance, workerOptions, [&progress] (double f) { progress.store (static_cast<int> (f * 1000.0)); },
                                   item.report, item.error);
            if (opened.instance != nullptr)
                mainThread.run ([&opened] { opened.instance.reset(); });
            item.state = ok ? BatchItem::State::rendered
                            : (platform::stopRequested() != 0 ? BatchItem::State::interrupted : BatchItem::State::failed);
            progress.store (0);
            finished.fetch_add (1);
        }
    };

    {
        // The framework's VST3 hosting takes the message-manager lock to
        // create and prepare an instance, so workers hand those steps to this
        // thread, the message thread, which otherwise waits and draws the progress.
        ProgressBar bar ("Rendering", standardErrorIsTerminal() ? ProgressBar::minimumAudioSeconds + 1.0 : 0.0);
        std::vector<std::thread> threads;
        for (int w = 0; w < jobs; ++w)
            threads.emplace_back (worker, w);
        while (finished.load() < static_cast<int> (items.size()))
        {
            mainThread.serveFor (100);
            double running = 0.0;
            for (auto& p : perMille)
                running += p.load() / 1000.0;
            bar.update ((finished.load() + running) / static_cast<double> (items.size()));
        }
        for (auto& t : threads)
            t.join();
    }

    const int signalNumber = platform::stopRequested();
    const int code = printTable (items, signalNumber);
    if (signalNumber != 0)
        platform::exitForSignal (signalNumber);
    platform::stopByRequest (false);
    return code;
}
} // namespace vovu::tool
