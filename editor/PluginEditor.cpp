#include "PluginEditor.h"

#include "plugin/PluginProcessor.h"

// One labelled control attached to one parameter: a rotary slider for float
// parameters, a toggle for switches and a combo box for choices.
struct OspraneVovuEditor::Control
{
    juce::Label label;
    std::unique_ptr<juce::Component> widget;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
};

OspraneVovuEditor::OspraneVovuEditor (OspraneVovuProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ranged->getParameterID() == ParamIDs::warmDry)
            continue;

        auto control = std::make_unique<Control>();
        control->label.setText (ranged->getName (32), juce::dontSendNotification);
        control->label.setJustificationType (juce::Justification::centred);

        const auto& id = ranged->getParameterID();
        if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
        {
            auto button = std::make_unique<juce::ToggleButton> (ranged->getName (32));
            control->buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, id, *button);
            control->widget = std::move (button);
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            auto box = std::make_unique<juce::ComboBox>();
            box->addItemList (choice->choices, 1);
            control->comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.apvts, id, *box);
            control->widget = std::move (box);
        }
        else
        {
            auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
            control->sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.apvts, id, *slider);
            control->widget = std::move (slider);
        }

        addAndMakeVisible (control->label);
        addAndMakeVisible (*control->widget);
        controls.push_back (std::move (control));
    }

    setSize (860, 530);
}

OspraneVovuEditor::~OspraneVovuEditor() = default;

void OspraneVovuEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1719));
    g.setColour (juce::Colour (0xfff3e6e1));
    g.setFont (24.0f);
    g.drawText ("OSPRANE VOVU", getLocalBounds().removeFromTop (60), juce::Justification::centred);
}

void OspraneVovuEditor::resized()
{
    auto area = getLocalBounds().reduced (20).withTrimmedTop (50);
    constexpr int columns = 5;
    const int cellWidth = area.getWidth() / columns;
    const int rows = (static_cast<int> (controls.size()) + columns - 1) / columns;
    const int cellHeight = area.getHeight() / juce::jmax (1, rows);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const int column = static_cast<int> (i) % columns;
        const int row = static_cast<int> (i) / columns;
        auto cell = juce::Rectangle<int> (area.getX() + column * cellWidth, area.getY() + row * cellHeight, cellWidth, cellHeight).reduced (8);
        controls[i]->label.setBounds (cell.removeFromTop (20));
        controls[i]->widget->setBounds (cell.getHeight() > 60 && dynamic_cast<juce::Slider*> (controls[i]->widget.get()) != nullptr
                                            ? cell
                                            : cell.withSizeKeepingCentre (cell.getWidth(), 28));
    }
}
