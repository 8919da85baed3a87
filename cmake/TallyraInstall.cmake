# Install rules and the Debian package.
#
# `cmake --install` puts the programs in <prefix>/bin, the strings files in
# <prefix>/share/tallyra (where an installed copy finds them), the desktop
# entry and the icon where the desktop looks for them. `./scripts/package`
# turns the same rules into tallyra_<version>_amd64.deb with CPack.
include(GNUInstallDirs)

if(TARGET tallyra-cli)
  install(TARGETS tallyra-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tallyra)
  install(TARGETS tallyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallyra.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallyra-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tallyra.png)
  endforeach()
endif()
# The English texts are the ones read; the Polish file is there to be
# copied over them (see the README).
file(GLOB strings_files ${CMAKE_SOURCE_DIR}/src/i18n/Strings*.ini)
foreach(strings_file ${strings_files})
  install(FILES ${strings_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/tallyra)
endforeach()
# An empty folder marks the installed data folder even without strings
# files, so an installed copy is told apart from one in a build folder.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/tallyra)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tallyra maintainers <support@tallyra.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fiscal-memory report reader for electronic cash registers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads fiscal-memory reports from an electronic cash register over a serial line,\n checks them, shows their lines and saves, prints or burns them to CD.\n Desktop program (tallyra) and command line (tallyra-cli).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xorriso)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
