#pragma once

#include "DivisionTable.h"

// Raw parameter values for one block, in the parameters' own units. The
// defaults are those of the parameter table.
struct EngineParameters
{
    float timeMs = parameterDefault (ParamIDs::time);
    bool sync = parameterDefault (ParamIDs::sync) > 0.5f;
    int division = static_cast<int> (parameterDefault (ParamIDs::division));
    float feedback = parameterDefault (ParamIDs::feedback);
    float mix = parameterDefault (ParamIDs::mix);
    float warmth = parameterDefault (ParamIDs::warmth);
    int character = static_cast<int> (parameterDefault (ParamIDs::character));
    float toneHz = parameterDefault (ParamIDs::tone);
    float lowCutHz = parameterDefault (ParamIDs::lowCut);
    float wobble = parameterDefault (ParamIDs::wobble);
    bool pingPong = parameterDefault (ParamIDs::pingPong) > 0.5f;
    float outputDb = parameterDefault (ParamIDs::output);
    float drive = parameterDefault (ParamIDs::drive);
    double bpm = fallbackBpm; // the host's tempo, when it gives one
};
