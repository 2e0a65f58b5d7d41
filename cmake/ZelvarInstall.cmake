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
                    --locale=C.UTF-8 --output=${page} $<TARGET_FILE:${program}>
            DEPENDS ${program}
            COMMENT "Man page of ${program}" VERBATIM)
        # Debian installs man pages compressed, without a time stamp in the archive.
        add_custom_command(OUTPUT "${page}.gz"
            COMMAND gzip -n -9 -c "${page}" > "${page}.gz"
            DEPENDS "${page}"
            COMMENT "Compressed man page of ${program}")
        list(APPEND man_pages "${page}.gz")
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
# The extended description (the summary is its first line) as Debian's control file holds it: lines of at most 80 columns, one
# string (a CMake list would join its parts with semicolons).
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The desktop tool (zelvar-tool) with which a fan translator localizes the"
    "dialogue scripts of the Japanese game Bramoria Zelvar no Tindaleo: each text"
    "record beside an editable translation with its byte count against the game's"
    "156-byte limit, translations kept in text patches, and the script rebuilt"
    "with recomputed jumps."
    "."
    "zelvar-cli runs the same core without a display, for batch work over a whole"
    "game and for exchange with translation tools through PO and CSV files.")
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# Debian ships binaries stripped; the documentation folder holds the copyright and changelog.
set(CPACK_STRIP_FILES ON)
set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/zelvar)
install(FILES "${packaging}/copyright" DESTINATION ${doc_folder})
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND gzip -n -9 -c "${packaging}/changelog" > "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DEPENDS "${packaging}/changelog"
    COMMENT "Compressed changelog")
add_custom_target(zelvar_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION ${doc_folder})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The spelling of translations wants the Russian dictionary and the library's plugins; the
# tool runs without them, with spelling off.
if(KF5Sonnet_FOUND)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ru, sonnet-plugins")
endif()
include(CPack)
