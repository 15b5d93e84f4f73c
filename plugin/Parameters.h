#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"

// The fourteen tempo-sync note divisions, in index order ("1/32" … "1/1").
// Built once per loaded module and shared by every instance.
const juce::StringArray& divisionChoices();

// The four character model names, in index order (Tube, Tape, Iron, BBD).
const juce::StringArray& characterChoices();

// The choice names of a choice parameter, from the parameter table.
const juce::StringArray& choicesFor (const ParameterFact& fact);

