# Install rules and the Debian packages.
#
# `cmake --install` puts the programs in <prefix>/bin, the strings files in
# <prefix>/share/tallyra (where an installed copy finds them), the desktop
# entry and the icon where the desktop looks for them. `./scripts/package`
# turns the same rules into two Debian packages with CPack, one per install
# component:
#
#   cli      tallyra-cli_<version>-<revision>_amd64.deb: the command line,
#            the strings files and their folder, its manual page and bash
#            completion; no Qt
#   desktop  tallyra_<version>-<revision>_amd64.deb: the desktop program,
#            its desktop entry, icons and manual page; depends on tallyra-cli of the
#            same version
include(GNUInstallDirs)

# An installed program carries no .comment or .note section (the
# compiler's name and version), as Debian's dh_strip leaves it; this runs
# after CPack's strip.
function(tallyra_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(CMAKE_OBJCOPY AND NOT WIN32)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\"
                          COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT ${component})
  endif()
endfunction()

if(TARGET tallyra-cli)
  tallyra_install_program(tallyra-cli cli)
endif()
if(TARGET tallyra)
  tallyra_install_program(tallyra desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT desktop)
  # The AppStream metadata for software centres; its newest release is the
  # program's version.
  set(metainfo ${CMAKE_SOURCE_DIR}/packaging/example.tallyra.Tallyra.metainfo.xml)
  file(STRINGS ${metainfo} release REGEX "<release version=\"${PROJECT_VERSION}\"")
  if(NOT release)
    message(FATAL_ERROR "${metainfo} has no <release> of version ${PROJECT_VERSION}")
  endif()
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallyra.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallyra-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tallyra.png
            COMPONENT desktop)
  endforeach()
endif()
# The English texts are the ones read; the Polish file is there to be
# copied over them (see the README).
file(GLOB strings_files ${CMAKE_SOURCE_DIR}/src/i18n/Strings*.ini)
foreach(strings_file ${strings_files})
  install(FILES ${strings_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/tallyra COMPONENT cli)
endforeach()
# An empty folder marks the installed data folder even without strings
# files, so an installed copy is told apart from one in a build folder.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/tallyra COMPONENT cli)

# Each package's documentation folder /usr/share/doc/<package>: the
# machine-readable copyright, the user's README (packaging/README, not the
# developer's notes), the project's CHANGELOG.md as the upstream changelog,
# and changelog.Debian made from it. Changelogs are compressed, and the
# README too when it is larger than 4 KiB, as Debian's dh_compress does.
# Beside them the package's lintian overrides (packaging/lintian-overrides
# says why each is there).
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
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${package} ${ARGN})
endfunction()

# Manual pages, written once in scdoc (packaging/man/*.1.scd) with the
# version filled in at build time, installed compressed.
find_program(TALLYRA_SCDOC scdoc)
function(tallyra_man_page page component)
  if(WIN32)
    return()
  endif()
  if(NOT TALLYRA_SCDOC)
    message(WARNING "scdoc not found: no manual page ${page}(1) (./scripts/setup-deps installs it)")
    return()
  endif()
  set(source ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1.scd)
  set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${page_file}
                     COMMAND sh -c "sed \"s/@VERSION@/$2/\" \"$0\" | \"$3\" | gzip -9n >\"$1\""
                             ${source} ${page_file} ${PROJECT_VERSION} ${TALLYRA_SCDOC}
                     DEPENDS ${source} COMMENT "Manual page ${page}(1)" VERBATIM)
  add_custom_target(${page}-man ALL DEPENDS ${page_file})
  install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
tallyra_man_page(tallyra-cli cli)
if(TARGET tallyra)
  tallyra_man_page(tallyra desktop)
endif()

# Completion of tallyra-cli's commands, options and values, where
# bash-completion loads it on demand.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/tallyra-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tallyra-cli COMPONENT cli)

tallyra_install_docs(tallyra-cli COMPONENT cli)
if(TARGET tallyra)
  tallyra_install_docs(tallyra COMPONENT desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TALLYRA_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "${TALLYRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tallyra.example")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET tallyra)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(tallyra_package_version ${PROJECT_VERSION}-${TALLYRA_DEBIAN_REVISION})

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tallyra-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "fiscal-memory report reader for cash registers (command line)
Reads fiscal-memory reports from an electronic cash register (ECR) over a
serial line or a serial device server: by Z-report numbers, by dates or by
month, full or short. It checks the report's sum, prints its lines and saves
them as a text file; it can also find the port and speed of an ECR, make a
report again from the raw bytes of a read and burn a report to CD.
.
This package holds the command-line program tallyra-cli and the English and
Polish texts shared with the desktop program. It needs no graphical desktop.")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS xorriso)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tallyra)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "fiscal-memory report reader for cash registers (desktop program)
Reads fiscal-memory reports from an electronic cash register (ECR) over a
serial line or a serial device server: by Z-report numbers, by dates or by
month, full or short. It checks the report's sum, shows its lines and saves,
prints or burns them to CD.
.
This package holds the desktop program tallyra with its menu entry and icon.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "tallyra-cli (= ${tallyra_package_version})")
# Qt's own texts (buttons, print dialog) in the user's language.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xorriso, qt6-translations-l10n")
include(CPack)
