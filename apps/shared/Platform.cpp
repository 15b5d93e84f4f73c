/*
 * Wraps the system calls behind file replacement, interruption and file inspection, with one
 * branch for Windows and one for POSIX. Temporary paths sit in a fixed table of slots, which
 * normal code fills and releases and the signal handler walks to delete files before exiting.
 * Atomic counters and flags decide whether a signal ends the process now, is kept as a request, or
 * waits until the last ScopedCommit is gone. The file functions hold no state; those with an error
 * parameter fill it when they return false.
 */
#include "Platform.h"

#include "common/Utf8.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cwchar>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
 #include <sys/stat.h>
 #include <windows.h>
#else
 #include <climits>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vovu::tool::platform
{
namespace
{
#if JUCE_WINDOWS
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The table is a fixed array so that the handler needs no allocation or lock; it also caps how
// many temporaries can be registered at once.
constexpr int maxSlots = 256;
// Counts the terminating zero, so the longest path that fits has 4095 units.
constexpr int maxPathChars = 4096;

// Slots are claimed with a compare-and-swap and read by the signal handler,
// which only looks at slots marked ready and only calls unlink and _exit.
struct Slot
{
    // Moves 0 to 1 to 2 in rememberTemporary and back to 0 in forgetTemporary. State 1 keeps other
    // threads out of the slot and the handler away from a half-copied path.
    std::atomic<int> state { 0 }; // 0 free, 1 being filled, 2 ready
    PathChar path[maxPathChars] {};
};

Slot slots[maxSlots];
// A count rather than a flag, so overlapping commits each hold the exit back.
std::atomic<int> commitsRunning { 0 };
// 0 means no signal is waiting; a later signal overwrites an earlier one.
std::atomic<int> deferredSignal { 0 };
std::atomic<bool> stopsByRequest { false };
std::atomic<int> requestedStop { 0 };

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Ends the process without running exit handlers or static destructors, which would not be allowed
// inside a signal handler. Slots are not released, since nothing runs afterwards.
[[noreturn]] void removeTemporariesAndExit (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.state.load() == 2)
        {
           #if JUCE_WINDOWS
            _wremove (slot.path);
           #else
            ::unlink (slot.path);
           #endif
        }
    // The shell convention of 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is
    // 15, giving 143. Whatever is not SIGINT gets 143.
    const int code = signalNumber == SIGINT ? 130 : 143;
   #if JUCE_WINDOWS
    _exit (code);
   #else
    ::_exit (code);
   #endif
}

extern "C" void onInterrupt (int signalNumber)
{
    // A batch asks to finish what is safe and report first; a second signal
    // ends the process at once.
    if (stopsByRequest.load())
    {
        int none = 0;
        // The exchange succeeds only while no request is recorded. A first SIGINT stores 2 and
        // returns; a second signal finds 2 instead of 0 and goes on to the checks below, where a
        // running commit can still delay it.
        if (requestedStop.compare_exchange_strong (none, signalNumber))
            return;
    }
    if (commitsRunning.load() > 0)
    {
        deferredSignal.store (signalNumber);
        return;
    }
    removeTemporariesAndExit (signalNumber);
}

// Reads errno at the moment of the call, so it has to follow the failed system call before another
// one overwrites the value.
juce::String systemError()
{
    return juce::String (std::strerror (errno));
}
} // namespace

void installInterruptHandlers()
{
   #if JUCE_WINDOWS
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    std::signal (SIGBREAK, onInterrupt);
   #else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    // The handler may return after only noting the signal. SA_RESTART then lets interrupted system
    // calls such as reads resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
   #endif
}

// Claims the first free slot and copies the path into it. The file itself is not touched, so the
// caller must create it and, when this returns -1, remove it.
int rememberTemporary (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto text = file.getFullPathName().toWideCharPointer();
    const auto length = std::wcslen (text);
   #else
    const auto text = file.getFullPathName().toRawUTF8();
    const auto length = std::strlen (text);
   #endif
    // The terminator needs room too: a length of 4095 fits, 4096 is refused rather than cut,
    // because a cut path would name another file.
    if (length + 1 > static_cast<size_t> (maxPathChars))
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong (expected, 1))
        {
            // The size is in bytes: ten characters plus the terminator take 22 bytes where
            // PathChar is two bytes wide, 11 where it is one.
            std::memcpy (slots[i].path, text, (length + 1) * sizeof (PathChar));
            // Set only after the copy, so a handler that sees 2 also sees the complete path.
            slots[i].state.store (2);
            return i;
        }
    }
    return -1;
}

// Accepts -1 and other values out of range as nothing to do, which lets callers pass a slot they
// never got. The old path stays in the slot until the next claim overwrites it.
void forgetTemporary (int slot)
{
    if (slot >= 0 && slot < maxSlots)
        slots[slot].state.store (0);
}

// Changes only how later signals are treated; a request already recorded stays visible through
// stopRequested().
void stopByRequest (bool shouldDefer) { stopsByRequest.store (shouldDefer); }

int stopRequested() { return requestedStop.load(); }

// Does not look at commitsRunning, so it belongs outside any ScopedCommit.
[[noreturn]] void exitForSignal (int signalNumber) { removeTemporariesAndExit (signalNumber); }

ScopedCommit::ScopedCommit() { commitsRunning.fetch_add (1); }

ScopedCommit::~ScopedCommit()
{
    // The count drops before the deferred signal is read. In the other order, a signal arriving
    // between the two steps would be noted and then left waiting.
    if (commitsRunning.fetch_sub (1) == 1)
        if (const int signalNumber = deferredSignal.load(); signalNumber != 0)
            removeTemporariesAndExit (signalNumber);
}

bool createNewFile (const juce::File& file, juce::String& error)
{
   #if JUCE_WINDOWS
    const int fd = _wopen (file.getFullPathName().toWideCharPointer(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
    {
        error = systemError();
        return false;
    }
    _close (fd);
   #else
    // O_EXCL makes the existence test and the creation one step, so two processes cannot both get
    // the same name. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        error = systemError();
        return false;
    }
    ::close (fd);
   #endif
    return true;
}

bool resolveOutputTarget (const juce::File& path, OutputTarget& target, juce::String& error)
{
    const auto name = path.getFullPathName();
    target = { path, false };
   #if JUCE_WINDOWS
    if (path.isDirectory())
    {
        error = name + " is a folder";
        return false;
    }
    target.exists = path.existsAsFile();
    if (target.exists && ! path.hasWriteAccess())
    {
        error = "permission denied: " + name + " is read-only";
        return false;
    }
   #else
    struct stat info {};
    // lstat looks at the link itself, which stat would skip. ENOENT is no error here: the file may
    // be new, and a missing folder is reported by the check at the end.
    if (::lstat (name.toRawUTF8(), &info) != 0)
    {
        if (errno != ENOENT)
        {
            error = "cannot write " + name + ": " + systemError();
            return false;
        }
    }
    else
    {
        if (S_ISLNK (info.st_mode))
        {
            char resolved[PATH_MAX];
            if (::realpath (name.toRawUTF8(), resolved) == nullptr)
            {
                error = errno == ENOENT ? "not writing through the dangling symbolic link " + name
                                        : "cannot follow the symbolic link " + name + ": " + systemError();
                return false;
            }
            target.file = juce::File (juce::String::fromUTF8 (resolved));
            // Replaces the link's own details in info with those of its target, so the type checks
            // below judge the file that would be replaced.
            if (::stat (resolved, &info) != 0)
            {
                error = "cannot write " + name + ": " + systemError();
                return false;
            }
        }
        if (S_ISDIR (info.st_mode))
        {
            error = name + " is a folder, not a file to write";
            return false;
        }
        if (! S_ISREG (info.st_mode))
        {
            error = name + " is not a regular file; vovu writes only files";
            return false;
        }
        // A rename needs write permission on the folder, not on the old file, so without this test
        // a read-only file could be replaced.
        if (::access (target.file.getFullPathName().toRawUTF8(), W_OK) != 0)
        {
            error = "permission denied: you may not write " + name;
            return false;
        }
        target.exists = true;
    }
   #endif
    // For a link this is the folder of the resolved target, where the temporary will be created
    // too.
    if (! target.file.getParentDirectory().isDirectory())
    {
        error = "cannot write " + name + ": the folder " + target.file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    return true;
}

// Meant to run before the rename, so that the new file already has the old one's permissions when
// it appears under the target name.
void copyPermissions (const juce::File& from, const juce::File& to)
{
   #if JUCE_WINDOWS
    if (! from.hasWriteAccess())
        to.setReadOnly (true);
   #else
    struct stat info {};
    if (::stat (from.getFullPathName().toRawUTF8(), &info) != 0)
        return;
    const auto path = to.getFullPathName().toRawUTF8();
    // Ownership goes first because chown may clear the set-user-ID and set-group-ID bits, which
    // chmod then sets again. The mask drops the file type: 0100644 becomes 0644.
    if (::chown (path, info.st_uid, info.st_gid) != 0)
    {
        // Only the owner changes hands where allowed; the mode always follows.
    }
    ::chmod (path, info.st_mode & 07777);
   #endif
}

bool linkFile (const juce::File& existing, const juce::File& newName)
{
   #if JUCE_WINDOWS
    // The Windows call takes the new name first, the opposite order to link() below. Both fail
    // when newName already exists.
    return CreateHardLinkW (newName.getFullPathName().toWideCharPointer(), existing.getFullPathName().toWideCharPointer(), nullptr) != 0;
   #else
    return ::link (existing.getFullPathName().toRawUTF8(), newName.getFullPathName().toRawUTF8()) == 0;
   #endif
}

bool sameFile (const juce::File& a, const juce::File& b)
{
   #if JUCE_WINDOWS
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
   #else
    struct stat first {}, second {};
    // Device and inode together identify a file; an inode number alone can repeat on another
    // device. A path that cannot be examined counts as different.
    if (::stat (a.getFullPathName().toRawUTF8(), &first) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
   #endif
}

bool renameOver (const juce::File& from, const juce::File& to, juce::String& error)
{
   #if JUCE_WINDOWS
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    {
        error = "cannot replace " + to.getFullPathName();
        return false;
    }
   #else
    // rename swaps the name atomically: another process opening the target gets the old file or
    // the new one, not a partial one.
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot replace " + to.getFullPathName() + ": " + systemError();
        return false;
    }
   #endif
    return true;
}

std::optional<FileId> fileId (const juce::File& file)
{
   #if JUCE_WINDOWS
    // An access mask of 0 is enough to query the identity, and FILE_FLAG_BACKUP_SEMANTICS is what
    // allows a folder to be opened.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    if (! ok)
        return std::nullopt;
    // Joins the two 32-bit halves: high 1 and low 2 give 4294967298. The cast comes first because
    // shifting a 32-bit value by 32 is undefined.
    return FileId { info.dwVolumeSerialNumber, (static_cast<juce::uint64> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
   #else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileId { static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino) };
   #endif
}

// Any failure to examine the path gives missing, including a parent folder that may not be
// searched.
FileKind fileKind (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileKind::folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? FileKind::other : FileKind::regular;
   #else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return FileKind::missing;
    if (S_ISREG (info.st_mode))
        return FileKind::regular;
    return S_ISDIR (info.st_mode) ? FileKind::folder : FileKind::other;
   #endif
}

int longestPathBytes()
{
    return maxPathChars - 1;
}

// A folder that cannot be opened gives an empty list, just like an empty folder. Entries come in
// the system's order, unsorted.
std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;
   #if JUCE_WINDOWS
    // Windows names are UTF-16 and always convert; the framework lists them.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        entries.push_back ({ f.getFileName(), true, f });
   #else
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (dir))
        {
            const char* name = entry->d_name;
            if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
                continue;
            FolderEntry e;
            e.nameIsText = isValidUtf8 (name, std::strlen (name));
            e.name = e.nameIsText ? juce::String::fromUTF8 (name) : printableBytes (name);
            if (e.nameIsText)
                e.file = folder.getChildFile (e.name);
            entries.push_back (e);
        }
        ::closedir (dir);
    }
   #endif
    return entries;
}

juce::String printableBytes (const char* bytes)
{
    juce::String shown;
    // Read as unsigned, since a negative char would print as more than two hex digits. The bytes
    // 61 and ff become a\xff; a backslash is printable and stays as it is.
    for (auto* p = reinterpret_cast<const unsigned char*> (bytes); *p != 0; ++p)
        shown << (*p >= 0x20 && *p < 0x7f ? juce::String::charToString (static_cast<juce::juce_wchar> (*p))
                                          : "\\x" + juce::String::toHexString (static_cast<int> (*p)).paddedLeft ('0', 2));
    return shown;
}

juce::int64 peakResidentBytes()
{
   #if JUCE_WINDOWS
    return 0;
   #else
    struct rusage usage {};
    if (::getrusage (RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<juce::int64> (usage.ru_maxrss) * 1024;
   #endif
}
} // namespace vovu::tool::platform
