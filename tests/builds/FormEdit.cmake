# A form edit takes effect after one build: builds the small project in form-edit/ over a copy
# of a form, then edits the copy and builds once, three times, and each time the program must
# show the edited text.
#   cmake -DROOT=<source root> -DWORK=<scratch folder> -DQT=<5|6> -DGENERATOR=<generator>
#         -P FormEdit.cmake
set(src "${WORK}/src")
set(bin "${WORK}/bin")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${src}")
foreach(file CMakeLists.txt app/FormText.h app/FormText.cpp main.cpp)
    configure_file("${CMAKE_CURRENT_LIST_DIR}/form-edit/${file}" "${src}/${file}" COPYONLY)
endforeach()
configure_file("${ROOT}/forms/AboutDialog.ui" "${src}/forms/AboutDialog.ui" COPYONLY)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(failed)
        message(FATAL_ERROR "${ARGN} failed:\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_text expected)
    run("${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${bin}/print_form_text")
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "After one build the program shows \"${output}\", not \"${expected}\"")
    endif()
endfunction()

run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${GENERATOR}" -DZELVAR_ROOT=${ROOT}
    -DZELVAR_QT=${QT})
run("${CMAKE_COMMAND}" --build "${bin}")
file(READ "${src}/forms/AboutDialog.ui" form)
string(REGEX MATCH "<widget class=\"QLabel\" name=\"label_3\">[^<]*<property name=\"text\">[^<]*<string>([^<]*)</string>" match "${form}")
if(NOT match)
    message(FATAL_ERROR "The form has no text for label_3")
endif()
expect_text("${CMAKE_MATCH_1}")

set(previous "${CMAKE_MATCH_1}")
foreach(edit 1 2 3)
    set(text "Edited text ${edit}")
    string(REPLACE "<string>${previous}</string>" "<string>${text}</string>" form "${form}")
    # Past the file system's time resolution, as a person's edit is.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
    file(WRITE "${src}/forms/AboutDialog.ui" "${form}")
    run("${CMAKE_COMMAND}" --build "${bin}")
    expect_text("${text}")
    set(previous "${text}")
endforeach()
message(STATUS "Each form edit showed after one build")
