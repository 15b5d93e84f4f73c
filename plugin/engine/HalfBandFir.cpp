/*
 * Doubles a block's sample rate with one symmetric half-band FIR filter and halves it again with
 * another. prepare designs both filters and sizes their histories, so it has to run before the
 * first block. processUp leaves its result in the member buffer oversampled and returns a view of
 * it; the caller may alter those samples in place before processDown reads the same buffer. The
 * two calls therefore belong together, with the same number of host samples. Histories and
 * odd-phase delays carry over between blocks.
 */
#include "HalfBandFir.h"

#include "FloatLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
// The widths are relative to the sample rate, which is why prepare needs no rate. designLatency
// and prepare share these values, so their latencies agree.
constexpr float upTransitionWidth = 0.05f, upStopbandDb = -90.0f;
constexpr float downTransitionWidth = 0.06f, downStopbandDb = -75.0f;

using Design = juce::dsp::FilterDesign<float>;
} // namespace

int HalfBandFir::designLatency()
{
    const auto up = Design::designFIRLowpassHalfBandEquirippleMethod (upTransitionWidth, upStopbandDb);
    const auto down = Design::designFIRLowpassHalfBandEquirippleMethod (downTransitionWidth, downStopbandDb);
    // A symmetric FIR of order N delays by N / 2 oversampled samples, or N / 4 host samples.
    // Orders of 6 and 6 would give 12 * 0.25 = 3.
    return static_cast<int> (std::lround (static_cast<double> (up->getFilterOrder() + down->getFilterOrder()) * 0.25));
}

void HalfBandFir::prepare (const juce::dsp::ProcessSpec& spec)
{
    kernels = &vovu::kernels::widest();
    numChannels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    const auto maximumBlockSize = static_cast<int> (spec.maximumBlockSize);

    const auto design = [] (float width, float stopband, std::vector<float>& taps, float& centre, int& length)
    {
        const auto coefficients = Design::designFIRLowpassHalfBandEquirippleMethod (width, stopband);
        const auto n = static_cast<int> (coefficients->getFilterOrder()) + 1; // odd
        const float* raw = coefficients->getRawCoefficients();
        const int half = n / 2;
        taps.clear();
        // Apart from the centre, a half-band filter's odd-indexed taps are zero, and the second
        // half mirrors the first. With n = 7, half is 3: taps 0 and 2 are kept, raw[3] is the
        // centre, and length is 4.
        for (int k = 0; k < half; k += 2)
            taps.push_back (raw[k]);
        centre = raw[half];
        length = (n + 1) / 2; // every other sample of a history of n
        return n;
    };

    const int upN = design (upTransitionWidth, upStopbandDb, upTaps, upCentre, upLength);
    const int downN = design (downTransitionWidth, downStopbandDb, downTaps, downCentre, downLength);
    // The window's last entry is the newest sample. With upN = 7 it has 4 entries and this index
    // is 2, one host sample before the newest.
    upCentreIndex = (upN / 2 + 1) / 2;
    // With downN = 7 this is 2: output i then takes in[2 * i - 3], three oversampled samples back,
    // where the centre tap lies.
    oddLength = downN / 4 + 1;
    latency = static_cast<int> (std::lround (static_cast<double> (upN - 1 + downN - 1) * 0.25));

    for (int k = 0; k < 2; ++k)
    {
        upHistory[static_cast<size_t> (k)].prepare (upLength, maximumBlockSize);
        downHistory[static_cast<size_t> (k)].prepare (downLength, maximumBlockSize);
        oddDelay[static_cast<size_t> (k)].assign (static_cast<size_t> (oddLength), 0.0f);
    }
    oddPosition = {};
    oversampled.setSize (numChannels, 2 * std::max (1, maximumBlockSize));
    oversampled.clear();
}

void HalfBandFir::reset() noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        upHistory[static_cast<size_t> (k)].clear();
        downHistory[static_cast<size_t> (k)].clear();
        std::fill (oddDelay[static_cast<size_t> (k)].begin(), oddDelay[static_cast<size_t> (k)].end(), 0.0f);
    }
    oddPosition = {};
}

juce::dsp::AudioBlock<float> HalfBandFir::processUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int n = static_cast<int> (input.getNumSamples());
    const int channels = std::min (numChannels, static_cast<int> (input.getNumChannels()));

    for (int k = 0; k < channels; ++k)
    {
        auto& history = upHistory[static_cast<size_t> (k)];
        const float* in = input.getChannelPointer (static_cast<size_t> (k));
        float* fresh = history.input();
        // Inserting zeros between the input samples halves the level, so the input is doubled
        // first.
        for (int i = 0; i < n; ++i)
            fresh[i] = 2.0f * in[i];

        float* out = oversampled.getWritePointer (k);
        kernels->symmetricSums (history.samples.data(), upLength, upTaps.data(), static_cast<int> (upTaps.size()), out, 2, n);
        const float* centre = history.samples.data() + upCentreIndex;
        for (int i = 0; i < n; ++i)
            out[2 * i + 1] = centre[i] * upCentre;
        // This overwrites the front of the window, so it comes after both phases have read it.
        history.carry (n);
    }

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                     .getSubBlock (0, static_cast<size_t> (2 * n));
}

void HalfBandFir::processDown (const juce::dsp::AudioBlock<float>& output) noexcept
{
    const int n = static_cast<int> (output.getNumSamples());
    const int channels = std::min (numChannels, static_cast<int> (output.getNumChannels()));

    for (int k = 0; k < channels; ++k)
    {
        auto& history = downHistory[static_cast<size_t> (k)];
        const float* in = oversampled.getReadPointer (k);
        float* fresh = history.input();
        for (int i = 0; i < n; ++i)
            fresh[i] = in[2 * i];

        float* out = output.getChannelPointer (static_cast<size_t> (k));
        kernels->symmetricSums (history.samples.data(), downLength, downTaps.data(), static_cast<int> (downTaps.size()), out, 1, n);
        history.carry (n);

        auto& odd = oddDelay[static_cast<size_t> (k)];
        int position = oddPosition[static_cast<size_t> (k)];
        for (int i = 0; i < n; ++i)
        {
            // The slot is read before it is refilled, which makes the delay the full oddLength.
            out[i] += odd[static_cast<size_t> (position)] * downCentre;
            odd[static_cast<size_t> (position)] = in[2 * i + 1];
            position = position == 0 ? oddLength - 1 : position - 1;
        }
        oddPosition[static_cast<size_t> (k)] = position;
    }
}
