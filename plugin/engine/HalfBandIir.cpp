/*
 * Resamples by two with a pair of parallel allpass cascades, one handling the even oversampled
 * samples and the other the odd ones, so the filters step once per host sample. Four lanes advance
 * together, one for each pairing of cascade and channel. After prepare, each block goes through
 * processUp, which returns a view of the member buffer oversampled, and then processDown, which
 * reads that buffer back for the same number of host samples. Filter states and the delayed
 * cascade's last output carry over between blocks.
 */
#include "HalfBandIir.h"

#include "FloatLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float upTransitionWidth = 0.05f, upStopbandDb = -90.0f;
constexpr float downTransitionWidth = 0.06f, downStopbandDb = -75.0f;
constexpr double latencyProbeHz = 0.0001; // at a sample rate of 1: the phase slope near 0 Hz

using Design = juce::dsp::FilterDesign<float>;
using Polynomial = juce::dsp::Polynomial<float>;

// The product of the sections' transfer functions of one cascade.
void multiplyOut (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>& path, Polynomial& numerator, Polynomial& denominator)
{
    for (auto* section : path)
    {
        const float* c = section->getRawCoefficients();
        if (section->getFilterOrder() == 1)
        {
            // The stored coefficients leave out a0, normalised to 1, so the denominator's leading
            // 1 is put back here. A first-order section holds b0, b1, a1; a second-order one b0,
            // b1, b2, a1, a2.
            numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
            denominator = denominator.getProductWith (Polynomial ({ 1.0f, c[2] }));
        }
        else
        {
            numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
            denominator = denominator.getProductWith (Polynomial ({ 1.0f, c[3], c[4] }));
        }
    }
}

// The phase delay near 0 Hz of the whole filter (both cascades summed), in samples.
double latencyOf (const Design::IIRPolyphaseAllpassStructure& structure)
{
    Polynomial numerator1 ({ 1.0f }), denominator1 ({ 1.0f }), numerator2 ({ 1.0f }), denominator2 ({ 1.0f });
    multiplyOut (structure.directPath, numerator1, denominator1);
    multiplyOut (structure.delayedPath, numerator2, denominator2);
    // The sum of both fractions over their common denominator. The one half that processDown
    // applies is left out, since a constant positive gain does not change the phase.
    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> coefficients;
    // The loops below append, so the default contents have to go first. The layout is the
    // numerator, then the denominator without its leading coefficient, which the scaling has made
    // 1.
    coefficients.coefficients.clear();
    const float inversion = 1.0f / denominator[0];
    for (int i = 0; i <= numerator.getOrder(); ++i)
        coefficients.coefficients.add (numerator[i] * inversion);
    for (int i = 1; i <= denominator.getOrder(); ++i)
        coefficients.coefficients.add (denominator[i] * inversion);
    // Phase delay is -phase / (2 pi f). A delay of 2 samples gives a phase of about -0.001257
    // here, far from the wrap at pi, and dividing by 0.000628 returns 2.
    return -coefficients.getPhaseForFrequency (latencyProbeHz, 1.0) / (latencyProbeHz * juce::MathConstants<double>::twoPi);
}
} // namespace

double HalfBandIir::Cascade::design (float transitionWidth, float stopbandDb)
{
    const auto structure = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The framework's order: every direct section, then the delayed ones after
    // the delay that leads that path; the first half (rounded up) direct.
    std::vector<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const int numStages = static_cast<int> (coefficients.size());
    // Five stages split into 3 direct and 2 delayed: coefficients 0 to 2 go to the direct cascade,
    // 3 and 4 to the delayed one.
    delayedStages = numStages / 2;
    directStages = numStages - delayedStages;
    jassert (directStages <= maximumStages);
    directStages = std::min (directStages, maximumStages);
    delayedStages = std::min (delayedStages, directStages);

    alphas = {};
    for (int k = 0; k < directStages; ++k)
    {
        // Lanes 0 and 1 are the direct cascade for channels 0 and 1, lanes 2 and 3 the delayed
        // one. Where the delayed cascade has no stage k, its alphas stay 0 and run leaves those
        // lanes alone.
        auto& a = alphas[static_cast<size_t> (k)];
        a[0] = a[1] = coefficients[static_cast<size_t> (k)];
        if (k < delayedStages)
            a[2] = a[3] = coefficients[static_cast<size_t> (directStages + k)];
    }
    clear();
    return latencyOf (structure);
}

void HalfBandIir::Cascade::clear() noexcept
{
    states = {};
}

void HalfBandIir::Cascade::snapToZero() noexcept
{
    // Runs once per block, after the cascade: a decaying tail would otherwise sink into denormal
    // numbers, which many processors handle slowly.
    for (int k = 0; k < directStages; ++k)
        for (auto& s : states[static_cast<size_t> (k)])
            juce::dsp::util::snapToZero (s);
}

void HalfBandIir::Cascade::run (float* x, int count) noexcept
{
    // Each section: out = alpha in + state, state = in - alpha out.
#if VOVU_HAS_FLOAT_LANES
    FloatLanes a[maximumStages] = {}, s[maximumStages] = {};
    for (int k = 0; k < directStages; ++k)
    {
        a[k] = FloatLanes::load (alphas[static_cast<size_t> (k)].data());
        s[k] = FloatLanes::load (states[static_cast<size_t> (k)].data());
    }
    const auto directOnly = greaterLanes (FloatLanes::of (1.0f, 1.0f, 0.0f, 0.0f), 0.0f);

    for (int i = 0; i < count; ++i)
    {
        FloatLanes in = FloatLanes::load (x + lanes * i);
        int k = 0;
        for (; k < delayedStages; ++k)
        {
            // With alpha 0.5 and an impulse of 1, out is 0.5 and the state becomes 0.75; at the
            // next sample, with 0 in, out is 0.75 and the state -0.375.
            const FloatLanes out = a[k] * in + s[k];
            s[k] = in - a[k] * out;
            in = out;
        }
        for (; k < directStages; ++k)
        {
            // The direct cascade can have one stage more. An alpha of 0 would not pass the delayed
            // lanes through: out would be the state and the state the input, a delay of one
            // sample. The mask therefore keeps their signal and state unchanged.
            const FloatLanes out = a[k] * in + s[k];
            s[k] = selectLanes (directOnly, in - a[k] * out, s[k]);
            in = selectLanes (directOnly, out, in);
        }
        in.store (x + lanes * i);
    }

    for (int k = 0; k < directStages; ++k)
        s[k].store (states[static_cast<size_t> (k)].data());
#else
    for (int i = 0; i < count; ++i)
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            float in = x[lanes * i + static_cast<int> (lane)];
            const int stages = lane < 2 ? directStages : delayedStages;
            for (int k = 0; k < stages; ++k)
            {
                const float alpha = alphas[static_cast<size_t> (k)][lane];
                float& state = states[static_cast<size_t> (k)][lane];
                const float out = alpha * in + state;
                state = in - alpha * out;
                in = out;
            }
            x[lanes * i + static_cast<int> (lane)] = in;
        }
#endif
}

void HalfBandIir::prepare (const juce::dsp::ProcessSpec& spec)
{
    numChannels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    const auto maximumBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));

    // Each filter's delay at its own rate, the downsampler's counted at the
    // oversampled rate, as the framework adds them up: half of the sum in host samples.
    const double upLatency = up.design (upTransitionWidth, upStopbandDb);
    const double downLatency = down.design (downTransitionWidth, downStopbandDb);
    latency = (static_cast<float> (upLatency) + static_cast<float> (downLatency)) / 2.0f;

    // Scratch for processUp and processDown in turn, with four values per host sample: a block of
    // 512 needs 2048.
    laneSamples.assign (static_cast<size_t> (lanes * maximumBlockSize), 0.0f);
    oversampled.setSize (numChannels, 2 * maximumBlockSize);
    oversampled.clear();
    delayedOutput = {};
}

void HalfBandIir::reset() noexcept
{
    up.clear();
    down.clear();
    delayedOutput = {};
}

void HalfBandIir::Cascade::runKeepingSecondChannel (float* x, int count, bool secondChannelUsed) noexcept
{
    if (secondChannelUsed)
        return run (x, count);

    // A block of channel 0 alone leaves channel 1's states as they were.
    const auto kept = states;
    run (x, count);
    for (size_t k = 0; k < states.size(); ++k)
    {
        // Lanes 1 and 3 belong to channel 1. In a mono block they carried a copy of channel 0, so
        // their new states are dropped and channel 1 can resume from its own.
        states[k][1] = kept[k][1];
        states[k][3] = kept[k][3];
    }
}

juce::dsp::AudioBlock<float> HalfBandIir::processUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int n = static_cast<int> (input.getNumSamples());
    const int channels = std::min (numChannels, static_cast<int> (input.getNumChannels()));
    const float* in0 = input.getChannelPointer (0);
    // With one channel this is the same pointer as in0, so the lane layout needs no mono case. The
    // input must have at least one channel.
    const float* in1 = input.getChannelPointer (static_cast<size_t> (channels - 1));
    float* x = laneSamples.data();

    // Both cascades take every input sample.
    int first = 0;
#if VOVU_HAS_FLOAT_LANES
    for (; first + 4 <= n; first += 4)
    {
        const __m128 a = _mm_loadu_ps (in0 + first), b = _mm_loadu_ps (in1 + first);
        const __m128 low = _mm_unpacklo_ps (a, b), high = _mm_unpackhi_ps (a, b); // the pairs of samples 0, 1 and 2, 3
        float* to = x + lanes * first;
        _mm_storeu_ps (to, _mm_movelh_ps (low, low));
        _mm_storeu_ps (to + 4, _mm_movehl_ps (low, low));
        _mm_storeu_ps (to + 8, _mm_movelh_ps (high, high));
        _mm_storeu_ps (to + 12, _mm_movehl_ps (high, high));
    }
#endif
    for (int i = first; i < n; ++i)
    {
        x[lanes * i] = x[lanes * i + 2] = in0[i];
        x[lanes * i + 1] = x[lanes * i + 3] = in1[i];
    }
    up.runKeepingSecondChannel (x, n, channels > 1);
    up.snapToZero();

    // The direct cascade gives the even output samples, the delayed one the odd.
    for (int k = 0; k < channels; ++k)
    {
        // Unlike upsampling by inserted zeros, this needs no gain of 2: an output sample comes
        // whole from one allpass cascade, whose gain is 1.
        float* out = oversampled.getWritePointer (k);
        int i = 0;
#if VOVU_HAS_FLOAT_LANES
        for (; i + 2 <= n; i += 2)
        {
            const __m128 now = _mm_loadu_ps (x + lanes * i), next = _mm_loadu_ps (x + lanes * i + lanes);
            // Channel 0 takes lanes 0 and 2 of both frames: direct i, delayed i, direct i + 1,
            // delayed i + 1, which is their order in time. Channel 1 takes lanes 1 and 3.
            _mm_storeu_ps (out + 2 * i, k == 0 ? _mm_shuffle_ps (now, next, _MM_SHUFFLE (2, 0, 2, 0))
                                               : _mm_shuffle_ps (now, next, _MM_SHUFFLE (3, 1, 3, 1)));
        }
#endif
        for (; i < n; ++i)
        {
            out[2 * i] = x[lanes * i + k];
            out[2 * i + 1] = x[lanes * i + 2 + k];
        }
    }

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                     .getSubBlock (0, static_cast<size_t> (2 * n));
}

void HalfBandIir::processDown (const juce::dsp::AudioBlock<float>& output) noexcept
{
    const int n = static_cast<int> (output.getNumSamples());
    const int channels = std::min (numChannels, static_cast<int> (output.getNumChannels()));
    const float* in0 = oversampled.getReadPointer (0);
    const float* in1 = oversampled.getReadPointer (channels - 1);
    float* x = laneSamples.data();

    // The even samples through the direct cascade, the odd through the delayed one.
    int first = 0;
#if VOVU_HAS_FLOAT_LANES
    for (; first + 2 <= n; first += 2)
    {
        const __m128 a = _mm_loadu_ps (in0 + 2 * first), b = _mm_loadu_ps (in1 + 2 * first);
        // a holds even, odd, even, odd of channel 0. Interleaved with b, its first pair becomes
        // even 0, even 1, odd 0, odd 1, the lane order of the cascade.
        _mm_storeu_ps (x + lanes * first, _mm_unpacklo_ps (a, b));
        _mm_storeu_ps (x + lanes * first + lanes, _mm_unpackhi_ps (a, b));
    }
#endif
    for (int i = first; i < n; ++i)
    {
        x[lanes * i] = in0[2 * i];
        x[lanes * i + 1] = in1[2 * i];
        x[lanes * i + 2] = in0[2 * i + 1];
        x[lanes * i + 3] = in1[2 * i + 1];
    }
    down.runKeepingSecondChannel (x, n, channels > 1);
    down.snapToZero();

    // Each output is the direct cascade's sample plus the delayed cascade's previous one, halved.
    for (int k = 0; k < channels; ++k)
    {
        float* out = output.getChannelPointer (static_cast<size_t> (k));
        // Oversampled position 2i pairs with the odd sample at 2i - 1, which left its cascade one
        // host step earlier. For a block's first output that value comes from the previous block,
        // or is 0 after prepare or reset.
        float delayed = delayedOutput[static_cast<size_t> (k)];
        int i = 0;
#if VOVU_HAS_FLOAT_LANES
        for (; i + 4 <= n; i += 4)
        {
            __m128 s0 = _mm_loadu_ps (x + lanes * i), s1 = _mm_loadu_ps (x + lanes * i + 4);
            __m128 s2 = _mm_loadu_ps (x + lanes * i + 8), s3 = _mm_loadu_ps (x + lanes * i + 12);
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3); // direct of channel 0, of 1, delayed of 0, of 1: four samples each
            const __m128 direct = k == 0 ? s0 : s1, late = k == 0 ? s2 : s3;
            // The delayed cascade's previous samples: the one kept, then this run's first three.
            const __m128 before = _mm_move_ss (_mm_shuffle_ps (late, late, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (delayed));
            _mm_storeu_ps (out + i, _mm_mul_ps (_mm_add_ps (before, direct), _mm_set1_ps (0.5f)));
            // The group's fourth delayed sample pairs with the direct sample that follows the
            // group.
            delayed = _mm_cvtss_f32 (_mm_shuffle_ps (late, late, _MM_SHUFFLE (3, 3, 3, 3)));
        }
#endif
        for (; i < n; ++i)
        {
            out[i] = (delayed + x[lanes * i + k]) * 0.5f;
            delayed = x[lanes * i + 2 + k];
        }
        delayedOutput[static_cast<size_t> (k)] = delayed;
    }
}
