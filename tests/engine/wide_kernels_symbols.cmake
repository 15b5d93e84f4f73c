# Run as: cmake -DNM=<nm> -DOBJECTS=<objects;...> -P wide_kernels_symbols.cmake
# The object built for AVX2 may define only its own functions and data: an
# inline function or template instance of a shared header compiled there could
# be the copy the linker keeps for the whole program, and would then run AVX2
# instructions on processors without them.
foreach(object IN LISTS OBJECTS)
    if(object MATCHES "WideKernelsAvx2")
        set(wide "${object}")
    endif()
endforeach()
if(NOT wide)
    message(FATAL_ERROR "no AVX2 kernels object among ${OBJECTS}")
endif()
execute_process(COMMAND "${NM}" -C --defined-only "${wide}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} failed on ${wide}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(foreign "")
foreach(line IN LISTS lines)
    # Local labels and symbols (lower-case kinds) stay in the object.
    if(line MATCHES "^[0-9a-f]+ ([A-Z]) (.*)$")
        set(kind "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        # The kernels' own names, the exception personality's reference, and
        # AddressSanitizer's indicator of the kernels' own data.
        if(name MATCHES "^vovu::kernels::eightLanes::" OR name STREQUAL "DW.ref.__gxx_personality_v0"
           OR name MATCHES "^__odr_asan\\._ZN4vovu7kernels10eightLanes")
            continue()
        endif()
        list(APPEND foreign "${kind} ${name}")
    endif()
endforeach()
if(foreign)
    list(JOIN foreign "\n  " shown)
    message(FATAL_ERROR "the AVX2 kernels define shared symbols:\n  ${shown}")
endif()
message(STATUS "the AVX2 kernels define only their own symbols")
