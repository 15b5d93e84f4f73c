/*
 * Loads one plug-in bundle through the one format registered at construction and hands out
 * instances of it. The calls have an order: scan fills the stored description, and createInstance
 * and open build from that description, so they need a successful scan first. open differs from
 * createInstance only in wrapping the result in a HostedPlugin, which takes over ownership of it.
 * The remaining functions support reports: describe prints what an instance says of itself and
 * tries each entry of layoutCases on it.
 */
#include "PluginHost.h"

#include "Vst3Factory.h"
#include "hosting/ClapPluginFormat.h"

#if JUCE_PLUGINHOST_LV2
 #include <lilv/lilv.h>
#endif

namespace vovu::hosting
{
#if JUCE_PLUGINHOST_LV2
namespace
{
// The release the bundle's Turtle names for the plug-in (doap:release,
// doap:revision), which the framework's LV2 hosting does not read.
juce::String lv2Release (const juce::File& bundle)
{
    // Uses a private lilv world that holds just this one bundle, so another installed plug-in
    // cannot supply the answer. Every failure ends in an empty string, which the caller sees as no
    // version known.
    juce::String version;
    LilvWorld* world = lilv_world_new();
    if (world == nullptr)
        return version;
    // lilv takes a bundle's URI only with its trailing slash; without it, the relative names in
    // the bundle's Turtle would resolve against the parent folder.
    const auto path = bundle.getFullPathName() + "/";
    LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
    LilvNode* uri = lilv_new_uri (world, VOVU_LV2_URI);
    LilvNode* release = lilv_new_uri (world, "http://usefulinc.com/ns/doap#release");
    LilvNode* revision = lilv_new_uri (world, "http://usefulinc.com/ns/doap#revision");
    if (bundleNode != nullptr)
    {
        lilv_world_load_bundle (world, bundleNode);
        if (const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri))
            if (LilvNodes* releases = lilv_plugin_get_value (plugin, release))
            {
                // A plug-in may list several releases. The first revision that is a non-empty
                // string wins, but the loop goes on so that each node returned by lilv_world_get
                // is freed.
                LILV_FOREACH (nodes, i, releases)
                    if (LilvNode* text = lilv_world_get (world, lilv_nodes_get (releases, i), revision, nullptr))
                    {
                        // The text comes from the bundle's file, so it is cut at 64 characters
                        // before it reaches a report.
                        if (version.isEmpty() && lilv_node_is_string (text))
                            version = juce::String::fromUTF8 (lilv_node_as_string (text)).substring (0, 64);
                        lilv_node_free (text);
                    }
                lilv_nodes_free (releases);
            }
    }
    // lilv_node_free accepts null, which covers a bundleNode that could not be made. The nodes
    // belong to the world and therefore go before it.
    for (LilvNode* node : { bundleNode, uri, release, revision })
        lilv_node_free (node);
    lilv_world_free (world);
    return version;
}
} // namespace
#endif

PluginHost::PluginHost (PluginFormat format) : hostedFormat (format)
{
    // The manager takes ownership of the format added. In a build without LV2 hosting, choosing
    // lv2 leaves the manager empty, and scan then ends with its "found no plug-in" error.
    switch (format)
    {
        case PluginFormat::vst3: formats.addFormat (new juce::VST3PluginFormat()); break;
        case PluginFormat::lv2:
           #if JUCE_PLUGINHOST_LV2
            formats.addFormat (new juce::LV2PluginFormat());
           #endif
            break;
        case PluginFormat::clap: formats.addFormat (new clap::ClapPluginFormat()); break;
    }
}

PluginHost::~PluginHost() = default;

bool PluginHost::scan (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;

   #if JUCE_PLUGINHOST_LV2
    if (hostedFormat == PluginFormat::lv2)
    {
        // LV2 hosts find plug-ins by URI in the folders they search, and the
        // framework searches the user's and the system's folders first: a
        // copy there would be loaded instead of the bundle named.
        for (auto* format : formats.getFormats())
        {
            // A file of the bundle's name in a searched folder counts as another copy only when it
            // resolves to a different target. The bundle itself, installed in such a folder,
            // passes, and so does a symbolic link there that points to it.
            const auto searched = format->getDefaultLocationsToSearch();
            for (int i = 0; i < searched.getNumPaths(); ++i)
            {
                const auto other = searched[i].getChildFile (bundle.getFileName());
                if (other.exists() && other.getLinkedTarget() != bundle.getLinkedTarget())
                {
                    error = "another copy of the plug-in, " + other.getFullPathName()
                          + ", would be loaded instead of " + bundle.getFullPathName()
                          + " (LV2 hosts load one plug-in per URI)";
                    return false;
                }
            }

            // The search has to run first: it makes the framework read the bundles in the parent
            // folder, and only then can the plug-in be looked up by its URI. The two false
            // arguments mean no recursion and no asynchronous instantiation.
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            format->findAllTypesForFile (found, VOVU_LV2_URI);
        }
    }
   #endif

    // The VST3 and the CLAP are found by their file. On Windows the
    // framework's VST3 hosting takes the module file itself, elsewhere the
    // bundle folder.
   #if JUCE_WINDOWS
    const auto path = (bundle.isDirectory() ? moduleBinaryInBundle (bundle) : bundle).getFullPathName();
   #else
    const auto path = bundle.getFullPathName();
   #endif
    if (hostedFormat != PluginFormat::lv2)
        for (auto* format : formats.getFormats())
            format->findAllTypesForFile (found, path);

    if (found.isEmpty())
    {
        error = "the host found no plug-in in " + bundle.getFullPathName();
        return false;
    }

    // A module may describe several plug-ins; the first is the one that every later instance is
    // made from. A failed scan returns before this line and leaves the earlier description in
    // place.
    descriptionFound = *found.getFirst();
   #if JUCE_PLUGINHOST_LV2
    if (hostedFormat == PluginFormat::lv2 && descriptionFound.version.isEmpty())
        descriptionFound.version = lv2Release (bundle);
   #endif
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize, juce::String& error)
{
    juce::String message;
    // Returns null on failure. error is written in that case only, with a general sentence when
    // the framework gives no message, so the caller has something to show.
    auto instance = formats.createPluginInstance (descriptionFound, sampleRate, blockSize, message);
    if (instance == nullptr)
        error = message.isNotEmpty() ? message : juce::String ("the plug-in could not be instantiated");
    return instance;
}

std::unique_ptr<HostedPlugin> PluginHost::open (double sampleRate, int blockSize, juce::String& error)
{
    auto instance = createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;
    return std::make_unique<HostedPlugin> (std::move (instance), hostedFormat);
}

juce::Array<LayoutCase> layoutCases()
{
    using Set = juce::AudioChannelSet;
    juce::Array<LayoutCase> cases;
    cases.add ({ "mono -> mono", Set::mono(), Set::mono() });
    cases.add ({ "mono -> stereo", Set::mono(), Set::stereo() });
    cases.add ({ "stereo -> stereo", Set::stereo(), Set::stereo() });
    cases.add ({ "stereo -> mono", Set::stereo(), Set::mono() });
    cases.add ({ "stereo -> 5.1", Set::stereo(), Set::create5point1() });
    cases.add ({ "5.1 -> 5.1", Set::create5point1(), Set::create5point1() });
    return cases;
}

juce::String describe (const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
{
    juce::String out;
    // The latency is what the instance reports at this moment, so the state it is in when passed
    // here decides the number. The tail is rounded to one decimal.
    out << "Plug-in:   " << d.name << "\n"
        << "Vendor:    " << d.manufacturerName << "\n"
        << "Category:  " << d.category << "\n"
        << "Version:   " << d.version << "\n"
        << "Format:    " << d.pluginFormatName << (d.isInstrument ? " instrument" : " effect") << "\n"
        << "Latency:   " << instance.getLatencySamples() << " samples\n"
        << "Tail:      " << juce::String (instance.getTailLengthSeconds(), 1) << " s\n"
        << "Programs:  " << instance.getNumPrograms() << "\n"
        << "Layouts:  ";

    for (const auto& c : layoutCases())
    {
        // Each case is tried as exactly one input and one output bus. The framework also compares
        // the number of buses, so an instance with an extra bus, such as a side chain, lists no
        // layouts here.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        if (instance.checkBusesLayoutSupported (layout))
            out << " [" << c.text << "]";
    }
    out << "\n\nParameters:\n";

    const auto& params = instance.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        // The default is a normalised value from 0 to 1, and getText turns it into the plug-in's
        // own wording. Padding sets a minimum width: a name longer than 20 characters shifts the
        // rest of its row.
        out << juce::String (i).paddedLeft (' ', 3) << "  "
            << p->getName (64).paddedRight (' ', 20) << " "
            << p->getText (p->getDefaultValue(), 64).paddedRight (' ', 10) << " "
            << p->getLabel() << "\n";
    }

    return out;
}
} // namespace vovu::hosting
