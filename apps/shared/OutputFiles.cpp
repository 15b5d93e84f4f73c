/*
 * Replaces output files as a group, through temporary files in the targets' own folders. add()
 * resolves a path, refuses a target the set already holds and hands out a registered temporary;
 * the caller fills it, then commit() gives existing targets a backup name, renames, and rolls back
 * when a rename fails. Both outcomes end in discard(), which empties the set. The entries carry
 * the state between these calls, and their slots tell the interrupt handler what to remove.
 */
#include "OutputFiles.h"

#include "Platform.h"

#include <utility>

namespace vovu::tool
{
juce::File createTemporaryBeside (const juce::File& target, int& slot, juce::String& error)
{
    constexpr int attempts = 64;
    // A rename works only within one file system, so the temporary shares the target's folder.
    const auto folder = target.getParentDirectory();
    juce::String reason;
    for (int i = 0; i < attempts; ++i)
    {
        const auto name = ".vovu-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp";
        const auto candidate = folder.getChildFile (name);
        if (candidate.exists())
            continue;
        // Creation is exclusive, so this call, not the exists() test above, settles who owns the
        // name. A failure with no file there, such as a folder without write permission, would
        // meet the next name too, so the loop stops.
        if (! platform::createNewFile (candidate, reason))
        {
            if (candidate.exists())
                continue; // taken in the meantime
            break;
        }
        slot = platform::rememberTemporary (candidate);
        // An unregistered file would outlive an interruption, so it is deleted again.
        if (slot < 0)
        {
            candidate.deleteFile();
            reason = "too many files at once";
            break;
        }
        return candidate;
    }
    error = "cannot write " + target.getFullPathName() + ": cannot create a file in " + folder.getFullPathName()
            + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
    return {};
}

OutputSet::~OutputSet() { discard(); }

juce::File OutputSet::add (const juce::File& path, juce::String& error)
{
    platform::OutputTarget target;
    if (! platform::resolveOutputTarget (path, target, error))
        return {};
    // Equal names catch two outputs that do not exist yet; sameFile catches two names of one
    // existing file.
    for (const auto& e : entries)
        if (e.target == target.file || (target.exists && e.existed && platform::sameFile (e.target, target.file)))
        {
            error = path.getFullPathName() + " is written twice by this command (also as " + e.requested.getFullPathName() + ")";
            return {};
        }

    Entry entry;
    entry.requested = path;
    entry.target = target.file;
    entry.existed = target.exists;
    entry.temporary = createTemporaryBeside (target.file, entry.slot, error);
    if (entry.temporary == juce::File())
        return {};
    entries.push_back (entry);
    return entry.temporary;
}

bool OutputSet::commit (juce::String& error)
{
    const platform::ScopedCommit noInterruption;

    // An existing file keeps a second name until all renames are done, so
    // that it can be put back.
    for (auto& e : entries)
    {
        if (! e.existed)
            continue;
        platform::copyPermissions (e.target, e.temporary);
        juce::String ignored;
        auto backup = createTemporaryBeside (e.target, e.backupSlot, ignored);
        if (backup != juce::File())
        {
            // The created file only claimed a free name and a slot. A hard link needs a name that
            // does not exist, so the file makes way for it.
            backup.deleteFile();
            if (platform::linkFile (e.target, backup))
                e.backup = backup;
            else
                platform::forgetTemporary (std::exchange (e.backupSlot, -1));
        }
    }

    size_t done = 0;
    for (; done < entries.size(); ++done)
        if (! platform::renameOver (entries[done].temporary, entries[done].target, error))
            break;

    if (done < entries.size())
    {
        // With three entries and the third rename failing, done is 2: entries 0 and 1 are undone
        // here, and entry 2 still has its temporary for discard() to delete. The undo steps write
        // to ignored so that error keeps the first failure.
        for (size_t i = 0; i < done; ++i)
        {
            auto& e = entries[i];
            juce::String ignored;
            if (e.backup != juce::File())
                platform::renameOver (e.backup, e.target, ignored);
            else if (! e.existed)
                e.target.deleteFile();
            e.temporary = juce::File(); // renamed away
        }
    }
    else
    {
        for (auto& e : entries)
            e.temporary = juce::File();
    }

    for (auto& e : entries)
    {
        if (e.backup != juce::File())
            e.backup.deleteFile();
        platform::forgetTemporary (std::exchange (e.backupSlot, -1));
    }
    const bool ok = done == entries.size();
    discard();
    return ok;
}

void OutputSet::discard()
{
    for (auto& e : entries)
    {
        // Deleted before its slot is released, so an interruption in between still finds it.
        if (e.temporary != juce::File())
            e.temporary.deleteFile();
        platform::forgetTemporary (e.slot);
    }
    entries.clear();
}

bool writePngInto (const juce::Image& image, const juce::File& file, const juce::String& shownName, juce::String& error)
{
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // JUCE opens an existing file at its end and does not truncate it, so writing starts at 0 and
    // file should be empty beforehand.
    if (stream.failedToOpen() || ! stream.setPosition (0) || ! png.writeImageToStream (image, stream))
    {
        error = "cannot write " + shownName;
        return false;
    }
    stream.flush();
    if (stream.getStatus().failed())
    {
        error = "cannot write " + shownName + ": " + stream.getStatus().getErrorMessage();
        return false;
    }
    return true;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    // Any early failure leaves the temporary to the destructor of outputs.
    OutputSet outputs;
    const auto temporary = outputs.add (file, error);
    return temporary != juce::File()
        && writePngInto (image, temporary, file.getFullPathName(), error)
        && outputs.commit (error);
}

bool checkWritable (const juce::File& file, juce::String& error)
{
    platform::OutputTarget target;
    return platform::resolveOutputTarget (file, target, error);
}
} // namespace vovu::tool
