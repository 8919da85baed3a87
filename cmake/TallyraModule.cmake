# tallyra_module(<folder> [<module it uses>...])
#
# Builds src/<folder>/*.cpp into the static library tallyra_<folder>.
# Headers are included as "<folder>/<File>.h" from src/.
set(TALLYRA_MODULES "" CACHE INTERNAL "")

function(tallyra_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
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
