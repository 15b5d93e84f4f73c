#pragma once

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

// Runs the vovu command in a fresh temporary folder and makes and reads the
// audio files it works on.

struct ToolRun
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    juce::String formatName;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs vovu with args (the bundle under test is added for render and
    // info) in the temporary folder. shellPrefix, when given, is shell text
    // run before vovu in the same shell (limits, traps).
    ToolRun run (juce::StringArray args, bool withBundle = true, const juce::String& shellPrefix = {});

    // The full command line run() would start, for tests that start it themselves.
    static juce::StringArray commandFor (juce::StringArray args, bool withBundle = true);

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    static bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);
    static bool read (const juce::File& file, AudioFile& result);

    // The names in the temporary folder, sorted.
    juce::StringArray listing() const;

    static juce::File builtBundle();

    juce::File folder;
};

// A mono or stereo buffer of silence with one sample set.
juce::AudioBuffer<float> impulse (int channels, int length, int at, float amplitude);

// Deterministic noise bursts (a few hundred ms each) separated by silence.
juce::AudioBuffer<float> bursts (int channels, int length, double sampleRate);

// The index of the largest magnitude of one channel in [from, to).
int peakIndex (const juce::AudioBuffer<float>& audio, int channel, int from, int to);
