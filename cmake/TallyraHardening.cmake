# Release builds take Debian's build flags from dpkg-buildflags, with every
# hardening feature on (fortify, stack protector, format security, relro
# and bind-now, PIE): the flags a Debian package of the programs is built
# with. They come after CMake's own Release flags, so Debian's -O2 holds.
# Other build types (tests, sanitizers, fuzzing) keep their own flags.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT WIN32)
  find_program(TALLYRA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(TALLYRA_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${TALLYRA_DPKG_BUILDFLAGS} --get ${kind}
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(tallyra_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    add_compile_options(${tallyra_CPPFLAGS} ${tallyra_CXXFLAGS})
    add_link_options(${tallyra_LDFLAGS})
  else()
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): a Release build without Debian's hardening flags")
  endif()
endif()
