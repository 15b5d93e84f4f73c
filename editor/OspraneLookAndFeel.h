#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours shared by the editor's components (ARGB).
namespace Palette
{
inline const juce::Colour accent     { 0xFFE8A07E }; // amber: arcs, pointer dots, selection, lit buttons, rules
inline const juce::Colour textBright { 0xFFF3E6E1 }; // lit button text, the badge's update text, the title
inline const juce::Colour textLabel  { 0xFFEEE7E3 }; // captions, labels, footer
inline const juce::Colour textDim    { 0xFFA0959F }; // unlit button text, unselected names, subtitle
inline const juce::Colour ink        { 0xFFFFFFFF }; // white, only ever drawn at low alpha
inline const juce::Colour shade      { 0xFF000000 }; // black, only ever drawn at low alpha

// The panel's own colours.
inline const juce::Colour backgroundTop    { 0xFF2E2426 };                       // top of the background gradient
inline const juce::Colour backgroundBottom = juce::Colour (0xFF1C1617).darker (0.4f); // its bottom, 0xFF140F10
inline const juce::Colour driveTint        { 0xFFE07A72 };                       // the lamp's Dry Drive glow
inline const juce::Colour logoBlue         { 0xFF6FB1BC };                       // the maker's mark

// The colours of keyboard use and typed values.
inline const juce::Colour focusRing  = textBright;                     // the ring around the control with keyboard focus
inline const juce::Colour fieldFill  = shade.withAlpha ((juce::uint8) 0xb0); // a typed-value field's body
inline const juce::Colour refusal    = driveTint;                      // the notice of a typed text that was refused
} // namespace Palette

// A knob face is laid out around a nominal radius m and reserves
// knobFaceExtentPerRadius x m from its centre for the whole face.
inline constexpr float knobFaceExtentPerRadius = 1.42f;

// The two colours of a knob face besides its accent.
struct KnobColours
{
    juce::Colour track; // the full-range arc
    juce::Colour body;  // base colour of the body's gradient
};

// The colours every knob face of the editor uses.
KnobColours standardKnobColours();

// A complete knob face in `bounds`: track arc, value arc, drop shadow, body,
// rim and pointer dot. `position` is 0..1; angles in radians, 0 up, clockwise.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float position, float startAngle, float endAngle,
               juce::Colour accentColour, const KnobColours& colours, float opacity);

// The body of a toggle button with its LED; a negative cornerSize means half
// the body's height.
void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted, bool down,
                     juce::Colour accentColour, float cornerSize);

// The ring that marks the control with keyboard focus, drawn around `area`.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

// Draws every slider as a knob face, every text button as a pill with an
// LED and every text field as a rounded box, in the palette. A slider property "accent" (ARGB) replaces the accent.
class OspraneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OspraneLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
