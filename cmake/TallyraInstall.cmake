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

# Each package's documentation folder /usr/share/doc/<package>: the
# machine-readable copyright, the user's README (packaging/README, not the
# developer's notes), the project's CHANGELOG.md as the upstream changelog,
# and changelog.Debian made from it. Changelogs are compressed, and the
# README too when it is larger than 4 KiB, as Debian's dh_compress does.
set(TALLYRA_DEBIAN_REVISION 1)
set(TALLYRA_MAINTAINER "Tallyra maintainers <support@tallyra.example>")
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md tallyra_releases REGEX "^## ")
list(GET tallyra_releases 0 tallyra_latest_release)
string(FIND "${tallyra_latest_release}" "## ${PROJECT_VERSION} - " tallyra_release_at)
if(NOT tallyra_release_at EQUAL 0)
  message(FATAL_ERROR "CHANGELOG.md: its newest release is \"${tallyra_latest_release}\", "
                      "the project's version is ${PROJECT_VERSION}")
endif()

function(tallyra_install_docs package)
  set(doc ${CMAKE_BINARY_DIR}/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  add_custom_command(
    OUTPUT ${doc}/changelog.Debian.gz ${doc}/changelog.gz
    COMMAND sh -c "\"$0\" \"$1\" \"$2\" \"$3\" \"$4\" | gzip -9n >\"$5\" && gzip -9n <\"$1\" >\"$6\""
            ${CMAKE_SOURCE_DIR}/packaging/debian-changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${package}
            ${TALLYRA_DEBIAN_REVISION} ${TALLYRA_MAINTAINER} ${doc}/changelog.Debian.gz ${doc}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/debian-changelog
    COMMENT "Changelogs of ${package}"
    VERBATIM)
  file(SIZE ${CMAKE_SOURCE_DIR}/packaging/README readme_size)
  if(readme_size GREATER 4096)
    set(readme ${doc}/README.gz)
    add_custom_command(OUTPUT ${readme}
                       COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/packaging/README ${readme}
                       DEPENDS ${CMAKE_SOURCE_DIR}/packaging/README VERBATIM)
  else()
    set(readme ${CMAKE_SOURCE_DIR}/packaging/README)
  endif()
  add_custom_target(${package}-docs ALL DEPENDS ${doc}/changelog.Debian.gz ${doc}/changelog.gz ${readme})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${doc}/changelog.Debian.gz ${doc}/changelog.gz ${readme}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} ${ARGN})
endfunction()
tallyra_install_docs(tallyra)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TALLYRA_DEBIAN_REVISION})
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
