#include "Platform.h"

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

constexpr int maxSlots = 256;
constexpr int maxPathChars = 4096;

// Slots are claimed with a compare-and-swap and read by the signal handler,
// which only looks at slots marked ready and only calls unlink and _exit.
struct Slot
{
    std::atomic<int> state { 0 }; // 0 free, 1 being filled, 2 ready
    PathChar path[maxPathChars] {};
};

Slot slots[maxSlots];
std::atomic<int> commitsRunning { 0 };
std::atomic<int> deferredSignal { 0 };

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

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
    const int code = signalNumber == SIGINT ? 130 : 143;
   #if JUCE_WINDOWS
    _exit (code);
   #else
    ::_exit (code);
   #endif
}

extern "C" void onInterrupt (int signalNumber)
{
    if (commitsRunning.load() > 0)
    {
        deferredSignal.store (signalNumber);
        return;
    }
    removeTemporariesAndExit (signalNumber);
}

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
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
   #endif
}

int rememberTemporary (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto text = file.getFullPathName().toWideCharPointer();
    const auto length = std::wcslen (text);
   #else
    const auto text = file.getFullPathName().toRawUTF8();
    const auto length = std::strlen (text);
   #endif
    if (length + 1 > static_cast<size_t> (maxPathChars))
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong (expected, 1))
        {
            std::memcpy (slots[i].path, text, (length + 1) * sizeof (PathChar));
            slots[i].state.store (2);
            return i;
        }
    }
    return -1;
}

void forgetTemporary (int slot)
{
    if (slot >= 0 && slot < maxSlots)
        slots[slot].state.store (0);
}

ScopedCommit::ScopedCommit() { commitsRunning.fetch_add (1); }

ScopedCommit::~ScopedCommit()
{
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
        if (::access (target.file.getFullPathName().toRawUTF8(), W_OK) != 0)
        {
            error = "permission denied: you may not write " + name;
            return false;
        }
        target.exists = true;
    }
   #endif
    if (! target.file.getParentDirectory().isDirectory())
    {
        error = "cannot write " + name + ": the folder " + target.file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    return true;
}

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
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot replace " + to.getFullPathName() + ": " + systemError();
        return false;
    }
   #endif
    return true;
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
