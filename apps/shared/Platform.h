#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The few things the tools need from the operating system beyond the
// framework: interruption, and replacing a file the way `cp` does. POSIX
// systems get the full behaviour; the Windows branch does what Windows can.
namespace vovu::tool::platform
{
// SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows) remove every
// registered temporary file and end the process with 130 or 143. While any
// ScopedCommit is alive, the ending waits until the last one is gone, so a
// group of renames is never cut in half.
void installInterruptHandlers();

// Registers a file to remove on interruption; the returned slot is passed to
// forgetTemporary once the file is renamed or removed. -1 when the table of
// slots is full (the caller then refuses to create the file).
int rememberTemporary (const juce::File& file);
void forgetTemporary (int slot);

class ScopedCommit
{
public:
    ScopedCommit();
    ~ScopedCommit();
    ScopedCommit (const ScopedCommit&) = delete;
    ScopedCommit& operator= (const ScopedCommit&) = delete;
};

// Creates file, which must not exist yet, as an empty file with the
// permissions a new file gets (0666 less the umask, as cp gives a new file).
// False with a message from the system otherwise.
bool createNewFile (const juce::File& file, juce::String& error);

// Where writing to path lands, as `cp` sees it: a symbolic link is followed
// to its final target (refused when it dangles); an existing target must be a
// regular file the user may write. exists tells whether there is one.
struct OutputTarget
{
    juce::File file;
    bool exists = false;
};
bool resolveOutputTarget (const juce::File& path, OutputTarget& target, juce::String& error);

// Asks SIGINT and SIGTERM to be taken as a request while shouldDefer holds:
// the first only records the signal (stopRequested() tells which), so that
// the caller can stop at a safe point and report; a second ends the process
// at once, as without the request. exitForSignal then ends it with the
// signal's exit code, temporary files removed.
void stopByRequest (bool shouldDefer);
int stopRequested();
[[noreturn]] void exitForSignal (int signalNumber);

// The identity of the file a path reaches (links followed): the same for
// every name of one file.
struct FileId
{
    juce::uint64 device = 0, index = 0;
    bool operator== (const FileId& o) const { return device == o.device && index == o.index; }
    bool operator< (const FileId& o) const { return device != o.device ? device < o.device : index < o.index; }
};
std::optional<FileId> fileId (const juce::File& file);

// What a path reaches (links followed). Only regular files are opened: a pipe
// or device would block or never end.
enum class FileKind { missing, regular, folder, other };
FileKind fileKind (const juce::File& file);

// The longest path the tool passes to the system, in bytes.
int longestPathBytes();

// A folder's entries, each with its name as text when the name is valid
// UTF-8, or its bytes shown printably when it is not (such a file cannot be
// named safely, so file is File() then).
struct FolderEntry
{
    juce::String name;
    bool nameIsText = true;
    juce::File file;
};
std::vector<FolderEntry> listFolder (const juce::File& folder);

// Bytes shown with everything but printable ASCII as \xNN.
juce::String printableBytes (const char* bytes);

// Gives to the permissions (and, where allowed, the owner) of from.
void copyPermissions (const juce::File& from, const juce::File& to);

// A second name for an existing file (a hard link), used to put it back if a
// later rename fails. False where the system cannot.
bool linkFile (const juce::File& existing, const juce::File& newName);

// True when both names reach the same file.
bool sameFile (const juce::File& a, const juce::File& b);

// Renames over an existing file in one step.
bool renameOver (const juce::File& from, const juce::File& to, juce::String& error);

// The largest resident memory of this process so far, in bytes (0 when unknown).
juce::int64 peakResidentBytes();
} // namespace vovu::tool::platform
