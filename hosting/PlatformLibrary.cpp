/*
 * Wraps the system's library loader behind untyped handles, with one set of functions for Windows
 * and one for POSIX. A handle from openLibrary goes to librarySymbol and finally to closeLibrary,
 * after which addresses found in it must no longer be used.
 */
#include "PlatformLibrary.h"

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace vovu::hosting::platform
{
#if defined(_WIN32)
namespace
{
std::wstring widen (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call only measures. As the size is passed explicitly, no terminator is counted:
    // the two UTF-8 bytes of "é" give a length of 1.
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);
    std::wstring wide (static_cast<size_t> (length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), wide.data(), length);
    return wide;
}
} // namespace

void* openLibrary (const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryW (widen (path).c_str());
    if (module == nullptr)
        error = "the system could not load " + path + " (error " + std::to_string (GetLastError()) + ")";
    return reinterpret_cast<void*> (module);
}

void* librarySymbol (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}

void closeLibrary (void* library)
{
    if (library != nullptr)
        FreeLibrary (static_cast<HMODULE> (library));
}
#else
void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
    // plug-in's symbols from resolving those of libraries loaded later.
    void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        // dlerror clears its message when read, so it is called once and kept.
        const char* message = dlerror();
        error = "the system could not load " + path + ": " + (message != nullptr ? message : "unknown error");
    }
    return library;
}

void* librarySymbol (void* library, const char* name)
{
    return dlsym (library, name);
}

void closeLibrary (void* library)
{
    if (library != nullptr)
        dlclose (library);
}
#endif
} // namespace vovu::hosting::platform
