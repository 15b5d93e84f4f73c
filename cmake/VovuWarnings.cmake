# Warnings for the project's own sources. The framework's module sources are
# compiled inside the same targets and keep the framework's own flags, so the
# options go on our files rather than on the targets.
set(VOVU_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wunused -Wformat=2)

function(vovu_target_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${VOVU_WARNING_FLAGS}")
    endif()
endfunction()
