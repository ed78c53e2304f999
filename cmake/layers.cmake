# The program's layers, each a library that links only the layers below it:
#
#   base  <  platform  <  backend  <  app  <  cli, shells, browser mode
#
# A layer sees only its own headers and those of the layers it links: each
# gets an include folder in the build tree (layers/<name>) holding links to
# its own part of src/, and the include folders travel up with the links
# between the libraries. An include that runs upward ("platform/x.h"
# including "backend/...") finds no file and fails the build.
#
#   velvo_layer_headers(<target> <layer> <path under src/>...)
#
# Each path is a folder (all of it) or a file. Folders that two layers share
# (src/main, src/shell) are split file by file.
function(velvo_layer_headers target layer)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The headers of `folder` (under src/) as paths under src/, without those
# matching `exclude` (a regular expression; empty: none).
function(velvo_headers_of out folder exclude)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  if(exclude)
    list(FILTER headers EXCLUDE REGEX "${exclude}")
  endif()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
