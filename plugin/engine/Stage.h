#pragma once

#include <juce_dsp/juce_dsp.h>

// The contract every stage of the engine keeps.
//
// Block stages (VovuEngine, BypassFader, DryPath, FeedbackLoop, DryAlignRing):
//
//     void prepare (const juce::dsp::ProcessSpec& spec, ...own settings...);
//     void reset() noexcept;
//     void process (const juce::dsp::AudioBlock<float>& block) noexcept;
//
// - prepare runs while audio is stopped and is the only call that allocates.
//   spec.sampleRate is the rate the stage runs at (Hz), spec.maximumBlockSize
//   the longest block it will be given (samples at that rate) and
//   spec.numChannels the channels it keeps state for (1 or 2). Settings that
//   a stage needs from the start (the latency to align to, the parameter
//   values to snap its smoothers to) follow the ProcessSpec as further
//   arguments.
// - reset returns the stage to silence (memories, filter and saturator
//   states); its settings stay.
// - process works in place: on entry the block holds the stage's input, on
//   return its output. The block's channels and samples are those to process,
//   never more than prepared. It allocates, locks and waits for nothing.
//   Settings that change from block to block are handed over before it by
//   the stage's setter (setParameters, setSettings, setDrive, setTarget), and
//   what a block leaves for others (the echo peak, the read-outs) is read
//   after it by a getter. The bypass fader, which crossfades the engine's
//   output towards the input, also takes that input before the engine
//   replaces it (captureDry).
//
// The dry path's FIR oversampler (HalfBandFir) is prepared and reset the same
// way; as the framework's oversampler it has a pair of calls instead of
// process: processUp returns the oversampled block, processDown brings it
// back into a block at the host rate.
//
// Per-sample primitives (CharacterSaturator, TptFilter, DelayGlide,
// SlowSmoother, VovuLine, WobbleLfo) are prepared from a ProcessSpec of the
// rate they run at as well, and reset where they hold state, but are stepped
// one sample at a time by the loops of the block stages: processSample,
// lowpass/highpass, next, update, read/write (softClip is a plain function of
// one sample). Those loops interleave them within each sample (a saturator's
// output is written into the line that the next sample reads, each channel's
// filters see the cross-fed reads of both lines), so a primitive has no block
// of its own to process. WobbleLfo computes its offsets for a run of at most
// 32 samples at once (modulate), which vectorises, but per sample it is the
// same oscillator.
//
// Stages with a faster form of a loop keep the plain per-sample loop as its
// reference: the faster one must give the same samples, bit for bit. They are
// built with Paths::fast; the tests build a second one with Paths::reference
// to compare.
enum class Paths
{
    fast,
    reference
};
