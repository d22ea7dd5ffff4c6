# What `cmake --install` puts where, and the Debian package `cpack -G DEB` builds from it.
include(GNUInstallDirs)

set(BRINMOOR_APP_ID uk.ac.brinmoor.grading)
set(BRINMOOR_DATA_DIR ${CMAKE_INSTALL_DATADIR}/brinmoor-grading)
set(BRINMOOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/brinmoor-grading)
set(BRINMOOR_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS brinmoor-grading brinmoor-grade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/logo.png DESTINATION ${BRINMOOR_DATA_DIR})
install(FILES packaging/${BRINMOOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${BRINMOOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright DESTINATION ${BRINMOOR_DOC_DIR})

# The icon theme's sizes, scaled from the logo at build time.
add_executable(icon_sizes tools/icon_sizes.cpp)
target_link_libraries(icon_sizes PRIVATE Qt5::Gui)
set(icon_outputs)
foreach(size IN LISTS BRINMOOR_ICON_SIZES)
    list(APPEND icon_outputs ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps/${BRINMOOR_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
    COMMAND icon_sizes ${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png ${CMAKE_CURRENT_BINARY_DIR}/icons
            ${BRINMOOR_APP_ID} ${BRINMOOR_ICON_SIZES}
    DEPENDS icon_sizes ${CMAKE_CURRENT_SOURCE_DIR}/assets/logo.png
    COMMENT "Scaling the logo to icon sizes")

# The manual pages, written by hand with the version filled in; Debian wants them compressed. The
# tests check each against its program's --help (cmake/check_man_page.cmake).
find_program(GZIP gzip REQUIRED)
set(BRINMOOR_MAN_PAGES)
foreach(program IN ITEMS brinmoor-grade brinmoor-grading)
    configure_file(packaging/${program}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 @ONLY)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${GZIP} -9nc ${page} > ${page}.gz
        DEPENDS ${page}
        VERBATIM)
    list(APPEND BRINMOOR_MAN_PAGES ${page}.gz)
endforeach()

set(changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
    VERBATIM)

install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${BRINMOOR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(install_extras ALL DEPENDS ${icon_outputs} ${BRINMOOR_MAN_PAGES} ${changelog})
install(FILES ${changelog} DESTINATION ${BRINMOOR_DOC_DIR})

set(CPACK_PACKAGE_NAME brinmoor-grading)
set(CPACK_PACKAGE_VENDOR "Brinmoor University")
set(CPACK_PACKAGE_CONTACT "Brinmoor University <grading@brinmoor.ac.uk>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mark DOCX and PDF submissions offline")
# CPack puts the summary on the first line and indents this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop program with which a lecturer marks a class's submissions (DOCX\n\
and PDF) offline, keeps every result in a local SQLite database, and hands\n\
out a one-page PDF receipt per student and a CSV grade sheet; plus\n\
brinmoor-grade, the same engine on the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brinmoor-grading)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brinmoor.ac.uk/")
# Libraries come from what the programs link; the SQLite driver and the fonts are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
