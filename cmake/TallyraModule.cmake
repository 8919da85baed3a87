# tallyra_module(<folder> [<module it uses>...])
#
# Builds src/<folder>/*.cpp into the static library tallyra_<folder>.
# Headers are included as "<folder>/<File>.h" from src/.
#
# Platform seams: a file <Name>Win32.cpp replaces <Name>.cpp of the same
# folder in a Windows build and is left out of every other build. Files
# listed in TALLYRA_POSIX_ONLY_SOURCES (paths under src/) have no Windows
# counterpart and are left out of a Windows build.
set(TALLYRA_MODULES "" CACHE INTERNAL "")

function(tallyra_platform_sources out)
  set(kept "")
  foreach(source IN LISTS ARGN)
    get_filename_component(dir ${source} DIRECTORY)
    get_filename_component(stem ${source} NAME_WE)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${source})
    if(stem MATCHES "Win32$")
      if(WIN32)
        list(APPEND kept ${source})
      endif()
    elseif(WIN32 AND (EXISTS ${dir}/${stem}Win32.cpp OR relative IN_LIST TALLYRA_POSIX_ONLY_SOURCES))
      # the POSIX side of a seam
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(tallyra_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  tallyra_platform_sources(sources ${sources})
  # Network lines (src/link/Net*.cpp) use POSIX sockets; a Windows build
  # leaves them out.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/Net[A-Z][^/]*\\.cpp$")
  endif()
  set(target tallyra_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC Threads::Threads)
    foreach(dep IN LISTS ARGN)
      target_link_libraries(${target} PUBLIC tallyra_${dep})
    endforeach()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    foreach(dep IN LISTS ARGN)
      target_link_libraries(${target} INTERFACE tallyra_${dep})
    endforeach()
  endif()
  set(TALLYRA_MODULES ${TALLYRA_MODULES} ${target} CACHE INTERNAL "")
endfunction()
