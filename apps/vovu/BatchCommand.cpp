#include "Commands.h"

#include "CommandLine.h"
#include "Progress.h"
#include "RenderJob.h"

#include <atomic>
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

bool isAudioFileName (const juce::File& f)
{
    return f.hasFileExtension ("wav;aif;aiff;flac");
}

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
    RenderJob job;
    bool ok = false;
    juce::String error;
    RenderReport report;
};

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

    // The inputs: files as named, folders as their audio files.
    std::vector<BatchItem> items;
    juce::StringArray outputNames;
    for (const auto& name : line.positional)
    {
        const auto f = fileFromArgument (name);
        juce::Array<juce::File> found;
        if (f.isDirectory())
        {
            for (const auto& child : f.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
                if (isAudioFileName (child) && ! child.isHidden())
                    found.add (child);
            found.sort();
            if (found.isEmpty())
                return fail ("the folder " + name + " holds no .wav, .aif, .aiff or .flac files", exitUsage);
        }
        else
        {
            found.add (f);
        }
        for (const auto& in : found)
        {
            if (static_cast<int> (items.size()) >= maxBatchFiles)
                return fail ("a batch takes at most " + juce::String (maxBatchFiles) + " files", exitUsage);
            BatchItem item;
            item.job.input = in;
            item.job.inputName = f.isDirectory() ? name + (name.endsWithChar ('/') ? "" : "/") + in.getFileName() : name;
            item.job.output = outDir.getChildFile (in.getFileName());
            item.job.outputName = item.job.output.getFullPathName();
            item.job.wantFloat = line.flags.contains ("--float");
            if (outputNames.contains (item.job.output.getFullPathName()))
                return fail ("two inputs are named " + in.getFileName() + "; their outputs in " + outDir.getFullPathName() + " would collide", exitUsage);
            outputNames.add (item.job.output.getFullPathName());
            items.push_back (std::move (item));
        }
    }

    vovu::hosting::PluginHost host (format);
    juce::String error;
    if (! loadHost (line, host, error))
        return fail (error);

    // One instance per worker, made and set up here, each then used by its worker alone.
    jobs = juce::jmin (jobs, static_cast<int> (items.size()));
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    juce::StringArray applied;
    for (int w = 0; w < jobs; ++w)
    {
        OpenedPlugin opened;
        int code = exitFailure;
        if (! openPlugin (host, line, 48000.0, options.blockSize, settings, opened, error, code))
            return fail (error + "; nothing was written", code);
        applied = opened.applied;
        instances.push_back (std::move (opened.instance));
    }
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << std::endl;
    std::cout << "Rendering " << items.size() << " file" << (items.size() == 1 ? "" : "s") << " into " << outDir.getFullPathName()
              << " with " << jobs << " job" << (jobs == 1 ? "" : "s") << std::endl;

    std::atomic<size_t> next { 0 };
    std::atomic<int> finished { 0 };
    MainThreadSteps mainThread;
    RenderOptions workerOptions = options;
    workerOptions.onMessageThread = [&mainThread] (const std::function<void()>& step) { mainThread.run (step); };
    std::vector<std::atomic<int>> perMille (static_cast<size_t> (jobs));
    for (auto& p : perMille)
        p.store (0);

    auto worker = [&] (int w)
    {
        auto& instance = *instances[static_cast<size_t> (w)];
        for (size_t i; (i = next.fetch_add (1)) < items.size();)
        {
            auto& item = items[i];
            item.job.settingsText = applied.joinIntoString (", ");
            PreparedRender prepared;
            int code = 0;
            perMille[static_cast<size_t> (w)].store (0);
            item.ok = prepared.prepare (item.job, item.error, code)
                   && prepared.run (instance, workerOptions, [&] (double f) { perMille[static_cast<size_t> (w)].store (static_cast<int> (f * 1000.0)); },
                                    item.report, item.error);
            perMille[static_cast<size_t> (w)].store (0);
            finished.fetch_add (1);
        }
    };

    {
        // The framework's VST3 hosting takes the message-manager lock to
        // prepare an instance, so workers hand those steps to this thread, the
        // message thread, which otherwise waits and draws the progress.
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
    instances.clear();

    // The table of results.
    int failed = 0;
    int nameWidth = 4;
    for (const auto& item : items)
        nameWidth = juce::jmin (48, juce::jmax (nameWidth, item.job.inputName.length()));
    std::cout << "\n" << juce::String ("FILE").paddedRight (' ', nameWidth) << "  RESULT  LENGTH     OUT PEAK    NOTES\n";
    for (const auto& item : items)
    {
        std::cout << item.job.inputName.paddedRight (' ', nameWidth) << "  ";
        if (! item.ok)
        {
            ++failed;
            std::cout << "FAILED  " << juce::String ("-").paddedRight (' ', 9) << "  " << juce::String ("-").paddedRight (' ', 10) << "  " << item.error << "\n";
            continue;
        }
        const auto& r = item.report;
        const auto seconds = static_cast<double> (r.result.outputSamples) / r.info.sampleRate;
        std::cout << "ok      " << (juce::String (seconds, 2) + " s").paddedRight (' ', 9) << "  "
                  << (juce::String (r.out.peakDb(), 1) + " dBFS").paddedRight (' ', 10) << "  "
                  << (r.warnings.isEmpty() ? juce::String ("-") : r.warnings.joinIntoString ("; ")) << "\n";
    }
    std::cout << "\n" << (items.size() - static_cast<size_t> (failed)) << " of " << items.size() << " rendered"
              << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String()) << std::endl;
    return failed > 0 ? exitFailure : 0;
}
} // namespace vovu::tool
