# What cmake --install puts where (under the prefix), and the Debian package that cpack -G DEB
# builds from the same rules.
include(GNUInstallDirs)

option(ZELVAR_MAN_PAGES "Generate the man pages from the programs' --help with help2man" ON)

set(ZELVAR_APP_ID org.zelvar.TranslationTool)
set(packaging "${CMAKE_SOURCE_DIR}/packaging")
# The sizes of the hicolor theme that desktops look for; resources/icons holds one PNG each,
# drawn by tools/make-artwork from the window icon.
set(ZELVAR_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS zelvar-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${packaging}/zelvar-cli.bash"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelvar-cli)
install(FILES "${packaging}/${ZELVAR_APP_ID}.mime.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${ZELVAR_APP_ID}.xml)

if(ZELVAR_GUI)
    install(TARGETS zelvar-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES "${packaging}/${ZELVAR_APP_ID}.desktop"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file("${packaging}/${ZELVAR_APP_ID}.metainfo.xml.in"
                   "${CMAKE_BINARY_DIR}/packaging/${ZELVAR_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${CMAKE_BINARY_DIR}/packaging/${ZELVAR_APP_ID}.metainfo.xml"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size IN LISTS ZELVAR_ICON_SIZES)
        install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/${size}.png"
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${ZELVAR_APP_ID}.png)
    endforeach()
endif()

# One man page per program, from its --help and --version.
if(ZELVAR_MAN_PAGES)
    find_program(ZELVAR_HELP2MAN help2man)
    if(NOT ZELVAR_HELP2MAN)
        message(FATAL_ERROR "help2man makes the man pages: install it (Debian: help2man), or "
                            "configure with -DZELVAR_MAN_PAGES=OFF")
    endif()
    set(man_pages)
    set(programs zelvar-cli)
    set(zelvar-cli_name "headless tool for the scripts of Bramoria Zelvar no Tindaleo")
    if(ZELVAR_GUI)
        list(APPEND programs zelvar-tool)
        set(zelvar-tool_name "translate the dialogue scripts of Bramoria Zelvar no Tindaleo")
    endif()
    foreach(program IN LISTS programs)
        set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
        # A sanitizer build's leak check must not fail the page at the program's exit.
        add_custom_command(OUTPUT "${page}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
            COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
                    "${ZELVAR_HELP2MAN}" --no-info --section=1 "--name=${${program}_name}"
                    --output=${page} $<TARGET_FILE:${program}>
            DEPENDS ${program}
            COMMENT "Man page of ${program}" VERBATIM)
        list(APPEND man_pages "${page}")
    endforeach()
    add_custom_target(zelvar_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# cpack -G DEB: the dependencies come from the shared libraries the programs link.
set(CPACK_PACKAGE_NAME zelvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelvar translation tool maintainers")
set(CPACK_PACKAGE_CONTACT "Zelvar translation tool maintainers <maintainers@zelvar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Translation tool for the dialogue scripts of Bramoria Zelvar no Tindaleo")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop tool (zelvar-tool) and its headless command-line tool (zelvar-cli) with which a "
    "fan translator localizes the dialogue scripts of the Japanese game Bramoria Zelvar no "
    "Tindaleo, with text patches and PO and CSV exchange.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
