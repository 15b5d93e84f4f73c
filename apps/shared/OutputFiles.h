#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vovu::tool
{
// The files one command writes. Each is first written to a short hidden
// temporary name beside its target (".vovu-XXXXXXXX.tmp"); commit() renames
// all of them into place only once every one is complete, and if any rename
// fails the files already replaced are put back, so the targets end up all
// new or all as they were. A target replaces an existing file the way `cp`
// does: through a symbolic link to its target, keeping the old file's
// permissions, and never when the user may not write it. Temporary files are
// removed when the set is destroyed uncommitted, and by the interrupt handler.
class OutputSet
{
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet (const OutputSet&) = delete;
    OutputSet& operator= (const OutputSet&) = delete;

    // Checks where path lands and creates its temporary file. Returns the
    // temporary file to write into, or File() with error filled.
    juce::File add (const juce::File& path, juce::String& error);

    // Renames every temporary file over its target: all or none.
    bool commit (juce::String& error);

    // Removes the temporary files; the targets stay as they were.
    void discard();

private:
    struct Entry
    {
        juce::File requested, target, temporary, backup;
        bool existed = false;
        int slot = -1, backupSlot = -1;
    };
    std::vector<Entry> entries;
};

// A temporary file of the short hidden form beside target, created empty and
// registered for removal on interruption; slot receives its registration.
juce::File createTemporaryBeside (const juce::File& target, int& slot, juce::String& error);

// Writes an image as PNG through an OutputSet of its own.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);

// Writes an image as PNG into an already created file.
bool writePngInto (const juce::Image& image, const juce::File& file, const juce::String& shownName, juce::String& error);

// Checks that a file can be written at file's place as `cp` would: its folder
// exists, it is no folder, and an existing file there is writable.
bool checkWritable (const juce::File& file, juce::String& error);
} // namespace vovu::tool
