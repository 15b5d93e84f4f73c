#pragma once

#include <string>

// Loading a shared library (a plug-in module) and finding a symbol in it:
// dlopen on POSIX systems, LoadLibraryW on Windows. Independent of the
// framework, so that a host written against a plug-in format's own headers
// can use it.
namespace vovu::hosting::platform
{
// The opened library, or nullptr with error filled. path is UTF-8.
void* openLibrary (const std::string& path, std::string& error);

// The address of an exported symbol, or nullptr.
void* librarySymbol (void* library, const char* name);

void closeLibrary (void* library);
} // namespace vovu::hosting::platform
