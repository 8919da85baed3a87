# Writes the four version numbers into a program file, where the version
# text reads them back at run time: on Linux a small object whose array
# sits in its own ELF section ".tallyra_version"; on Windows the file's
# version resource.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionStamp.cpp.in
               ${CMAKE_BINARY_DIR}/generated/VersionStamp.cpp @ONLY)
if(WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in
                 ${CMAKE_BINARY_DIR}/generated/VersionInfo.rc @ONLY)
endif()

function(tallyra_stamp_version target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/VersionInfo.rc)
  else()
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/VersionStamp.cpp)
  endif()
endfunction()
