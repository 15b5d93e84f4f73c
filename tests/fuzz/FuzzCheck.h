#pragma once

// Shared by the fuzz targets: a check that stops the run with a message when
// a property does not hold, whatever the build type.

#include <cstdio>
#include <cstdlib>

#define VOVU_FUZZ_CHECK(condition, message)                                               \
    do                                                                                    \
    {                                                                                     \
        if (! (condition))                                                                \
        {                                                                                 \
            std::fprintf (stderr, "property failed: %s (%s, %s:%d)\n", message, #condition, \
                          __FILE__, __LINE__);                                            \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)
