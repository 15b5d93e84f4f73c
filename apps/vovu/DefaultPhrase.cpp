/*
 * Synthesizes a fixed two-second mono signal from plucked notes and a click, without reading a
 * file. One seeded random generator runs through the notes in turn, so the samples depend on the
 * seed and on the order of the note table. Each note is added into the cleared buffer, so notes
 * that overlap mix, and the click goes in last, at 1.5 s, after the last note has ended at 1.45 s.
 */
#include "DefaultPhrase.h"

#include <cmath>
#include <vector>

namespace vovu::tool
{
namespace
{
constexpr double phraseSeconds = 2.0;
constexpr float noteGain = 0.45f;
constexpr float clickGain = 0.6f;
constexpr double clickSeconds = 0.002;
constexpr juce::int64 noiseSeed = 20240611;

struct Note
{
    double startSeconds, hertz, lengthSeconds;
};

// Karplus-Strong: a burst of noise circulating in a delay line one period
// long, averaged on every pass, sounds like a plucked string.
void addPluck (juce::AudioBuffer<float>& out, const Note& note, juce::Random& random)
{
    // The delay line is a whole number of samples: 48000 / 220 rounds to 218, which sounds at
    // about 220.2 Hz. The lower limit of 2 keeps the modulo below from dividing by zero.
    const int period = juce::jmax (2, juce::roundToInt (defaultPhraseRate / note.hertz));
    std::vector<float> line (static_cast<size_t> (period));
    for (auto& s : line)
        s = random.nextFloat() * 2.0f - 1.0f;

    const int start = juce::roundToInt (note.startSeconds * defaultPhraseRate);
    // Cuts a note at the end of the buffer; a start past the end gives a negative length and the
    // loop does not run.
    const int length = juce::jmin (out.getNumSamples() - start, juce::roundToInt (note.lengthSeconds * defaultPhraseRate));
    const int fade = juce::roundToInt (0.05 * defaultPhraseRate);
    float previous = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        auto& s = line[static_cast<size_t> (i % period)];
        const float sample = s;
        // Averaging with the sample before it dulls the tone on each pass, and 0.996 makes it die
        // away.
        s = 0.996f * 0.5f * (sample + previous);
        previous = sample;
        // A ramp over the last 2400 samples (50 ms), so that the cut makes no click of its own.
        const float fadeOut = juce::jmin (1.0f, static_cast<float> (length - i) / static_cast<float> (fade));
        out.addSample (0, start + i, noteGain * sample * fadeOut);
    }
}
} // namespace

juce::AudioBuffer<float> makeDefaultPhrase()
{
    juce::AudioBuffer<float> out (1, juce::roundToInt (phraseSeconds * defaultPhraseRate));
    out.clear();

    juce::Random random (noiseSeed);
    const Note notes[] = { { 0.00, 220.00, 0.60 },    // A3
                           { 0.25, 261.63, 0.55 },    // C4
                           { 0.50, 329.63, 0.50 },    // E4
                           { 0.75, 440.00, 0.70 } };  // A4
    for (const auto& note : notes)
        addPluck (out, note, random);

    // A short click after the notes, to show each repeat sharply.
    const int clickStart = juce::roundToInt (1.5 * defaultPhraseRate);
    const int clickLength = juce::roundToInt (clickSeconds * defaultPhraseRate);
    for (int i = 0; i < clickLength; ++i)
    {
        // Runs from 0 to just below 1 over 96 samples: a half-sine window over three cosine
        // cycles, about 1500 Hz.
        const double t = static_cast<double> (i) / clickLength;
        out.addSample (0, clickStart + i, clickGain * static_cast<float> (std::sin (juce::MathConstants<double>::pi * t)
                                                                           * std::cos (2.0 * juce::MathConstants<double>::pi * 3.0 * t)));
    }
    return out;
}
} // namespace vovu::tool
