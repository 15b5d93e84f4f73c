/*
 * Condenses audio into a bounded number of low/high bins while it streams past, then draws
 * waveforms and dBFS envelopes from the bins alone. A PlotRecorder learns the greatest length at
 * construction, which fixes the width of a bin for input and output alike; blocks are then added
 * in order, and drawing follows the last one. drawPlot stacks three waveform lanes and an envelope
 * panel over one time axis. startGridPlot makes an empty sheet instead, on which drawEnvelopeCell
 * draws one recording into each rectangle from gridCell. Images use the software renderer, so no
 * display is involved.
 */
#include "Plot.h"

#include <cmath>

namespace vovu::tool
{
// Rounds the bin width up, so that maxFrames fit into maxBins: if maxBins were 1000, 2500 frames
// would give (2500 + 999) / 1000 = 3 frames per bin and 834 bins. A length of 0 still gives a
// width of 1, which keeps the divisions by it valid.
PlotRecorder::PlotRecorder (double rate, juce::int64 maxFrames, int channels)
    : sampleRate (rate),
      framesPerBin (static_cast<int> (juce::jmax<juce::int64> (1, (maxFrames + maxBins - 1) / maxBins))),
      inputChannels (juce::jlimit (1, 2, channels))
{
    // One more than maxBins, since add() accepts that index too; the vectors then need not
    // reallocate while audio runs.
    input.reserve (maxBins + 1);
    output.reserve (maxBins + 1);
}

// frames is the caller's running count, so a bin can begin in one block and be completed by the
// next. channels may be at most 2 and no more than the block has.
void PlotRecorder::add (std::vector<Bin>& bins, juce::int64& frames, int perBin, const juce::AudioBuffer<float>& block, int channels, int count)
{
    for (int i = 0; i < count; ++i, ++frames)
    {
        const auto index = static_cast<size_t> (frames / perBin);
        // Returning here also stops the count, so surplus audio does not stretch the time axis.
        if (index > static_cast<size_t> (maxBins))
            return; // beyond the longest announced; never drawn
        if (index >= bins.size())
            bins.resize (index + 1);
        auto& bin = bins[index];
        for (int ch = 0; ch < channels; ++ch)
        {
            const float s = block.getSample (ch, i);
            // NaN and infinities count as silence; otherwise a single one could spoil the range of
            // its bin.
            const float v = std::isfinite (s) ? s : 0.0f;
            // The first frame sets both ends. Starting from zero instead would stretch a range
            // such as 0.2 to 0.3 down to 0.
            if (! bin.used)
            {
                bin.low[ch] = v;
                bin.high[ch] = v;
            }
            else
            {
                bin.low[ch] = juce::jmin (bin.low[ch], v);
                bin.high[ch] = juce::jmax (bin.high[ch], v);
            }
        }
        // Set after the channel loop, so that the second channel's first sample also initialises
        // its range.
        bin.used = true;
    }
}

// Reads as many channels as the constructor was told, so the block must hold at least that many.
void PlotRecorder::addInput (const juce::AudioBuffer<float>& block, int count)
{
    add (input, inputFrames, framesPerBin, block, inputChannels, count);
}

void PlotRecorder::addOutput (const juce::AudioBuffer<float>& block, int count)
{
    add (output, outputFrames, framesPerBin, block, juce::jmin (2, block.getNumChannels()), count);
}

namespace
{
constexpr float envelopeFloorDb = -108.0f;
constexpr float envelopeTopDb = 12.0f;
constexpr float envelopeGridDb = 12.0f;
// The left margin holds two things side by side: the rotated title at 4 to 20 pixels, and the
// scale labels from 76 - 52 = 24 onwards.
constexpr int marginLeft = 76, marginRight = 20, marginTop = 44, marginBottom = 48, panelGap = 20;

const juce::Colour background (0xff15181c), panelBackground (0xff1d2127), grid (0xff323842), axisText (0xffa9b1bd),
    titleText (0xffe8ecf1), inputColour (0xff7fa7d9), outputLeft (0xffe0a458), outputRight (0xffd45d8c), markColour (0xff9fd77a);

// Picks a step of 1, 2, 5 or 10 times a power of ten, no finer than asked for: a range of 8 with
// 10 ticks gives a raw 0.8, and the first candidate to reach it is 10 * 0.1 = 1. The lower limits
// keep the division and the logarithm valid for a zero range or tick count.
double niceStep (double range, int wantedTicks)
{
    const double raw = juce::jmax (1.0e-9, range / juce::jmax (1, wantedTicks));
    const double magnitude = std::pow (10.0, std::floor (std::log10 (raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * magnitude >= raw)
            return m * magnitude;
    // Reached only if rounding in the logarithm leaves 10 * magnitude just below raw.
    return 10.0 * magnitude;
}

// Maps time linearly onto pixels: with left 76, width 1104 and 10 s, the time 2.5 s falls at 76 +
// 276 = 352. seconds must be above zero, which callers ensure by counting at least one frame.
struct TimeAxis
{
    double seconds;
    int left, width;
    float xFor (double t) const { return static_cast<float> (left + t / seconds * width); }
};

void drawTimeGrid (juce::Graphics& g, const TimeAxis& axis, juce::Rectangle<int> panel, bool labels)
{
    const double step = niceStep (axis.seconds, juce::jmax (2, axis.width / 110));
    g.setFont (13.0f);
    // The small allowance keeps the last line when repeated adding of a step such as 0.1 lands a
    // hair past the end.
    for (double t = 0.0; t <= axis.seconds + 1.0e-9; t += step)
    {
        const float x = axis.xFor (t);
        g.setColour (grid);
        g.drawVerticalLine (juce::roundToInt (x), static_cast<float> (panel.getY()), static_cast<float> (panel.getBottom()));
        if (labels)
        {
            g.setColour (axisText);
            // Enough decimals to tell neighbouring labels apart: two for a step of 0.05, one for
            // 0.5, none for 2.
            g.drawText (juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)),
                        juce::roundToInt (x) - 30, panel.getBottom() + 4, 60, 16, juce::Justification::centred);
        }
    }
}

void drawVerticalTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> panel)
{
    // Restores the transform on return; without it, everything drawn later through g would be
    // rotated too.
    juce::Graphics::ScopedSaveState save (g);
    g.setColour (axisText);
    g.setFont (12.0f);
    const float x = 12.0f, y = static_cast<float> (panel.getCentreY());
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, x, y));
    g.drawText (text, juce::roundToInt (x) - 80, juce::roundToInt (y) - 8, 160, 16, juce::Justification::centred);
}

void drawMarks (juce::Graphics& g, const TimeAxis& axis, juce::Rectangle<int> panel, const PlotMarks& marks)
{
    const float x = axis.xFor (marks.inputSeconds);
    // Left out when the input reaches the right edge, where the line would only double the panel's
    // border.
    if (x < static_cast<float> (panel.getRight()) - 1.0f)
    {
        g.setColour (markColour.withAlpha (0.7f));
        const float dashes[] = { 4.0f, 4.0f };
        g.drawDashedLine ({ x, static_cast<float> (panel.getY()), x, static_cast<float> (panel.getBottom()) }, dashes, 2, 1.0f);
    }
}

// One lane of waveform: the range of each bin under each pixel column.
void drawWaveformPanel (juce::Graphics& g, juce::Rectangle<int> panel, const TimeAxis& axis, const PlotRecorder& data,
                        const std::vector<PlotRecorder::Bin>& bins, int channel, int channels, juce::Colour colour,
                        const juce::String& name, const PlotMarks& marks)
{
    g.setColour (panelBackground);
    g.fillRect (panel);
    drawTimeGrid (g, axis, panel, false);

    const float mid = static_cast<float> (panel.getCentreY());
    const float half = static_cast<float> (panel.getHeight()) * 0.5f;
    g.setFont (12.0f);
    for (float a : { -1.0f, 0.0f, 1.0f })
    {
        const float y = mid - a * half;
        g.setColour (grid);
        // The line for -1 falls on getBottom(), one row below the panel, so it is pulled back to
        // the last row inside.
        g.drawHorizontalLine (juce::jlimit (panel.getY(), panel.getBottom() - 1, juce::roundToInt (y)),
                              static_cast<float> (panel.getX()), static_cast<float> (panel.getRight()));
        g.setColour (axisText);
        g.drawText (a == 0.0f ? juce::String ("0") : (a > 0 ? juce::String ("+1 FS") : juce::String ("-1 FS")),
                    panel.getX() - 52, juce::roundToInt (y) - 8, 46, 16, juce::Justification::centredRight);
    }

    // 4800 bins over 1200 columns make 4 bins per column. The value can fall below 1 for short
    // audio; the jmax below then gives a column at least one bin, and neighbouring columns repeat
    // it.
    const double binsPerPixel = axis.seconds * data.sampleRate / data.framesPerBin / axis.width;
    for (int ch = channel; ch < channel + channels; ++ch)
    {
        g.setColour (colour.withAlpha (ch == channel ? 0.95f : 0.6f));
        for (int x = 0; x < axis.width; ++x)
        {
            const auto from = static_cast<size_t> (x * binsPerPixel);
            const auto to = juce::jmax (from + 1, static_cast<size_t> ((x + 1) * binsPerPixel));
            // An input shorter than the output ends here, and the rest of its lane stays empty.
            if (from >= bins.size())
                break;
            // Starts with the ends reversed, so that the first used bin sets both.
            float low = 1.0f, high = -1.0f;
            bool any = false;
            for (auto i = from; i < juce::jmin (to, bins.size()); ++i)
                if (bins[i].used)
                {
                    // Samples beyond full scale are cut to the lane's edge and do not run into the
                    // next lane.
                    low = juce::jmin (low, juce::jlimit (-1.0f, 1.0f, bins[i].low[ch]));
                    high = juce::jmax (high, juce::jlimit (-1.0f, 1.0f, bins[i].high[ch]));
                    any = true;
                }
            // Pixel rows count downwards, so the high end is the upper one. At least one pixel is
            // drawn, so silence shows as a line.
            if (any)
                g.drawVerticalLine (axis.left + x, mid - high * half, juce::jmax (mid - high * half + 1.0f, mid - low * half));
        }
    }
    drawMarks (g, axis, panel, marks);

    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText (name, panel.reduced (8, 4), juce::Justification::topLeft);
}

// Peak level in dBFS of each pixel column (each column covers at least one
// bin). Drawn column by column and segment by segment, so that the memory the
// drawing takes depends on the plot's size only, not on how busy the signal is.
std::vector<float> envelopeColumns (const PlotRecorder& data, const std::vector<PlotRecorder::Bin>& bins, int firstChannel, int channels,
                                    const TimeAxis& axis, float floorDb = envelopeFloorDb)
{
    std::vector<float> columns;
    const double binsPerPixel = axis.seconds * data.sampleRate / data.framesPerBin / axis.width;
    for (int x = 0; x < axis.width; ++x)
    {
        const auto from = static_cast<size_t> (x * binsPerPixel);
        const auto to = juce::jmax (from + 1, static_cast<size_t> ((x + 1) * binsPerPixel));
        if (from >= bins.size())
            break;
        float peak = 0.0f;
        // Both ends are needed, as the loudest sample may be negative.
        for (auto i = from; i < juce::jmin (to, bins.size()); ++i)
            for (int ch = firstChannel; ch < firstChannel + channels; ++ch)
                peak = juce::jmax (peak, std::abs (bins[i].low[ch]), std::abs (bins[i].high[ch]));
        // Silence becomes one dB below the floor, for instance -109 for a floor of -108, and
        // yFor() then clamps it onto the bottom edge.
        columns.push_back (juce::Decibels::gainToDecibels (peak, floorDb - 1.0f));
    }
    return columns;
}

// The level range of an envelope panel, dBFS.
struct LevelScale
{
    float floorDb, topDb;

    // Levels outside the range land on the panel's edges. With a range of -108 to 12 on a panel
    // 240 pixels high, -48 dB lies (12 + 48) / 120 * 240 = 120 pixels below the top.
    float yFor (float db, juce::Rectangle<int> panel) const
    {
        const float clamped = juce::jlimit (floorDb, topDb, db);
        return static_cast<float> (panel.getY()) + (topDb - clamped) / (topDb - floorDb) * static_cast<float> (panel.getHeight());
    }
};

constexpr LevelScale renderScale { envelopeFloorDb, envelopeTopDb };

void fillEnvelope (juce::Graphics& g, const std::vector<float>& columns, const TimeAxis& axis, juce::Rectangle<int> panel, LevelScale scale)
{
    for (size_t x = 0; x < columns.size(); ++x)
    {
        const float y = scale.yFor (columns[x], panel);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (axis.left) + static_cast<float> (x), y, 1.0f, static_cast<float> (panel.getBottom()) - y));
    }
}

void strokeEnvelope (juce::Graphics& g, const std::vector<float>& columns, const TimeAxis& axis, juce::Rectangle<int> panel, LevelScale scale, float thickness)
{
    // Starts at 1 because each segment joins a column to the one before it; an empty or one-column
    // envelope draws nothing. The half pixel puts the joints at column centres.
    for (size_t x = 1; x < columns.size(); ++x)
    {
        const float x0 = static_cast<float> (axis.left) + static_cast<float> (x - 1) + 0.5f;
        g.drawLine (x0, scale.yFor (columns[x - 1], panel), x0 + 1.0f, scale.yFor (columns[x], panel), thickness);
    }
}

void drawLegend (juce::Graphics& g, juce::Rectangle<int> panel)
{
    struct Item { juce::Colour colour; const char* text; bool filled; };
    const Item items[] = { { inputColour, "input", true }, { outputLeft, "output L", false }, { outputRight, "output R", false } };
    g.setFont (13.0f);
    // Three entries of 92 pixels each, set in 8 from the right edge; another entry needs the
    // factor 3 changed as well.
    int x = panel.getRight() - 8 - 3 * 92;
    const int y = panel.getY() + 6;
    for (const auto& item : items)
    {
        g.setColour (item.colour.withAlpha (item.filled ? 0.45f : 1.0f));
        if (item.filled)
            g.fillRect (x, y + 3, 22, 10);
        else
            g.fillRect (x, y + 7, 22, 2);
        g.setColour (titleText);
        g.drawText (item.text, x + 26, y, 64, 16, juce::Justification::centredLeft);
        x += 92;
    }
}

void drawEnvelopePanel (juce::Graphics& g, juce::Rectangle<int> panel, const TimeAxis& axis, const PlotRecorder& data, const PlotMarks& marks)
{
    g.setColour (panelBackground);
    g.fillRect (panel);
    drawTimeGrid (g, axis, panel, true);

    // The same mapping as renderScale, rounded to a pixel row but not clamped, so levels passed in
    // have to lie between the floor and the top.
    auto yForDb = [&] (float db)
    {
        return panel.getY() + juce::roundToInt ((envelopeTopDb - db) / (envelopeTopDb - envelopeFloorDb) * panel.getHeight());
    };

    // Grid lines at least minGridPixels apart: every 12 dB, or 24 on a small plot.
    constexpr float minGridPixels = 18.0f;
    const float pixelsPerDb = static_cast<float> (panel.getHeight()) / (envelopeTopDb - envelopeFloorDb);
    // A panel of 180 pixels has 1.5 per dB, so 12 dB take 18 and the fine grid stays; at 120
    // pixels they would take 12, and the step becomes 24 dB.
    const float gridDb = envelopeGridDb * pixelsPerDb >= minGridPixels ? envelopeGridDb : 2.0f * envelopeGridDb;
    g.setFont (12.0f);
    // Counts down from 0 rather than from the top, so that full scale always has a line; the space
    // above it shows levels up to +12 dBFS.
    for (float db = 0.0f; db >= envelopeFloorDb; db -= gridDb)
    {
        const int y = yForDb (db);
        g.setColour (db == 0.0f ? grid.brighter (0.5f) : grid);
        g.drawHorizontalLine (y, static_cast<float> (panel.getX()), static_cast<float> (panel.getRight()));
        g.setColour (axisText);
        g.drawText (juce::String (juce::roundToInt (db)), panel.getX() - 52, y - 8, 46, 16, juce::Justification::centredRight);
    }

    // Input as a translucent area, output channels as lines over it, so each
    // stays visible where they meet.
    const auto inputLevels = envelopeColumns (data, data.input, 0, data.inputChannels, axis);
    g.setColour (inputColour.withAlpha (0.35f));
    fillEnvelope (g, inputLevels, axis, panel, renderScale);
    g.setColour (inputColour);
    strokeEnvelope (g, inputLevels, axis, panel, renderScale, 1.0f);
    g.setColour (outputLeft);
    strokeEnvelope (g, envelopeColumns (data, data.output, 0, 1, axis), axis, panel, renderScale, 1.6f);
    g.setColour (outputRight.withAlpha (0.85f));
    strokeEnvelope (g, envelopeColumns (data, data.output, 1, 1, axis), axis, panel, renderScale, 1.2f);

    // The automatic tail's threshold.
    {
        // Drawn for a fixed tail as well, as a reference; just the label differs.
        const float y = static_cast<float> (yForDb (marks.autoTailThresholdDb));
        const float dashes[] = { 6.0f, 4.0f };
        g.setColour (markColour);
        g.drawDashedLine ({ static_cast<float> (panel.getX()), y, static_cast<float> (panel.getRight()), y }, dashes, 2, 1.2f);
        g.setFont (12.0f);
        g.drawText (juce::String (juce::roundToInt (marks.autoTailThresholdDb)) + " dBFS: "
                        + (marks.autoTail ? "the automatic tail ends below this" : "automatic tail threshold"),
                    panel.getX() + 8, juce::roundToInt (y) - 16, 320, 14, juce::Justification::centredLeft);
    }
    drawMarks (g, axis, panel, marks);

    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText ("Envelope (peak level per pixel column, dBFS)", panel.reduced (8, 4), juce::Justification::topLeft);
    drawLegend (g, panel);

    g.setColour (axisText);
    g.setFont (13.0f);
    g.drawText ("Time (s); dashed green: end of input", panel.getX(), panel.getBottom() + 22, panel.getWidth(), 18, juce::Justification::centred);
    drawVerticalTitle (g, "Level (dBFS)", panel);
}
} // namespace

juce::Image drawPlot (const PlotRecorder& data, const PlotMarks& marks, const juce::String& title, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    // The longer of the two sets the axis, so both fit. At least one frame keeps the time from
    // being zero when nothing was recorded.
    const auto frames = juce::jmax<juce::int64> (1, juce::jmax (data.inputFrames, data.outputFrames));
    const TimeAxis axis { static_cast<double> (frames) / data.sampleRate, marginLeft, width - marginLeft - marginRight };

    const int usable = height - marginTop - marginBottom - 3 * panelGap;
    // Each lane gets 22 percent of the free height and the envelope the rest: at a height of 800,
    // 648 are free, the lanes take 142 each and 222 remain.
    const int waveHeight = usable * 11 / 50;
    auto area = juce::Rectangle<int> (marginLeft, marginTop, axis.width, height - marginTop - marginBottom);
    // removeFromTop also shrinks area, so these calls must stay in top-to-bottom order; what is
    // left at the end is the envelope panel.
    const auto inputPanel = area.removeFromTop (waveHeight);
    area.removeFromTop (panelGap);
    const auto leftPanel = area.removeFromTop (waveHeight);
    area.removeFromTop (panelGap);
    const auto rightPanel = area.removeFromTop (waveHeight);
    area.removeFromTop (panelGap);
    const auto envelopePanel = area;

    g.setColour (titleText);
    g.setFont (17.0f);
    g.drawText (title, marginLeft, 10, axis.width, 24, juce::Justification::centredLeft);

    drawWaveformPanel (g, inputPanel, axis, data, data.input, 0, data.inputChannels, inputColour,
                       data.inputChannels > 1 ? "Input (left and right)" : "Input (mono)", marks);
    drawWaveformPanel (g, leftPanel, axis, data, data.output, 0, 1, outputLeft, "Output left", marks);
    drawWaveformPanel (g, rightPanel, axis, data, data.output, 1, 1, outputRight, "Output right", marks);
    drawVerticalTitle (g, "Amplitude (full scale)", inputPanel.getUnion (rightPanel));
    drawEnvelopePanel (g, envelopePanel, axis, data, marks);
    return image;
}

namespace
{
// The small plots of the bank's picture: a level range a preset's echoes fill.
constexpr LevelScale cellScale { -60.0f, 0.0f };
constexpr float cellGridDb = 12.0f;
constexpr int cellHeaderHeight = 46;
} // namespace

juce::Image startGridPlot (const juce::String& title, int columns, int cells, int cellWidth, int cellHeight)
{
    // Rounds up, so a partly filled last row gets its space: 14 cells in 4 columns make 17 / 4 = 4
    // rows. columns must be at least 1.
    const int rows = (cells + columns - 1) / columns;
    juce::Image image (juce::Image::RGB, columns * cellWidth, cellHeaderHeight + rows * cellHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.setColour (titleText);
    g.setFont (17.0f);
    g.drawText (title, 12, 0, image.getWidth() - 24, cellHeaderHeight, juce::Justification::centredLeft);
    return image;
}

// Fills row by row: index 5 with 4 columns is the second cell of the second row. Columns and cell
// size must be those given to startGridPlot, or the cells miss the image.
juce::Rectangle<int> gridCell (int index, int columns, int cellWidth, int cellHeight)
{
    return { (index % columns) * cellWidth, cellHeaderHeight + (index / columns) * cellHeight, cellWidth, cellHeight };
}

void drawEnvelopeCell (juce::Image& image, juce::Rectangle<int> cell, const juce::String& name, const juce::String& note, const PlotRecorder& data)
{
    juce::Graphics g (image);
    auto area = cell.reduced (6);
    g.setColour (panelBackground);
    g.fillRect (area);
    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText (name, area.getX() + 8, area.getY() + 4, area.getWidth() - 16, 18, juce::Justification::centredLeft);
    g.setColour (axisText);
    g.setFont (11.0f);
    g.drawText (note, area.getX() + 8, area.getY() + 4, area.getWidth() - 16, 18, juce::Justification::centredRight);

    // Leaves room for the name above, the dB labels at the left and the seconds below.
    const auto panel = area.withTrimmedTop (26).withTrimmedLeft (34).withTrimmedRight (8).withTrimmedBottom (18);
    // Each cell scales time to its own recording, so the same width can stand for different times
    // in two cells.
    const auto frames = juce::jmax<juce::int64> (1, juce::jmax (data.inputFrames, data.outputFrames));
    const TimeAxis axis { static_cast<double> (frames) / data.sampleRate, panel.getX(), panel.getWidth() };

    for (float db = cellScale.topDb; db >= cellScale.floorDb; db -= cellGridDb)
    {
        const auto y = cellScale.yFor (db, panel);
        g.setColour (grid);
        g.drawHorizontalLine (juce::roundToInt (y), static_cast<float> (panel.getX()), static_cast<float> (panel.getRight()));
        g.setColour (axisText);
        g.drawText (juce::String (juce::roundToInt (db)), juce::Rectangle<float> (static_cast<float> (panel.getX()) - 34.0f, y - 7.0f, 30.0f, 14.0f),
                    juce::Justification::centredRight);
    }
    // A label every 2 s, in the text colour left set by the loop above; 5.3 s gives 0, 2 and 4.
    for (int s = 0; s <= static_cast<int> (axis.seconds); s += 2)
        g.drawText (juce::String (s) + " s", juce::Rectangle<float> (axis.xFor (s) - 20.0f, static_cast<float> (panel.getBottom()) + 2.0f, 40.0f, 14.0f),
                    juce::Justification::centred);

    // The cell's own floor goes in, so that silence comes out as -61 dB and draws no area.
    const auto inputLevels = envelopeColumns (data, data.input, 0, data.inputChannels, axis, cellScale.floorDb);
    g.setColour (inputColour.withAlpha (0.55f));
    fillEnvelope (g, inputLevels, axis, panel, cellScale);
    g.setColour (outputLeft);
    // Starting at channel 0 with a count of 2 joins left and right into one line that follows the
    // louder.
    strokeEnvelope (g, envelopeColumns (data, data.output, 0, 2, axis, cellScale.floorDb), axis, panel, cellScale, 1.3f);
}
} // namespace vovu::tool
