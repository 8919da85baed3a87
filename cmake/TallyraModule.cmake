# The core's modules and their platform sources.
#
# tallyra_sources(<out> <folder> [POSIX <file>...] [WINDOWS <file>...])
#   The .cpp files of <folder> (a path under the source tree, such as
#   src/link or tests/link) for the system being built: every file of the
#   folder, less those listed for the other system. A folder names its
#   platform files in that one call, and nowhere else.
#
# tallyra_module(<folder> [<module it uses>...] [POSIX <file>...]
#                [WINDOWS <file>...] [POSIX_ONLY])
#   Builds those sources into the static library tallyra_<folder>. Headers
#   are included as "<folder>/<File>.h" from src/. POSIX_ONLY: the module
#   has no Windows side at all, and a Windows build leaves it out.
set(TALLYRA_MODULES "" CACHE INTERNAL "")

function(tallyra_sources out folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "POSIX;WINDOWS")
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    set(other ${arg_POSIX})
  else()
    set(other ${arg_WINDOWS})
  endif()
  foreach(file IN LISTS arg_POSIX arg_WINDOWS)
    if(NOT EXISTS ${dir}/${file})
      message(FATAL_ERROR "${folder}/${file} is listed as a platform source but does not exist")
    endif()
  endforeach()
  foreach(source IN LISTS sources)
    # A Windows file that its folder's call does not name would be built
    # everywhere: say so at once.
    get_filename_component(name ${source} NAME)
    if(name MATCHES "Win32\\.cpp$" AND NOT name IN_LIST arg_WINDOWS)
      message(FATAL_ERROR "${folder}/${name}: name it after WINDOWS in the call that lists ${folder}")
    endif()
  endforeach()
  foreach(file IN LISTS other)
    list(REMOVE_ITEM sources ${dir}/${file})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(tallyra_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "POSIX_ONLY" "" "POSIX;WINDOWS")
  if(arg_POSIX_ONLY AND WIN32)
    return()
  endif()
  tallyra_sources(sources src/${name} POSIX ${arg_POSIX} WINDOWS ${arg_WINDOWS})
  set(target tallyra_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC Threads::Threads)
    foreach(dep IN LISTS arg_UNPARSED_ARGUMENTS)
      target_link_libraries(${target} PUBLIC tallyra_${dep})
    endforeach()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    foreach(dep IN LISTS arg_UNPARSED_ARGUMENTS)
      target_link_libraries(${target} INTERFACE tallyra_${dep})
    endforeach()
  endif()
  set(TALLYRA_MODULES ${TALLYRA_MODULES} ${target} CACHE INTERNAL "")
endfunction()
