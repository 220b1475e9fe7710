# The rooms of the workbench program, bottom to top: a room includes the
# headers of the rooms below it (tools/layers.txt holds the order and the
# layer check enforces it). Each room keeps its window-free part in logic/.
set(HALCYRA_ROOMS base tables results fields assist shell)
set(HALCYRA_ROOM_DIRS)
set(HALCYRA_ROOM_LOGIC_DIRS)
foreach(_room IN LISTS HALCYRA_ROOMS)
  list(APPEND HALCYRA_ROOM_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/${_room})
  list(APPEND HALCYRA_ROOM_LOGIC_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/${_room}/logic)
endforeach()

# halcyra_rooms_glob(<var> <pattern>): the files matching <pattern> in every
# room folder (<pattern> relative to the room, e.g. "logic/*.cpp").
function(halcyra_rooms_glob var pattern)
  set(_globs)
  foreach(_room IN LISTS HALCYRA_ROOMS)
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_room}/${pattern})
  endforeach()
  file(GLOB _found CONFIGURE_DEPENDS ${_globs})
  set(${var} ${_found} PARENT_SCOPE)
endfunction()
