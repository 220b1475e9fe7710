# The rooms of the workbench program, bottom to top: a room includes the
# headers of the rooms below it (tools/layers.txt holds the order and the
# layer check enforces it). Every room is built as its own libraries, each
# linking its kind of the room below, so that the link order is the room
# order and a room's file finds only what lies beneath it:
#   halcyra_<room>_logic  the room's logic/: no windows (native unit tests;
#                         plain Linux code in the windowed build)
#   halcyra_<room>        the room's windowed sources (Winelib)
# The top room is the program: its windowed sources are not a library but
# the program itself. A room without files of a kind has no library of that
# kind, and the room above it links the nearest one below.
set(HALCYRA_ROOMS base tables results fields assist shell)

# halcyra_rooms(LOGIC_LIBS ... WINDOWED_LIBS ...): the rooms' libraries
# over the files of their folders, the bottom room's linking the given
# libraries. Sets HALCYRA_TOP_ROOM to the program's room, HALCYRA_LOGIC to
# its logic library (which reaches every room's logic) and HALCYRA_WINDOWED
# to the windowed library of the highest room beneath it.
function(halcyra_rooms)
  cmake_parse_arguments(ARG "" "" "LOGIC_LIBS;WINDOWED_LIBS" ${ARGN})
  list(GET HALCYRA_ROOMS -1 _top)
  set(_logic ${ARG_LOGIC_LIBS})
  set(_windowed ${ARG_WINDOWED_LIBS})
  foreach(_room IN LISTS HALCYRA_ROOMS)
    set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/${_room})
    file(GLOB _sources CONFIGURE_DEPENDS ${_dir}/logic/*.cpp)
    project_library(halcyra_${_room}_logic SOURCES ${_sources} LIBS ${_logic} HEADERS ${_dir}/logic)
    if(TARGET halcyra_${_room}_logic)
      set(_logic halcyra_${_room}_logic)
    endif()
    if(_room STREQUAL _top)
      break()
    endif()
    file(GLOB _sources CONFIGURE_DEPENDS ${_dir}/*.cpp)
    project_winelib_library(halcyra_${_room} SOURCES ${_sources} LIBS ${_logic} ${_windowed} HEADERS ${_dir})
    if(TARGET halcyra_${_room})
      set(_windowed halcyra_${_room})
    endif()
  endforeach()
  set(HALCYRA_TOP_ROOM ${_top} PARENT_SCOPE)
  set(HALCYRA_LOGIC ${_logic} PARENT_SCOPE)
  set(HALCYRA_WINDOWED ${_windowed} PARENT_SCOPE)
endfunction()
