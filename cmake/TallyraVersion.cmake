# Writes the four version numbers into a program file: a small object whose
# array sits in its own ELF section ".tallyra_version", which the version
# text reads back from the file at run time.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionStamp.cpp.in
               ${CMAKE_BINARY_DIR}/generated/VersionStamp.cpp @ONLY)

function(tallyra_stamp_version target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/VersionStamp.cpp)
endfunction()
