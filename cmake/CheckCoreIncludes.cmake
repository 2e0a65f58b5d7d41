# Fails when a file of the core's model folder (script/) includes a header of the parser or of the
# windows (parser/, app/): the model is what every other part builds on, so it may lean on
# nothing above it. Run as a test:
#   cmake -DROOT=<a source tree> -P CheckCoreIncludes.cmake
# Every #include of a file under ROOT/script is read, with either kind of quotes and any number
# of "../" in front, so a relative spelling does not slip past.
if(NOT ROOT)
    message(FATAL_ERROR "CheckCoreIncludes: ROOT is not set")
endif()
if(NOT IS_DIRECTORY "${ROOT}/script")
    message(FATAL_ERROR "CheckCoreIncludes: ${ROOT}/script is no folder")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/script/*.h" "${ROOT}/script/*.cpp")
set(crossings)
foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*[\"<](\\.\\./)*(parser|app)/")
            string(STRIP "${line}" line)
            list(APPEND crossings "  ${source}: ${line}")
        endif()
    endforeach()
endforeach()

if(crossings)
    string(REPLACE ";" "\n" report "${crossings}")
    message(FATAL_ERROR "script/ includes headers of parser/ or app/:\n${report}")
endif()
list(LENGTH sources count)
message(STATUS "script/: ${count} files, none includes parser/ or app/")
