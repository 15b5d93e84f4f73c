/*
 * Renders a picture that compares an input and an output signal: a waveform panel for each and,
 * below them, a panel with both peak envelopes in dB. drawPlot is the entry point; it builds one
 * TimeAxis from the longer buffer and hands it to the panel functions, so the same moment sits at
 * the same x everywhere. The panels are cut from the top down, and the envelope panel takes what
 * is left. Within a panel the order is background, grid, signal, then text, as later drawing
 * covers earlier.
 */
#include "Plot.h"

#include <cmath>

namespace vovutool
{
namespace
{
constexpr float envelopeFloorDb = -96.0f;
constexpr float envelopeTopDb = 6.0f;
constexpr float envelopeGridDb = 12.0f;
constexpr double envelopeWindowSeconds = 0.005;
constexpr int marginLeft = 64, marginRight = 20, marginTop = 44, marginBottom = 44, panelGap = 26;

const juce::Colour background (0xff15181c), panelBackground (0xff1d2127), grid (0xff323842), axisText (0xffa9b1bd),
    titleText (0xffe8ecf1), inputColour (0xff7fa7d9), outputLeft (0xffe0a458), outputRight (0xffd0684f);

// The largest magnitude over all channels in [from, to).
float peakOver (const juce::AudioBuffer<float>& audio, int from, int to)
{
    // Stays 0 for an empty range or a buffer without channels, which the envelope shows as its
    // floor.
    float peak = 0.0f;
    to = juce::jmin (to, audio.getNumSamples());
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, from); i < to; ++i)
            peak = juce::jmax (peak, std::abs (audio.getSample (ch, i)));
    return peak;
}

// Rounds range / wantedTicks up to 1, 2, 5 or 10 times a power of ten, so there are never many
// more ticks than wanted. A range of 3 with 8 ticks gives raw 0.375 and magnitude 0.1, hence 0.5.
// The range must be above zero, because the logarithm has no finite value there.
double niceStep (double range, int wantedTicks)
{
    const double raw = range / juce::jmax (1, wantedTicks);
    const double magnitude = std::pow (10.0, std::floor (std::log10 (raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * magnitude >= raw)
            return m * magnitude;
    return 10.0 * magnitude;
}

// Maps seconds to x pixels; left has to match the x of the panels drawn with it.
struct TimeAxis
{
    double seconds;
    int left, width;
    float xFor (double t) const { return static_cast<float> (left + t / seconds * width); }
};

void drawTimeGrid (juce::Graphics& g, const TimeAxis& axis, juce::Rectangle<int> panel, bool labels)
{
    // Aims for a tick about every 110 pixels: a width of 916 asks for 8.
    const double step = niceStep (axis.seconds, juce::jmax (2, axis.width / 110));
    g.setFont (13.0f);
    // The small slack keeps the last tick when the repeated additions drift just above the end.
    for (double t = 0.0; t <= axis.seconds + 1.0e-9; t += step)
    {
        const float x = axis.xFor (t);
        g.setColour (grid);
        g.drawVerticalLine (juce::roundToInt (x), static_cast<float> (panel.getY()), static_cast<float> (panel.getBottom()));
        if (labels)
        {
            g.setColour (axisText);
            g.drawText (juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)),
                        juce::roundToInt (x) - 30, panel.getBottom() + 4, 60, 16, juce::Justification::centred);
        }
    }
}

// colours is indexed by channel, so it needs an entry for each channel of audio.
void drawWaveformPanel (juce::Graphics& g, juce::Rectangle<int> panel, const TimeAxis& axis, const juce::AudioBuffer<float>& audio,
                        double sampleRate, const juce::Colour* colours, const juce::String& name)
{
    g.setColour (panelBackground);
    g.fillRect (panel);
    drawTimeGrid (g, axis, panel, false);

    const float mid = static_cast<float> (panel.getCentreY());
    const float half = static_cast<float> (panel.getHeight()) * 0.5f;
    g.setFont (13.0f);
    for (float a : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
    {
        const float y = mid - a * half;
        g.setColour (grid);
        g.drawHorizontalLine (juce::roundToInt (y), static_cast<float> (panel.getX()), static_cast<float> (panel.getRight()));
        g.setColour (axisText);
        g.drawText (juce::String (a, a == 0.0f ? 0 : 1), panel.getX() - 46, juce::roundToInt (y) - 8, 40, 16, juce::Justification::centredRight);
    }

    // One second at 48000 Hz on 916 pixels gives about 52.4 samples per column, so column 0 covers
    // samples 0 to 51 and column 1 covers 52 to 103.
    const double samplesPerPixel = axis.seconds * sampleRate / axis.width;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        // Later channels are painted over the first, so they are more transparent to let it show
        // through.
        g.setColour (colours[ch].withAlpha (ch == 0 ? 0.95f : 0.7f));
        for (int x = 0; x < axis.width; ++x)
        {
            const int from = static_cast<int> (x * samplesPerPixel);
            // With fewer samples than pixels both ends can truncate to the same index; the extra
            // one makes each column cover at least one sample.
            const int to = juce::jmax (from + 1, static_cast<int> ((x + 1) * samplesPerPixel));
            // The axis follows the longer buffer, so a shorter one leaves the rest of its panel
            // blank.
            if (from >= audio.getNumSamples())
                break;
            // Starts inside out, so the first sample replaces both values.
            float low = 1.0f, high = -1.0f;
            for (int i = from; i < juce::jmin (to, audio.getNumSamples()); ++i)
            {
                const float s = juce::jlimit (-1.0f, 1.0f, audio.getSample (ch, i));
                low = juce::jmin (low, s);
                high = juce::jmax (high, s);
            }
            // The line is at least one pixel tall, which keeps silence visible as a flat trace.
            g.drawVerticalLine (axis.left + x, mid - high * half, juce::jmax (mid - high * half + 1.0f, mid - low * half));
        }
    }

    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText (name, panel.reduced (8, 4), juce::Justification::topLeft);
}

// Gives one point per window, at the loudest sample of all channels, so stereo becomes a single
// curve. An empty buffer gives an empty path.
juce::Path envelopePath (const juce::AudioBuffer<float>& audio, double sampleRate, const TimeAxis& axis, juce::Rectangle<int> panel)
{
    // At 44100 Hz this is 220 samples. The minimum of 1 also keeps the loop below advancing.
    const int window = juce::jmax (1, static_cast<int> (envelopeWindowSeconds * sampleRate));
    auto yFor = [&] (float db)
    {
        const float clamped = juce::jlimit (envelopeFloorDb, envelopeTopDb, db);
        return panel.getY() + (envelopeTopDb - clamped) / (envelopeTopDb - envelopeFloorDb) * panel.getHeight();
    };

    juce::Path path;
    for (int from = 0; from < audio.getNumSamples(); from += window)
    {
        // Zero gain has no finite level, so it is reported as 1 dB below the floor and yFor then
        // clamps it to the bottom edge.
        const float db = juce::Decibels::gainToDecibels (peakOver (audio, from, from + window), envelopeFloorDb - 1.0f);
        // Places the point at the middle of its window rather than at its start.
        const float x = axis.xFor ((from + 0.5 * window) / sampleRate);
        if (from == 0)
            path.startNewSubPath (x, static_cast<float> (yFor (db)));
        else
            path.lineTo (x, static_cast<float> (yFor (db)));
    }
    return path;
}

void drawEnvelopePanel (juce::Graphics& g, juce::Rectangle<int> panel, const TimeAxis& axis, const juce::AudioBuffer<float>& input,
                        const juce::AudioBuffer<float>& output, double sampleRate)
{
    g.setColour (panelBackground);
    g.fillRect (panel);
    drawTimeGrid (g, axis, panel, true);

    // Grid lines at least minGridPixels apart: every 12 dB, or 24 on a small plot.
    constexpr float minGridPixels = 18.0f;
    const float pixelsPerDb = static_cast<float> (panel.getHeight()) / (envelopeTopDb - envelopeFloorDb);
    // The range spans 102 dB, so panels under 153 pixels tall use the 24 dB step. Both steps land
    // exactly on the -96 floor.
    const float gridDb = envelopeGridDb * pixelsPerDb >= minGridPixels ? envelopeGridDb : 2.0f * envelopeGridDb;
    g.setFont (13.0f);
    for (float db = 0.0f; db >= envelopeFloorDb; db -= gridDb)
    {
        const int y = panel.getY() + juce::roundToInt ((envelopeTopDb - db) / (envelopeTopDb - envelopeFloorDb) * panel.getHeight());
        g.setColour (grid);
        g.drawHorizontalLine (y, static_cast<float> (panel.getX()), static_cast<float> (panel.getRight()));
        g.setColour (axisText);
        g.drawText (juce::String (juce::roundToInt (db)), panel.getX() - 46, y - 8, 40, 16, juce::Justification::centredRight);
    }

    g.setColour (inputColour.withAlpha (0.8f));
    g.strokePath (envelopePath (input, sampleRate, axis, panel), juce::PathStrokeType (1.2f));
    g.setColour (outputLeft);
    g.strokePath (envelopePath (output, sampleRate, axis, panel), juce::PathStrokeType (1.6f));

    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText ("Envelope (peak per 5 ms): input blue, output orange", panel.reduced (8, 4), juce::Justification::topLeft);

    // Axis titles.
    g.setColour (axisText);
    g.drawText ("Time (s)", panel.getX(), panel.getBottom() + 20, panel.getWidth(), 18, juce::Justification::centred);
    // Limits the rotation below to the last label; the caller's transform returns when this goes
    // out of scope.
    juce::Graphics::ScopedSaveState save (g);
    // Turns a quarter anticlockwise about the centre of the text box, so the label reads upwards
    // in the left margin.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 14.0f, static_cast<float> (panel.getCentreY())));
    g.drawText ("Level (dB)", 14 - 60, panel.getCentreY() - 9, 120, 18, juce::Justification::centred);
}
} // namespace

// width must exceed the two side margins, 84 pixels together, and sampleRate must be positive, as
// both end up as divisors.
juce::Image drawPlot (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                      double sampleRate, const juce::String& title, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    // At least one sample, so that two empty buffers still give an axis longer than zero for
    // niceStep and xFor.
    const int samples = juce::jmax (1, juce::jmax (input.getNumSamples(), output.getNumSamples()));
    const TimeAxis axis { samples / sampleRate, marginLeft, width - marginLeft - marginRight };

    const int usable = height - marginTop - marginBottom - 2 * panelGap;
    // Each waveform gets three tenths of the usable height. At a height of 600, usable is 460, the
    // waveforms get 138 each and the envelope the remaining 184.
    const int waveHeight = usable * 3 / 10;
    auto area = juce::Rectangle<int> (marginLeft, marginTop, axis.width, height - marginTop - marginBottom);
    // Each removeFromTop shrinks area, so the order of these calls sets the order of the panels.
    const auto inputPanel = area.removeFromTop (waveHeight);
    area.removeFromTop (panelGap);
    const auto outputPanel = area.removeFromTop (waveHeight);
    area.removeFromTop (panelGap);
    const auto envelopePanel = area;

    g.setColour (titleText);
    g.setFont (17.0f);
    g.drawText (title, marginLeft, 10, axis.width, 24, juce::Justification::centredLeft);

    const juce::Colour inputColours[] = { inputColour, inputColour.brighter (0.4f) };
    const juce::Colour outputColours[] = { outputLeft, outputRight };
    drawWaveformPanel (g, inputPanel, axis, input, sampleRate, inputColours, "Input");
    drawWaveformPanel (g, outputPanel, axis, output, sampleRate, outputColours,
                       output.getNumChannels() > 1 ? "Output: left orange, right red" : "Output");
    drawEnvelopePanel (g, envelopePanel, axis, input, output, sampleRate);
    return image;
}
} // namespace vovutool
