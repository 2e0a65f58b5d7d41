# How the libraries are put together from the lists in ZelvarSources.cmake, for the main build
# and the stand-alone fuzz build alike.
get_filename_component(ZELVAR_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Gives TARGET an include folder of its own under the build tree that holds a forwarding header
# for each of the library's headers, at the same relative path as in the sources
# (#include "script/DatObject.h" keeps working), and nothing of the other libraries.
#   zelvar_export_headers(TARGET NAME SOURCES files... FOLDERS folders...)
function(zelvar_export_headers target name)
    cmake_parse_arguments(arg "" "" "SOURCES;FOLDERS" ${ARGN})
    set(headers)
    foreach(source IN LISTS arg_SOURCES)
        if(source MATCHES "\\.h$")
            list(APPEND headers "${source}")
        elseif(source MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
            if(EXISTS "${ZELVAR_ROOT}/${header}")
                list(APPEND headers "${header}")
            endif()
        endif()
    endforeach()
    foreach(folder IN LISTS arg_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${ZELVAR_ROOT}"
             "${ZELVAR_ROOT}/${folder}/*.h")
        list(APPEND headers ${found})
    endforeach()
    list(REMOVE_DUPLICATES headers)

    set(dir "${CMAKE_BINARY_DIR}/include/${name}")
    set(wanted)
    foreach(header IN LISTS headers)
        set(forwarder "${dir}/${header}")
        list(APPEND wanted "${forwarder}")
        set(content "#pragma once\n#include \"${ZELVAR_ROOT}/${header}\"\n")
        set(old "")
        if(EXISTS "${forwarder}")
            file(READ "${forwarder}" old)
        endif()
        # Written only when it changes, so that a configure run rebuilds nothing.
        if(NOT old STREQUAL content)
            file(WRITE "${forwarder}" "${content}")
        endif()
    endforeach()
    # A header that left the library leaves its folder too.
    file(GLOB_RECURSE existing "${dir}/*.h")
    foreach(forwarder IN LISTS existing)
        if(NOT forwarder IN_LIST wanted)
            file(REMOVE "${forwarder}")
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC "${dir}")
endfunction()

# Runs uic on each form with an explicit rule, so that the generated header is a declared
# output: under Ninja a form edit then rebuilds its sources in the same build.
#   zelvar_wrap_forms(TARGET forms...)
function(zelvar_wrap_forms target)
    set(forms)
    foreach(form IN LISTS ARGN)
        if(NOT IS_ABSOLUTE "${form}")
            set(form "${ZELVAR_ROOT}/${form}")
        endif()
        list(APPEND forms "${form}")
    endforeach()
    qt_wrap_ui(headers ${forms})
    target_sources(${target} PRIVATE ${headers} ${forms})
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
    set_target_properties(${target} PROPERTIES AUTOUIC OFF)
endfunction()

# Prepends the source root to each root-relative path of a list.
function(zelvar_root_paths out)
    set(paths)
    foreach(path IN LISTS ARGN)
        list(APPEND paths "${ZELVAR_ROOT}/${path}")
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Most of a source's compile time goes into reading the toolkit's headers: each library
# precompiles them once, and the programs built on a library (suites, benchmarks, fuzz drivers)
# reuse its precompiled header instead of reading them again. The header holds the toolkit
# only, so an edit of our own headers never rebuilds it.
option(ZELVAR_PRECOMPILED_HEADERS "Precompile the toolkit's headers once per library" ON)

#   zelvar_precompile_toolkit(TARGET headers...)
function(zelvar_precompile_toolkit target)
    if(ZELVAR_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# TARGET compiles with the precompiled header of LIBRARY, built with the same options. A
# program's moc collection is nearly always empty, and loading the header would cost it more
# than the nothing it compiles.
#   zelvar_reuse_precompiled(TARGET LIBRARY)
function(zelvar_reuse_precompiled target library)
    if(ZELVAR_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${library})
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
