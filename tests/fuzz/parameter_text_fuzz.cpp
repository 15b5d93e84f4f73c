// Text typed for any parameter: the first byte picks the parameter ("a" the
// first, "b" the second and so on, any other byte modulo the count), the rest
// is the text. The value read from it is finite and inside the range; the
// parameter then holds a finite value; and its own text, typed back, settles.

#include "FuzzCheck.h"

#include "plugin/PluginProcessor.h"

#include "common/Utf8.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr int maxTextLength = 64;
constexpr char firstSelector = 'a';   // "a" picks the first parameter, "b" the second, ...

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    OspraneVovuProcessor processor;
};

Rig& rig()
{
    static auto* instance = new Rig();   // lives for the whole run
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& processor = rig().processor;
    const auto& parameters = processor.getParameters();
    auto* parameter = parameters[(int) ((std::uint8_t) (data[0] - firstSelector) % (std::uint8_t) parameters.size())];
    // Hosts hand text over as UTF-16, so it is always valid; only such text is tried.
    const auto* bytes = reinterpret_cast<const char*> (data + 1);

    if (! isValidUtf8 (bytes, size - 1))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size - 1);

    const auto value = parameter->getValueForText (text);
    VOVU_FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "text gives a finite value inside the range");

    parameter->setValueNotifyingHost (value);
    const auto held = parameter->getValue();
    VOVU_FUZZ_CHECK (std::isfinite (held) && held >= 0.0f && held <= 1.0f, "the parameter holds a finite value");

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        VOVU_FUZZ_CHECK (std::isfinite (processor.apvts.getRawParameterValue (ranged->getParameterID())->load()),
                         "the raw value is finite");

    // The parameter's own text, typed back, settles at once: the text of that
    // value reads back to itself. (The first round may still move: a value
    // just below a unit change or just below zero shows rounded, as in
    // "1000 ms" becoming "1.00 s", or "-0.0 dB" becoming "0.0 dB".)
    const auto typedBack = parameter->getValueForText (parameter->getText (held, maxTextLength));
    VOVU_FUZZ_CHECK (std::isfinite (typedBack), "a parameter's own text reads back to a finite value");

    const auto shown = parameter->getText (typedBack, maxTextLength);
    const auto again = parameter->getText (parameter->getValueForText (shown), maxTextLength);
    VOVU_FUZZ_CHECK (again == shown, "a parameter's own text settles after one round");
    return 0;
}
