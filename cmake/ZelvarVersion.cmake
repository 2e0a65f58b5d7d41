# The version the programs show: the project's version, plus the git description when the tree
# is a git checkout. Included as a module it adds the target zelvar_version, which writes
# ZelvarVersion.h on every build but touches it only when the text changes; run as a script
# (cmake -P) it is that step.
if(CMAKE_SCRIPT_MODE_FILE)
    set(text "${VERSION}")
    find_program(git git)
    if(git AND EXISTS "${ROOT}/.git")
        execute_process(COMMAND "${git}" -C "${ROOT}" describe --always --dirty --tags
                        OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND description)
            set(text "${VERSION} (git ${description})")
        endif()
    endif()
    set(content "#pragma once\n\n// Written by the build (cmake/ZelvarVersion.cmake).\n"
                "#define ZELVAR_VERSION_TEXT \"${text}\"\n")
    string(JOIN "" content ${content})
    set(old "")
    if(EXISTS "${OUT}")
        file(READ "${OUT}" old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE "${OUT}" "${content}")
    endif()
    return()
endif()

set(ZELVAR_VERSION_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
get_filename_component(ZELVAR_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ZELVAR_VERSION_DIR "${CMAKE_BINARY_DIR}/include/zelvar_version")

# Adds the target zelvar_version for the given project version.
function(zelvar_add_version_target version)
    set(header "${ZELVAR_VERSION_DIR}/ZelvarVersion.h")
    add_custom_target(zelvar_version
        COMMAND "${CMAKE_COMMAND}" -DVERSION=${version} -DROOT=${ZELVAR_ROOT} -DOUT=${header}
                -P "${ZELVAR_VERSION_SCRIPT}"
        BYPRODUCTS "${header}"
        VERBATIM)
endfunction()

# Lets TARGET include "ZelvarVersion.h".
function(zelvar_use_version target)
    target_include_directories(${target} PRIVATE "${ZELVAR_VERSION_DIR}")
    add_dependencies(${target} zelvar_version)
endfunction()
