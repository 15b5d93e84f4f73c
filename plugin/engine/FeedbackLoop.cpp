#include "FeedbackLoop.h"

#include "CharacterModels.h"
#include "Ramp.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "FloatLanes.h"

namespace
{
// values[from, to) = values[from - 1].
void fillFrom (float* values, int from, int to) noexcept
{
    const float value = values[from - 1];
    int i = from;
#if VOVU_HAS_FLOAT_LANES
    for (; i + FloatLanes::size <= to; i += FloatLanes::size)
        FloatLanes (value).store (values + i);
#endif
    for (; i < to; ++i)
        values[i] = value;
}
} // namespace

void FeedbackLoop::prepare (const juce::dsp::ProcessSpec& spec, const LoopSettings& initial)
{
    const auto hostRate = spec.sampleRate;
    const auto maximumBlockSize = static_cast<int> (spec.maximumBlockSize);
    const auto channels = static_cast<int> (spec.numChannels);
    oversampler.prepare ({ hostRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (std::max (1, channels)) });

    kernels = &vovu::kernels::widest();
    oversampledRate = static_cast<float> (2.0 * hostRate);
    const juce::dsp::ProcessSpec oversampled { static_cast<double> (oversampledRate), 2 * spec.maximumBlockSize, spec.numChannels };
    model = std::clamp (initial.model, 0, CharacterSaturator::numModels - 1);
    pending = initial;
    lastPeak = 0.0f;

    for (auto& line : lines)
        line.prepare (oversampled);

    for (int k = 0; k < 2; ++k)
    {
        character[static_cast<size_t> (k)].prepare (oversampled);
        wobbleLfos[static_cast<size_t> (k)].prepare (oversampled, k);
    }
    character[0].configure (model, initial.warmth);
    characterPrevious = character;

    toneFilter.prepare (oversampled, filterResonance);
    lowCutFilter.prepare (oversampled, filterResonance);

    delayGlide.prepare (oversampled);

    feedbackSmoother.reset (static_cast<double> (oversampledRate), feedbackRampSeconds);
    wobbleSmoother.reset (static_cast<double> (oversampledRate), wobbleRampSeconds);
    feedbackSmoother.setCurrentAndTargetValue (initial.feedback);
    wobbleSmoother.setCurrentAndTargetValue (initial.wobble);

    warmthSmoother.prepare (oversampled, 0.0001f);
    for (auto* s : { &toneSmoother, &lowCutSmoother, &toneCeilingSmoother })
        s->prepare (oversampled, 0.5f); // Hz
    warmthSmoother.snapTo (initial.warmth);
    toneSmoother.snapTo (initial.toneHz);
    lowCutSmoother.snapTo (initial.lowCutHz);
    toneCeilingSmoother.snapTo (toneCeilingFor (model));

    slowUpdateCounter = 0;
    crossfade = 0.0f;
    crossfadeStep = 1.0f / (oversampledRate * crossfadeSeconds);
    bbdBoost = bbdBoostTarget = model == CharacterSaturator::bbd ? bbdWobbleBoost : 0.0f;
    pingPongAmount = pingPongTarget = initial.pingPong ? 1.0f : 0.0f;
    firstBlock = true;
}

void FeedbackLoop::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
    for (auto* set : { &character, &characterPrevious })
        for (auto& s : *set)
            s.reset();
    toneFilter.reset();
    lowCutFilter.reset();
    oversampler.reset();
}

float FeedbackLoop::latencySamples() const noexcept
{
    return oversampler.latencySamples();
}

float FeedbackLoop::limitCutoff (float hertz) const noexcept
{
    // The state-variable filter is only defined below half the sample rate,
    // which the top "tone" settings would pass at host rates under 20 kHz.
    return std::min (hertz, highestCutoffShare * oversampledRate);
}

// Moves the running saturators, state and configuration included, to the outgoing set and starts
// the incoming ones from silence. The new ones still carry the old configuration here; beginBlock
// configures them right after. A change during a running fade replaces the outgoing set and starts
// the fade again at 1.
void FeedbackLoop::changeCharacter (int newModel) noexcept
{
    if (newModel == model)
        return;

    for (size_t k = 0; k < character.size(); ++k)
    {
        characterPrevious[k] = character[k];
        character[k].reset();
    }
    crossfade = 1.0f;
    model = newModel;
}

void FeedbackLoop::beginBlock (const LoopSettings& settings) noexcept
{
    if (firstBlock)
    {
        // Jumping avoids an audible pitch sweep from the glide's prepared position to the first
        // real delay time.
        delayGlide.jumpTo (settings.delaySamples);
        firstBlock = false;
    }
    else
    {
        delayGlide.setTarget (settings.delaySamples);
    }

    // This has to come before the lines below, which choose the tone ceiling, the saturator
    // configuration and the wobble boost from the updated model.
    changeCharacter (std::clamp (settings.model, 0, CharacterSaturator::numModels - 1));

    warmthSmoother.target = settings.warmth;
    toneSmoother.target = settings.toneHz;
    lowCutSmoother.target = settings.lowCutHz;
    toneCeilingSmoother.target = toneCeilingFor (model);

    // Uses the smoothed warmth, not its target, so the amount continues from where it was. Running
    // it each block also configures saturators that changeCharacter has just reset.
    for (auto& s : character)
        s.configure (model, warmthSmoother.current);

    // The lower of tone setting and model ceiling wins. With tone at 6500 Hz, BBD settles at its
    // 6000 Hz ceiling, while the other models, with a ceiling of 40000 Hz, stay at 6500 Hz.
    toneFilter.setCutoff (limitCutoff (std::min (toneCeilingSmoother.current, toneSmoother.current)));
    lowCutFilter.setCutoff (limitCutoff (lowCutSmoother.current));

    feedbackSmoother.setTargetValue (settings.feedback);
    wobbleSmoother.setTargetValue (settings.wobble);
    pingPongTarget = settings.pingPong ? 1.0f : 0.0f;
    bbdBoostTarget = model == CharacterSaturator::bbd ? bbdWobbleBoost : 0.0f;
}

void FeedbackLoop::updateSlowSmoothers() noexcept
{
    if (warmthSmoother.update())
        for (auto& s : character)
            s.configure (model, warmthSmoother.current);

    // Both updates are stored before they are combined. Written directly into the condition, the
    // short-circuit would hold the ceiling still whenever the tone moved.
    const bool toneMoved = toneSmoother.update();
    const bool ceilingMoved = toneCeilingSmoother.update();
    if (toneMoved || ceilingMoved)
        toneFilter.setCutoff (limitCutoff (std::min (toneCeilingSmoother.current, toneSmoother.current)));

    if (lowCutSmoother.update())
        lowCutFilter.setCutoff (limitCutoff (lowCutSmoother.current));
}

void FeedbackLoop::fillSegment (Segment& segment, int channels, int count) noexcept
{
    segment.pingPongUsed = false;
    segment.crossfadeUsed = false;
    const float boostStep = bbdWobbleBoost * crossfadeStep;

    // Locals for the state that runs per sample: the stores to the segment
    // cannot change them, so they stay in registers.
    auto glide = delayGlide;
    auto feedbackValue = feedbackSmoother;
    auto wobbleValue = wobbleSmoother;
    float boost = bbdBoost, pingPongNow = pingPongAmount, fadeNow = crossfade;

    // While nothing glides, ramps or fades, each step gives what the one
    // before gave and leaves the state as it was: the first sample's values
    // stand for the whole segment.
    const bool still = paths == Paths::fast && glide.offset == 0.0f && ! feedbackValue.isSmoothing()
                       && ! wobbleValue.isSmoothing() && boost == bbdBoostTarget && pingPongNow == pingPongTarget
                       && fadeNow == 0.0f;
    const int stepped = still ? std::min (count, 1) : count;

    for (int i = 0; i < stepped; ++i)
    {
        const auto s = static_cast<size_t> (i);
        segment.distance[s] = glide.next();
        segment.feedback[s] = feedbackValue.getNextValue();

        boost = rampTowards (boost, bbdBoostTarget, boostStep);
        const auto depths = WobbleDepths::forSetting (wobbleValue.getNextValue(), boost, oversampledRate);
        segment.slowDepth[s] = depths.slow;
        segment.fastDepth[s] = depths.fast;

        if (pingPongNow != pingPongTarget)
            pingPongNow = rampTowards (pingPongNow, pingPongTarget, crossfadeStep);
        segment.pingPong[s] = pingPongNow;
        segment.pingPongUsed = segment.pingPongUsed || pingPongNow > 0.0f;

        segment.crossfade[s] = fadeNow;
        if (fadeNow > 0.0f)
        {
            segment.crossfadeUsed = true;
            fadeNow = std::max (0.0f, fadeNow - crossfadeStep);
        }
    }

    if (stepped < count)
        for (auto* values : { &segment.distance, &segment.feedback, &segment.slowDepth, &segment.fastDepth, &segment.pingPong,
                              &segment.crossfade })
            fillFrom (values->data(), stepped, count);

    delayGlide = glide;
    feedbackSmoother = feedbackValue;
    wobbleSmoother = wobbleValue;
    bbdBoost = boost;
    pingPongAmount = pingPongNow;
    crossfade = fadeNow;

    // Each channel's read distance: the glided distance plus its wobble.
    if (channels == 2 && paths == Paths::fast)
        WobbleLfo::modulateBoth (*kernels, wobbleLfos[0], wobbleLfos[1], segment.distance.data(), segment.slowDepth.data(),
                                 segment.fastDepth.data(), segment.readDistance[0].data(), segment.readDistance[1].data(), count);
    else
        for (size_t k = 0; k < static_cast<size_t> (channels); ++k)
            wobbleLfos[k].modulate (segment.distance.data(), segment.slowDepth.data(), segment.fastDepth.data(),
                                    segment.readDistance[k].data(), count);
}

template <typename Model>
float FeedbackLoop::runSegment (float* const* io, int channels, int start, int count, const Segment& segment) noexcept
{
    float peak = 0.0f;
    float writtenSum = 0.0f; // stays finite while every written sample is: each is below 1.5

    // The channel count arrives as a type, making the inner loops' bounds compile-time constants.
    const auto runChannels = [&] (auto numChannels)
    {
        constexpr size_t nch = decltype (numChannels)::value;
        for (int i = 0; i < count; ++i)
        {
            const auto s = static_cast<size_t> (i);
            const int j = start + i;

            float xIn[2] = {};
            float read[2] = {};
            // Both lines are read before either is written, because ping-pong needs the partner's
            // read for the same sample.
            for (size_t k = 0; k < nch; ++k)
            {
                xIn[k] = io[k][j];
                read[k] = lines[k].read (segment.readDistance[k][s]);
            }

            const float p = segment.pingPong[s];
            if (p > 0.0f)
                pingPongInputs (xIn[0], xIn[1], p);

            const float fade = segment.crossfade[s];
            for (size_t k = 0; k < nch; ++k)
            {
                const float v = p > 0.0f ? pingPongRead (read[k], read[1 - k], p) : read[k];
                const float a = loopInput (k, v, segment.feedback[s], xIn[k]);
                float w = character::processBlended<Model> (character[k], a);
                if (fade > 0.0f)
                {
                    // Both models get the same input, and the fade weighs the outgoing one: at
                    // 0.25 the result is a quarter old and three quarters new.
                    const float wo = characterPrevious[k].processBlended (a);
                    w = w + (wo - w) * fade;
                }

                // Feedback gain can reach 1.1, so the limiter is what keeps a self-sustaining echo
                // bounded.
                const float written = softClip (w);
                writtenSum += written;
                lines[k].write (written);
                // The output is the raw read, before panning, filters and feedback. The input it
                // overwrites was saved in xIn.
                io[k][j] = read[k];
            }
        }

        // The largest read, for the meter, from the samples just stored.
        for (size_t k = 0; k < nch; ++k)
            for (int i = 0; i < count; ++i)
                peak = std::max (peak, std::abs (io[k][start + i]));
    };

    if (channels > 1)
        runChannels (std::integral_constant<size_t, 2> {});
    else
        runChannels (std::integral_constant<size_t, 1> {});

    // A sample that is not finite (NaN or infinity at the input) would
    // circulate in the loop for ever: signal it with a NaN peak.
    return std::isfinite (writtenSum) ? peak : std::numeric_limits<float>::quiet_NaN();
}

bool FeedbackLoop::readsBeforeSegment (const Segment& segment, int channels, int count) const noexcept
{
    // The cubic read reaches one sample past the distance on either side, and
    // the write index moves on by `count` during the segment.
    const auto nearest = static_cast<float> (count + 4);
    bool far = true;
    for (size_t k = 0; k < static_cast<size_t> (channels); ++k)
    {
        const float* distances = segment.readDistance[k].data();
        int i = 0;
#if VOVU_HAS_FLOAT_LANES
        for (; i + FloatLanes::size <= count; i += FloatLanes::size)
            far = far && ! lessLanesOrUnordered (FloatLanes::load (distances + i), nearest).any();
#endif
        for (; i < count; ++i)
            far = far && distances[i] >= nearest; // NaN is not far
    }
    return far;
}

// The Tube loop without a model crossfade, when no read of the segment
// reaches a sample it writes, in passes: the reads and inputs of both
// channels first, then per channel the filters and band split, the two tanh
// four samples at a time, and the DC blocker, lowpass and limiter. The long
// tanh chains of different samples overlap instead of queueing behind the
// states. Per sample and channel, the same operations in the same order as
// runSegment, from the same definitions.
float FeedbackLoop::runTubeInPasses (float* const* io, int channels, int start, int count, const Segment& segment) noexcept
{
    float writtenSum = 0.0f;
    float peak = 0.0f;
    std::array<std::array<float, segmentLength>, 2> reads, inputs;

    for (size_t k = 0; k < static_cast<size_t> (channels); ++k)
        for (int i = 0; i < count; ++i)
        {
            const auto s = static_cast<size_t> (i);
            reads[k][s] = lines[k].read (segment.readDistance[k][s], i);
            inputs[k][s] = io[k][start + i];
            io[k][start + i] = reads[k][s];
            peak = std::max (peak, std::abs (reads[k][s]));
        }

    if (segment.pingPongUsed)
        for (size_t s = 0; s < static_cast<size_t> (count); ++s)
            if (const float p = segment.pingPong[s]; p > 0.0f)
                pingPongInputs (inputs[0][s], inputs[1][s], p);

    for (size_t k = 0; k < static_cast<size_t> (channels); ++k)
    {
        auto& c = character[k];
        std::array<float, segmentLength> low, high, shaped;

        for (size_t s = 0; s < static_cast<size_t> (count); ++s)
        {
            const float p = segment.pingPong[s];
            const float v = p > 0.0f ? pingPongRead (reads[k][s], reads[1 - k][s], p) : reads[k][s];
            const float a = loopInput (k, v, segment.feedback[s], inputs[k][s]);
            const auto bands = character::Tube::split (c, a);
            inputs[k][s] = a;
            low[s] = bands.low;
            high[s] = bands.high;
        }

        size_t first = 0;
#if VOVU_HAS_FLOAT_LANES
        for (; first + FloatLanes::size <= static_cast<size_t> (count); first += FloatLanes::size)
            character::Tube::shape (c, FloatLanes::load (low.data() + first), FloatLanes::load (high.data() + first))
                .store (shaped.data() + first);
#endif
        for (size_t s = first; s < static_cast<size_t> (count); ++s)
            shaped[s] = character::Tube::shape (c, low[s], high[s]);

        for (size_t s = 0; s < static_cast<size_t> (count); ++s)
        {
            const float w = character::blendIn (c, inputs[k][s], character::Tube::finish (c, shaped[s]));
            const float written = softClip (w);
            writtenSum += written;
            lines[k].write (written);
        }
    }

    return std::isfinite (writtenSum) ? peak : std::numeric_limits<float>::quiet_NaN();
}

#if VOVU_HAS_FLOAT_LANES
// The Tube loop of runTubeInPasses for two channels, wide, in passes: the
// reads (the kernel set's width at a time), the ping-pong mix four at a time,
// the filters and band split with both channels side by side in lanes, the
// four tanh of both channels' bands (the kernel set's shaping), the DC
// blocker, lowpass and blend, then the limiter four at a time and the writes.
// Each lane does the operations of runSegment for its channel and sample, in
// the same order.
float FeedbackLoop::runTubeStereoInLanes (float* const* io, int start, int count, const Segment& segment) noexcept
{
    constexpr int lanes = FloatLanes::size;
    const auto n = static_cast<size_t> (count);
    const size_t quads = n / lanes * lanes;
    alignas (16) std::array<std::array<float, segmentLength>, 2> reads, inputs;
    alignas (16) std::array<float, 2 * segmentLength> mixed, fed; // the channels interleaved, sample by sample

    FloatLanes peakLanes = 0.0f;
    float peak = 0.0f;
    for (size_t k = 0; k < 2; ++k)
    {
        kernels->readLine (lines[k].view(), segment.readDistance[k].data(), reads[k].data(), n);
        float* x = io[k] + start;
        size_t s = 0;
        for (; s < quads; s += lanes)
        {
            const FloatLanes r = FloatLanes::load (reads[k].data() + s);
            FloatLanes::load (x + s).store (inputs[k].data() + s);
            r.store (x + s);
            peakLanes = maxLanes (peakLanes, absLanes (r));
        }
        for (; s < n; ++s)
        {
            inputs[k][s] = x[s];
            x[s] = reads[k][s];
            peak = std::max (peak, std::abs (reads[k][s]));
        }
    }
    {
        float v[lanes];
        peakLanes.store (v);
        for (const float p : v)
            peak = std::max (peak, p);
    }

    // What each channel's filters see (its read, or the ping-pong mix of both)
    // and what its saturator adds (its input, or the ping-pong inputs).
    {
        size_t s = 0;
        for (; s < quads; s += lanes)
        {
            FloatLanes r0 = FloatLanes::load (reads[0].data() + s), r1 = FloatLanes::load (reads[1].data() + s);
            FloatLanes x0 = FloatLanes::load (inputs[0].data() + s), x1 = FloatLanes::load (inputs[1].data() + s);
            if (segment.pingPongUsed)
            {
                const FloatLanes p = FloatLanes::load (segment.pingPong.data() + s);
                const auto on = greaterLanes (p, 0.0f);
                FloatLanes left = x0, right = x1;
                pingPongInputs (left, right, p);
                x0 = selectLanes (on, left, x0);
                x1 = selectLanes (on, right, x1);
                const FloatLanes v0 = selectLanes (on, pingPongRead (r0, r1, p), r0);
                r1 = selectLanes (on, pingPongRead (r1, r0, p), r1);
                r0 = v0;
            }
            interleave (r0, r1, mixed.data() + 2 * s);
            interleave (x0, x1, fed.data() + 2 * s);
        }
        for (; s < n; ++s)
        {
            float x0 = inputs[0][s], x1 = inputs[1][s];
            const float p = segment.pingPong[s];
            if (p > 0.0f)
                pingPongInputs (x0, x1, p);
            mixed[2 * s] = p > 0.0f ? pingPongRead (reads[0][s], reads[1][s], p) : reads[0][s];
            mixed[2 * s + 1] = p > 0.0f ? pingPongRead (reads[1][s], reads[0][s], p) : reads[1][s];
            fed[2 * s] = x0;
            fed[2 * s + 1] = x1;
        }
    }

    // The recursions, both channels at once. `mixed` becomes the saturators' outputs.
    {
        // The tone filter of both channels in lanes 0 and 1 and the low cut
        // that follows it in lanes 2 and 3, one sample behind: each step
        // filters sample s through the tone filter and sample s - 1, whose
        // tone output the step before made, through the low cut.
        const auto filterLanes = [] (const TptFilter& first, const TptFilter& second, float TptFilter::*c)
        { return FloatLanes::of (first.*c, first.*c, second.*c, second.*c); };
        const FloatLanes g = filterLanes (toneFilter, lowCutFilter, &TptFilter::g);
        const FloatLanes h = filterLanes (toneFilter, lowCutFilter, &TptFilter::h);
        const FloatLanes gPlusR2 = filterLanes (toneFilter, lowCutFilter, &TptFilter::gPlusR2);
        auto s1 = FloatLanes::of (toneFilter.s1[0], toneFilter.s1[1], lowCutFilter.s1[0], lowCutFilter.s1[1]);
        auto s2 = FloatLanes::of (toneFilter.s2[0], toneFilter.s2[1], lowCutFilter.s2[0], lowCutFilter.s2[1]);
        const auto toneLanes = greaterLanes (FloatLanes::of (1.0f, 1.0f, 0.0f, 0.0f), 0.0f);
        character::TubeLanes tube (character[0], character[1]);

        // The filters and the band split, then the shaping, then the DC
        // blocker, lowpass and blend, each in a pass of its own, so that the
        // shaping of many samples overlaps instead of waiting on the states.
        alignas (16) std::array<float, 4 * segmentLength> bands;
        FloatLanes toneLow = 0.0f; // lanes 0 and 1: the tone output of the sample before
        const auto step = [&] (FloatLanes tone)
        {
            FloatLanes yLow, yHigh;
            TptFilter::stepWith (lowHalves (tone, toneLow), s1, s2, yLow, yHigh, g, h, gPlusR2);
            toneLow = yLow;
            return upperHalf (yHigh); // the low cut's high output of sample s - 1
        };
        const auto feedAndSplit = [&] (size_t s, FloatLanes cutHigh)
        {
            const FloatLanes a = cutHigh * FloatLanes (segment.feedback[s]) + FloatLanes::loadPair (fed.data() + 2 * s);
            a.storePair (fed.data() + 2 * s);
            tube.splitBands (a).store (bands.data() + 4 * s);
        };
        if (n > 0)
        {
            // The first step has no sample before it for the low cut, the last no sample for the tone filter.
            const FloatLanes cutS1 = s1, cutS2 = s2;
            step (FloatLanes::loadPair (mixed.data()));
            s1 = selectLanes (toneLanes, s1, cutS1);
            s2 = selectLanes (toneLanes, s2, cutS2);
            for (size_t s = 1; s < n; ++s)
                feedAndSplit (s - 1, step (FloatLanes::loadPair (mixed.data() + 2 * s)));
            const FloatLanes toneS1 = s1, toneS2 = s2;
            feedAndSplit (n - 1, step (0.0f));
            s1 = selectLanes (toneLanes, toneS1, s1);
            s2 = selectLanes (toneLanes, toneS2, s2);
        }
        kernels->shapeTubeBands (tube.shapeLanes(), bands.data(), mixed.data(), n);
        for (size_t s = 0; s < n; ++s)
            tube.finishBlended (FloatLanes::loadPair (fed.data() + 2 * s), FloatLanes::loadPair (mixed.data() + 2 * s))
                .storePair (mixed.data() + 2 * s);

        const auto unpack = [] (FloatLanes from, std::array<float, 2>& to)
        {
            float v[lanes];
            from.store (v);
            to = { v[0], v[1] };
        };
        unpack (s1, toneFilter.s1);
        unpack (s2, toneFilter.s2);
        unpack (upperHalf (s1), lowCutFilter.s1);
        unpack (upperHalf (s2), lowCutFilter.s2);
        tube.keepIn (character[0], character[1]);
    }

    // The limiter, four values at a time, and the writes.
    const float writtenSum = softClipInPlaceAndSum (mixed.data(), 2 * n);
    VovuLine::writeRunOfPairs (lines[0], lines[1], mixed.data(), count);

    return std::isfinite (writtenSum) ? peak : std::numeric_limits<float>::quiet_NaN();
}
#endif

void FeedbackLoop::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    beginBlock (pending);

    const int channels = static_cast<int> (std::min<size_t> (block.getNumChannels(), 2));
    auto hostBlock = block.getSubsetChannelBlock (0, static_cast<size_t> (channels));
    auto oversampled = oversampler.processUp (hostBlock);
    const int length = static_cast<int> (oversampled.getNumSamples());
    float* const io[2] = { oversampled.getChannelPointer (0),
                           oversampled.getChannelPointer (static_cast<size_t> (channels > 1 ? 1 : 0)) };

    float peak = 0.0f;
    bool finite = true;
    Segment segment;

    const auto runFor = [&] (int start, int count)
    {
        fillSegment (segment, channels, count);
        const bool inPasses = paths == Paths::fast && model == CharacterSaturator::tube && ! segment.crossfadeUsed
                              && (channels == 2 || ! segment.pingPongUsed)
                              && readsBeforeSegment (segment, channels, count);
#if VOVU_HAS_FLOAT_LANES
        const float segmentPeak = inPasses ? (channels == 2 ? runTubeStereoInLanes (io, start, count, segment)
                                                            : runTubeInPasses (io, channels, start, count, segment))
#else
        const float segmentPeak = inPasses ? runTubeInPasses (io, channels, start, count, segment)
#endif
                                           : character::withModel (model, [&] (auto m)
                                             {
                                                 return runSegment<decltype (m)> (io, channels, start, count, segment);
                                             });
        if (std::isnan (segmentPeak))
            finite = false;
        else
            peak = std::max (peak, segmentPeak);
    };

    // The slow smoothers update before every 32nd oversampled sample, so the
    // block runs in segments that start at an update.
    for (int j = 0; j < length;)
    {
        if (slowUpdateCounter < segmentLength - 1)
        {
            const int count = std::min (length - j, segmentLength - 1 - slowUpdateCounter);
            runFor (j, count);
            slowUpdateCounter += count;
            j += count;
        }
        else
        {
            slowUpdateCounter = 0;
            updateSlowSmoothers();
            const int count = std::min (length - j, segmentLength);
            runFor (j, count);
            slowUpdateCounter += count - 1;
            j += count;
        }
    }

    oversampler.processDown (hostBlock);

    if (! finite)
        reset();
    lastPeak = peak;
}
