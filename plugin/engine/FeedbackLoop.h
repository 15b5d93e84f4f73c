#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

#include "CharacterSaturator.h"
#include "FloatLanes.h"
#include "DelayGlide.h"
#include "HalfBandIir.h"
#include "SlowSmoother.h"
#include "Stage.h"
#include "WideKernels.h"
#include "TptFilter.h"
#include "VovuLine.h"
#include "WobbleLfo.h"

// What the echo loop takes from the parameters, once per block.
struct LoopSettings
{
    float delaySamples = 2.0f; // target distance, oversampled samples
    int model = 0;             // character model, 0..3
    float warmth = 0.0f;       // saturator amount, 0..1
    float toneHz = 18000.0f;   // Hz
    float lowCutHz = 20.0f;    // Hz
    float feedback = 0.0f;     // loop gain, 0..1.1
    float wobble = 0.0f;       // 0..1
    bool pingPong = false;     // wanted, and two channels to play it on
};

// The echo path proper, at twice the host rate between the up- and
// downsampling of its own IIR oversampler (HalfBandIir). Per oversampled sample and channel:
// read the delay line at the glided, wobbled distance; ping-pong panning and
// cross-feed; tone lowpass and low-cut highpass; feedback gain plus input;
// character saturation with the model-change crossfade; soft limit; write.
// The raw read is the channel's echo output.
class FeedbackLoop
{
public:
    static constexpr float crossfadeSeconds = 0.02f;  // model change, ping-pong swing
    static constexpr float bbdWobbleBoost = 0.25f;    // extra wobble depth of the BBD model
    static constexpr float filterResonance = 0.6f;
    static constexpr float toneCeilingBbdHz = 6000.0f;
    static constexpr float toneCeilingOpenHz = 40000.0f;
    static constexpr float highestCutoffShare = 0.45f; // of the oversampled rate
    static constexpr double feedbackRampSeconds = 0.05;
    static constexpr double wobbleRampSeconds = 0.1;
    static constexpr float minimumDistanceSamples = 2.0f; // oversampled samples

    // Paths::reference runs every segment through the plain per-sample loop,
    // which the faster loops must match bit for bit (Stage.h).
    explicit FeedbackLoop (Paths loopPaths = Paths::fast) noexcept : paths (loopPaths) {}

    // Allocates everything for host blocks of up to spec.maximumBlockSize
    // samples on spec.numChannels channels (1 or 2) at spec.sampleRate (the
    // host rate; the loop runs at twice it), and snaps every smoother to `initial`.
    void prepare (const juce::dsp::ProcessSpec& spec, const LoopSettings& initial);

    // Silence: lines, filters, saturators and oversampler start afresh.
    void reset() noexcept;

    // The settings of the next block.
    void setSettings (const LoopSettings& settings) noexcept { pending = settings; }

    // In place: the block's input (host samples, one or two channels) is
    // replaced by the echoes.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The largest magnitude read from a line during the last block.
    float blockPeak() const noexcept { return lastPeak; }

    // The oversampler's latency, host samples.
    float latencySamples() const noexcept;
    float glidedDelaySamples() const noexcept { return delayGlide.current(); } // oversampled samples

    static float toneCeilingFor (int model) noexcept
    {
        return model == CharacterSaturator::bbd ? toneCeilingBbdHz : toneCeilingOpenHz;
    }

private:
    // The slow smoothers update at the start of each segment, and the wobble
    // of a whole segment is computed in one run.
    static constexpr int segmentLength = SlowSmoother::updateIntervalSamples;
    static_assert (segmentLength <= WobbleLfo::maximumRunSamples, "a segment's wobble must fit into one WobbleLfo run");

    // Per-sample values shared by the channels over one segment.
    struct Segment
    {
        std::array<float, segmentLength> distance, feedback, slowDepth, fastDepth, pingPong, crossfade;
        std::array<std::array<float, segmentLength>, 2> readDistance; // per channel, wobble included
        bool pingPongUsed = false, crossfadeUsed = false;
    };

    void beginBlock (const LoopSettings& settings) noexcept;
    void changeCharacter (int model) noexcept;
    void updateSlowSmoothers() noexcept;
    void fillSegment (Segment& segment, int channels, int count) noexcept;
    template <typename Model>
    float runSegment (float* const* io, int channels, int start, int count, const Segment& segment) noexcept;
    bool readsBeforeSegment (const Segment& segment, int channels, int count) const noexcept;
    float runTubeInPasses (float* const* io, int channels, int start, int count, const Segment& segment) noexcept;
#if VOVU_HAS_FLOAT_LANES
    float runTubeStereoInLanes (float* const* io, int start, int count, const Segment& segment) noexcept;
    // Four samples of channel 0 and four of channel 1 stored alternately, eight values.
    static void interleave (FloatLanes a, FloatLanes b, float* out) noexcept
    {
        FloatLanes (_mm_unpacklo_ps (a.v, b.v)).store (out);
        FloatLanes (_mm_unpackhi_ps (a.v, b.v)).store (out + 4);
    }
#endif
    float limitCutoff (float hertz) const noexcept;

    // Ping-pong at amount p (0..1): the left input takes p of the mono sum in
    // place of its own, the right input fades out, and each channel reads
    // the share p of its partner's line.
    // For a float, or FloatLanes of four samples.
    template <typename Value>
    static void pingPongInputs (Value& left, Value& right, Value p) noexcept
    {
        left = left + ((left + right) * 0.5f - left) * p;
        right = right * (1.0f - p);
    }
    template <typename Value>
    static Value pingPongRead (Value own, Value partner, Value p) noexcept { return own + (partner - own) * p; }

    // What enters channel k's saturator: its line's read through tone and low
    // cut, times the feedback gain, plus the input sample.
    float loopInput (size_t k, float read, float feedbackGain, float input) noexcept
    {
        const float v = lowCutFilter.highpass (k, toneFilter.lowpass (k, read));
        return v * feedbackGain + input;
    }

    Paths paths;
    const vovu::kernels::Set* kernels = &vovu::kernels::baseline(); // the widest, from prepare
    LoopSettings pending;
    float lastPeak = 0.0f;
    HalfBandIir oversampler;
    std::array<VovuLine, 2> lines;
    std::array<CharacterSaturator, 2> character, characterPrevious;
    std::array<WobbleLfo, 2> wobbleLfos;
    TptFilter toneFilter, lowCutFilter;
    SlowSmoother warmthSmoother, toneSmoother, lowCutSmoother, toneCeilingSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoother, wobbleSmoother;
    DelayGlide delayGlide;
    int model = 0;
    int slowUpdateCounter = 0;
    float crossfade = 0.0f;
    float crossfadeStep = 0.0f;
    float pingPongAmount = 0.0f, pingPongTarget = 0.0f;
    float bbdBoost = 0.0f, bbdBoostTarget = 0.0f;
    float oversampledRate = 96000.0f;
    bool firstBlock = true;
};
