#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter identifiers, in host order. The engine, the editor and the saved
// state all refer to parameters by these texts.
namespace ParamIDs
{
inline constexpr const char* time     = "time";
inline constexpr const char* sync     = "sync";
inline constexpr const char* division = "division";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* mix      = "mix";
inline constexpr const char* warmth   = "warmth";
inline constexpr const char* character = "character";
inline constexpr const char* tone     = "tone";
inline constexpr const char* lowCut   = "lowcut";
inline constexpr const char* wobble   = "wobble";
inline constexpr const char* pingPong = "pingpong";
inline constexpr const char* output   = "output";
inline constexpr const char* drive    = "drive";
inline constexpr const char* warmDry  = "warmdry";
} // namespace ParamIDs

// The fourteen tempo-sync note divisions, in index order ("1/32" … "1/1").
// Built once per loaded module and shared by every instance.
const juce::StringArray& divisionChoices();

// The four character model names, in index order (Tube, Tape, Iron, BBD).
const juce::StringArray& characterChoices();

// Value-to-text and text-to-value functions of the float parameters. The
// length argument of the value-to-text functions is ignored.
juce::String percentToText (float value, int maximumStringLength);
float textToPercent (const juce::String& text);
juce::String frequencyToText (float hertz, int maximumStringLength);
float textToFrequency (const juce::String& text);
juce::String timeToText (float milliseconds, int maximumStringLength);
float textToTime (const juce::String& text);
juce::String gainToText (float decibels, int maximumStringLength);
juce::String driveToText (float amount, int maximumStringLength);
float textToDrive (const juce::String& text);
