// Writes the factory bank into an LV2 bundle as pset:Preset entries, after
// the framework's helper has written the bundle's Turtle files.
//
// Each preset's state is the plug-in's own saved state (the processor's
// state blob with the preset's values, each read by its parameter's text
// parsing), kept as the text the framework's LV2 state stores and reads back
// (the key <plug-in URI>:StateString, the blob in the framework's base-64
// form). A host that loads a preset hands it to the plug-in's state
// interface, which restores it as it restores a saved session.
//
// Usage: vovu-lv2-presets BUNDLE   (adds presets.ttl, lists the presets in manifest.ttl)

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterText.h"
#include "plugin/ProductIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
const juce::String pluginUri = vovu::identity::lv2Uri;
const char* const presetsFileName = "presets.ttl";

// Stable IRIs: the plug-in's URI, ":preset-" and the name in lower case with
// every run of other characters as one hyphen.
juce::String presetUri (const FactoryPreset& preset)
{
    juce::String slug;
    for (auto c : juce::String (preset.name).toLowerCase())
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            slug << juce::String::charToString (c);
        else if (! slug.endsWithChar ('-'))
            slug << "-";
    return pluginUri + ":preset-" + slug.trimCharactersAtEnd ("-");
}

juce::String turtleText (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The processor's saved state with the preset's values; false with error.
bool stateOf (const FactoryPreset& preset, juce::String& base64, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    if (! vovu::parametertext::apply (*processor, presetSettings (preset), error))
    {
        error = juce::String ("preset \"") + preset.name + "\": " + error;
        return false;
    }
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    base64 = blob.toBase64Encoding();
    return true;
}

bool replaceWith (const juce::File& file, const juce::String& text)
{
    const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
    if (! temporary.replaceWithText (text, false, false, "\n") || ! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: vovu-lv2-presets BUNDLE\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    const auto manifestText = manifest.loadFileAsString();
    if (manifestText.isEmpty())
    {
        std::cerr << "vovu-lv2-presets: no manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    const juce::String prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    juce::String presets = prefixes, listing = "\n# The factory bank (" + juce::String (numFactoryPresets) + " presets).\n";
    for (const auto& preset : factoryPresets)
    {
        juce::String base64, error;
        if (! stateOf (preset, base64, error))
        {
            std::cerr << "vovu-lv2-presets: " << error << "\n";
            return 1;
        }
        const auto uri = "<" + presetUri (preset) + ">";
        presets << uri << "\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label " << turtleText (preset.name) << " ;\n"
                << "\trdfs:comment " << turtleText (preset.description) << " ;\n"
                << "\tstate:state [\n"
                << "\t\t<" << pluginUri << ":StateString> " << turtleText (base64) << "\n"
                << "\t] .\n\n";
        listing << uri << "\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label " << turtleText (preset.name) << " ;\n"
                << "\trdfs:seeAlso <" << presetsFileName << "> .\n\n";
    }

    // The helper writes manifest.ttl afresh on every build; the listing is
    // added once. The helper's own entry for the plug-in's one unnamed
    // program (a preset with no name that changes nothing) is left out.
    const auto marker = juce::String ("\n# The factory bank (");
    juce::String base;
    for (const auto& statement : juce::StringArray::fromTokens (manifestText.upToFirstOccurrenceOf (marker, false, false).replace ("\n\n", "\x01"), "\x01", {}))
        if (! statement.contains (pluginUri + ":Program>"))
            base << statement << "\n\n";
    base = base.trimEnd() + "\n";
    if (! replaceWith (bundle.getChildFile (presetsFileName), presets)
        || ! replaceWith (manifest, base + listing))
    {
        std::cerr << "vovu-lv2-presets: cannot write into " << bundle.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
