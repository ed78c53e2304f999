# The Windows programs' icon and version information. The icon is the
# program's logo (packaging/linux's SVG) drawn at the sizes Windows asks for
# (rsvg-convert) and put into one .ico file (icotool), at build time; each
# program gets a resource script with that icon and the version from VERSION,
# compiled by windres. The installer takes the same icon for its Start-menu
# entry (packaging/windows/make-msi). Included once every program is defined.
enable_language(RC)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

set(VELVO_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/linux/velvo-vuzo-device-manager.svg)
set(VELVO_ICON_FILE ${CMAKE_BINARY_DIR}/packaging/velvo-device-manager.ico)
set(VELVO_ICON_SIZES 16 24 32 48 256)
set(icon_commands)
set(icon_pngs)
foreach(size IN LISTS VELVO_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/packaging/icon-${size}.png)
  list(APPEND icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VELVO_ICON_SVG})
  if(size EQUAL 256)
    list(APPEND icon_pngs --raw=${png})  # stored as PNG, as Windows expects at this size
  else()
    list(APPEND icon_pngs ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${VELVO_ICON_FILE}
  ${icon_commands}
  COMMAND ${ICOTOOL} -c -o ${VELVO_ICON_FILE} ${icon_pngs}
  DEPENDS ${VELVO_ICON_SVG}
  COMMENT "Drawing the program's icon")
add_custom_target(velvo_icon ALL DEPENDS ${VELVO_ICON_FILE})

string(REPLACE "." "," VELVO_VERSION_COMMAS "${PROJECT_VERSION}")
string(APPEND VELVO_VERSION_COMMAS ",0")
foreach(program IN ITEMS velvo-device-manager velvo-device-manager-web)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(VELVO_EXE_NAME ${program})
  if(program STREQUAL "velvo-device-manager")
    set(VELVO_EXE_DESCRIPTION "Velvo Vuzo Device Manager")
  else()
    set(VELVO_EXE_DESCRIPTION "Velvo Vuzo Device Manager (browser mode)")
  endif()
  set(rc ${CMAKE_BINARY_DIR}/packaging/${program}.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VELVO_ICON_FILE})
  target_sources(${program} PRIVATE ${rc})
  add_dependencies(${program} velvo_icon)
endforeach()
