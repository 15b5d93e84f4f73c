// The editor's idle cost: one full paint of the 860 x 530 panel with the
// software renderer, the partial paints the timer asks for, and one timer
// tick when nothing has changed (which asks for no paint at all). At 30 ticks
// a second, "idle_core_percent" is the share of one core the open, idle
// editor costs.
#include <benchmark/benchmark.h>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <chrono>
#include <cstdlib>

namespace
{
// Every editor holds the update badge, whose service would ask the network:
// point it at a port on 127.0.0.1 where nobody listens.
void keepUpdateCheckLocal()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto address = "http://127.0.0.1:" + juce::String (probe.getBoundPort()) + "/versions.json";
    probe.close();
   #if JUCE_WINDOWS
    _putenv_s ("QUELLIS_UPDATE_URL", address.toRawUTF8());
   #else
    setenv ("QUELLIS_UPDATE_URL", address.toRawUTF8(), 1);
   #endif
}

struct OpenEditor
{
    OpenEditor()
    {
        keepUpdateCheckLocal();
        editor = std::make_unique<OspraneVovuEditor> (processor);
        editor->setVisible (true);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    OspraneVovuProcessor processor;
    std::unique_ptr<OspraneVovuEditor> editor;
};

void fullPaint (benchmark::State& state)
{
    OpenEditor open;
    juce::Image image (juce::Image::ARGB, 860, 530, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (430, 265));
    }
}

// The areas the timer repaints: the readout box, the glow lamp and a panel,
// each with its margin; painted with everything beneath and above it.
void partialPaint (benchmark::State& state)
{
    OpenEditor open;
    juce::Image image (juce::Image::ARGB, 860, 530, true, juce::SoftwareImageType());
    const juce::Rectangle<int> areas[] = { { 480, 20, 152, 54 }, { 788, 32, 32, 32 }, { 634, 102, 200, 194 } };
    const auto area = areas[state.range (0)];

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getCentreX(), area.getCentreY()));
    }
}

void idleTick (benchmark::State& state)
{
    OpenEditor open;
    open.processor.vovuLevel = 0.2f; // a steady signal

    for (int i = 0; i < 100; ++i) // let the glow settle
        open.editor->timerCallback();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        open.editor->timerCallback();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // time per tick x ticks per second, in percent of one core
    const auto ticksPerSecond = 1000.0 / OspraneVovuEditor::timerIntervalMs;
    state.counters["idle_core_percent"] = elapsed.count() / (double) state.iterations() * ticksPerSecond * 100.0;
}
} // namespace

BENCHMARK (fullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (partialPaint)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
