/*
 * Loads one VST3 module binary, asks its factory what it offers, and returns everything as a plain
 * record that stays usable once the module is unloaded. The order is fixed: open the library, run
 * the platform's entry function, query the factory, release each factory reference, run the exit
 * function, and let the library object unload the code. On the way it also tries to create the
 * first class and one class with a made-up id, to see how the factory answers. The remaining
 * functions find the binary within a bundle and print class ids.
 */
#include "Vst3Factory.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/funknown.h>

namespace vovu::hosting
{
namespace
{
// Walks the units one by one up to the terminating zero, so the text must be terminated.
juce::String fromUtf16 (const Steinberg::char16* text)
{
    juce::String result;
    for (; *text != 0; ++text)
        result += static_cast<juce::juce_wchar> (*text);
    return result;
}

// Takes over one reference that the caller already owns and gives it back at the end of the scope;
// it adds none itself. A null pointer is left alone, which covers interfaces the factory does not
// offer.
template <typename Interface>
struct Released
{
    Interface* ptr = nullptr;
    ~Released() { if (ptr != nullptr) ptr->release(); }
};
} // namespace

juce::File moduleBinaryInBundle (const juce::File& bundle)
{
    const auto name = bundle.getFileNameWithoutExtension();
   #if JUCE_WINDOWS
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (name + ".vst3");
   #elif JUCE_MAC
    return bundle.getChildFile ("Contents").getChildFile ("MacOS").getChildFile (name);
   #else
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (name + ".so");
   #endif
}

// Pads every byte to two digits, so the text always has 32 characters: byte 10 becomes "a", then
// "0a", then "0A".
juce::String toHex (const std::array<std::uint8_t, 16>& bytes)
{
    juce::String hex;
    for (auto b : bytes)
        hex += juce::String::toHexString (static_cast<int> (b)).paddedLeft ('0', 2).toUpperCase();
    return hex;
}

Vst3FactoryRecord readFactory (const juce::File& moduleBinary)
{
    Vst3FactoryRecord record;
    juce::DynamicLibrary library;

    // Each early return leaves loaded false and puts the reason in error.
    if (! library.open (moduleBinary.getFullPathName()))
    {
        record.error = "cannot open " + moduleBinary.getFullPathName();
        return record;
    }

    using InitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

   #if JUCE_WINDOWS
    // The entry function is optional here: a module that exports none is still read.
    if (auto init = reinterpret_cast<InitFn> (library.getFunction ("InitDll")))
        init();
   #else
    using EntryFn = bool (*) (void*);
    if (auto entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry")))
        entry (library.getNativeHandle());
   #endif

    auto getFactory = reinterpret_cast<FactoryFn> (library.getFunction ("GetPluginFactory"));
    if (getFactory == nullptr)
    {
        record.error = "no GetPluginFactory";
        return record;
    }

    {
        // The enclosing block ends the life of all factory references before the exit function
        // below runs; releasing them later would call into a module that has already shut down.
        Released<Steinberg::IPluginFactory> factory { getFactory() };
        if (factory.ptr == nullptr)
        {
            record.error = "GetPluginFactory returned nothing";
            return record;
        }

        Steinberg::PFactoryInfo info {};
        factory.ptr->getFactoryInfo (&info);
        // The record's strings copy the text, so nothing in it points into the module after
        // unloading.
        record.vendor = info.vendor;
        record.url = info.url;
        record.email = info.email;
        record.flags = info.flags;

        // The newer interfaces are optional. Where the factory lacks one, its pointer stays null
        // and the matching fields of each class keep their defaults.
        Released<Steinberg::IPluginFactory2> factory2;
        factory.ptr->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2.ptr));
        Released<Steinberg::IPluginFactory3> factory3;
        factory.ptr->queryInterface (Steinberg::IPluginFactory3_iid, reinterpret_cast<void**> (&factory3.ptr));

        // The same index addresses a class in all three interfaces, which is what lets their
        // answers be merged into one record.
        for (Steinberg::int32 i = 0; i < factory.ptr->countClasses(); ++i)
        {
            Vst3ClassRecord cls;
            Steinberg::PClassInfo basic {};
            factory.ptr->getClassInfo (i, &basic);
            std::copy (std::begin (basic.cid), std::end (basic.cid), cls.classId.begin());
            cls.cardinality = basic.cardinality;
            cls.category = basic.category;
            cls.name = basic.name;

            if (factory2.ptr != nullptr)
            {
                Steinberg::PClassInfo2 info2 {};
                factory2.ptr->getClassInfo2 (i, &info2);
                cls.classFlags = info2.classFlags;
                cls.subCategories = info2.subCategories;
                cls.vendor = info2.vendor;
                cls.version = info2.version;
                cls.sdkVersion = info2.sdkVersion;
            }

            if (factory3.ptr != nullptr)
            {
                Steinberg::PClassInfoW infoW {};
                factory3.ptr->getClassInfoUnicode (i, &infoW);
                cls.nameUtf16 = fromUtf16 (infoW.name);
                cls.vendorUtf16 = fromUtf16 (infoW.vendor);
                cls.versionUtf16 = fromUtf16 (infoW.version);
            }

            record.classes.add (cls);
        }

        // Only the first class is tried, and an empty factory leaves both probe results false.
        if (! record.classes.isEmpty())
        {
            Steinberg::FUnknown* instance = nullptr;
            const auto& cid = record.classes.getReference (0).classId;
            // Success needs both the result code and a non-null object. The object is released at
            // once, since only the fact that it could be made matters.
            if (factory.ptr->createInstance (reinterpret_cast<Steinberg::FIDString> (cid.data()),
                                             Steinberg::FUnknown_iid, reinterpret_cast<void**> (&instance)) == Steinberg::kResultOk
                && instance != nullptr)
            {
                record.createdComponent = true;
                instance->release();
            }

            // An id made up of the bytes 1 to 16, expected to match no class. The rejection counts
            // only if the call fails and also leaves the pointer null.
            Steinberg::TUID unknown = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
            Steinberg::FUnknown* nothing = nullptr;
            const auto result = factory.ptr->createInstance (reinterpret_cast<Steinberg::FIDString> (unknown),
                                                             Steinberg::FUnknown_iid, reinterpret_cast<void**> (&nothing));
            record.rejectedUnknownClass = result != Steinberg::kResultOk && nothing == nullptr;
            if (nothing != nullptr)
                nothing->release();
        }
    }

   #if JUCE_WINDOWS
    // Runs after the factory references are gone and before the library object unloads the code at
    // the end of the function.
    if (auto exitFn = reinterpret_cast<InitFn> (library.getFunction ("ExitDll")))
        exitFn();
   #else
    if (auto exitFn = reinterpret_cast<InitFn> (library.getFunction ("ModuleExit")))
        exitFn();
   #endif

    // Set last, so true means the whole sequence was completed.
    record.loaded = true;
    return record;
}
} // namespace vovu::hosting
