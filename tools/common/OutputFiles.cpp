/*
 * Writes an image to disk by way of a temporary file and tells beforehand whether a path can be
 * written. Both functions return false with a message in error, and leave error alone on success.
 */
#include "OutputFiles.h"

namespace vovutool
{
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    if (! checkWritable (file, error))
        return false;

    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the temporary file is moved over the target.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
        // Buffered data may fail only when it is flushed, so the status is read afterwards.
        stream.flush();
        if (stream.getStatus().failed())
        {
            error = "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

bool checkWritable (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
    {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "cannot write " + path + ": the folder " + folder.getFullPathName() + " does not exist";
        return false;
    }
    // Tries a real file beside the target, which leaves the target untouched; the probe is deleted
    // when it goes out of scope.
    juce::TemporaryFile probe (file);
    if (! probe.getFile().create().wasOk())
    {
        error = "cannot write " + path + ": the folder is not writable";
        return false;
    }
    return true;
}
} // namespace vovutool
