# Windowed code is built as Winelib in a second build tree, <build>/winelib,
# configured from this same source tree with wineg++ and WINELIB=ON. The
# native tree drives it (one configure, one build) and registers its test
# programs with its own ctest, so one ctest run covers both.
#
# In a module folder:
#   project_winelib_library(<name> SOURCES ... LIBS ... [HEADERS <folder>])
#       windowed library; the folder (default: the current one) is on the
#       include path of everything that links it
#   project_winelib_dll(<name> SPEC <file.spec> SOURCES ... LIBS ...)
#       windowed DLL <name>.dll.so with the exports of its .spec file
#   project_winelib_program(<name> SOURCES ... LIBS ... [ENTRY <object library>])
#       windowed program; .rc sources are compiled with wrc and linked in;
#       ENTRY names the object library holding WinMain (default: the
#       toolkit's gui_entry)
# in a test folder:
#   project_winelib_tests_here(LIBS ... [ENTRY ...])    every wtest_<name>.cpp
#       becomes the windowed test program wtest_<folder>_<name>, run under
#       Xvfb and Wine; a wtest_<name>.rc beside it is compiled into it
# in a bench folder:
#   project_winelib_benches_here(LIBS ...)  every wbench_<name>.cpp becomes a
#       windowed Google Benchmark program wbench_<folder>_<name>
# Native folders need nothing: in the Winelib tree their libraries build only
# when a windowed target links them, compiled as plain Linux code.

set(WINELIB_BINARY_DIR ${CMAKE_BINARY_DIR}/winelib)

if(NOT WINELIB)
  option(WINELIB_BUILD "Build the windowed code as Winelib (needs wineg++)" ON)
  find_program(WINEGXX_PROGRAM wineg++)
  find_program(WINEGCC_PROGRAM winegcc)
  set(WINELIB_ENABLED OFF)
  if(WINELIB_BUILD AND WINEGXX_PROGRAM AND WINEGCC_PROGRAM)
    set(WINELIB_ENABLED ON)
    include(ExternalProject)
    set(_wl_type ${CMAKE_BUILD_TYPE})
    if(NOT _wl_type)
      set(_wl_type Debug)
    endif()
    # The build type's flags as the native tree has them (the test build
    # sets its debug information to line tables only).
    string(TOUPPER ${_wl_type} _wl_type_uc)
    ExternalProject_Add(winelib
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${WINELIB_BINARY_DIR}
      CMAKE_GENERATOR ${CMAKE_GENERATOR}
      CMAKE_ARGS -DWINELIB=ON
                 -DCMAKE_C_COMPILER=${WINEGCC_PROGRAM}
                 -DCMAKE_CXX_COMPILER=${WINEGXX_PROGRAM}
                 -DCMAKE_BUILD_TYPE=${_wl_type}
                 "-DCMAKE_C_FLAGS_${_wl_type_uc}=${CMAKE_C_FLAGS_${_wl_type_uc}}"
                 "-DCMAKE_CXX_FLAGS_${_wl_type_uc}=${CMAKE_CXX_FLAGS_${_wl_type_uc}}"
                 -DSANITIZE=OFF
                 -DBUILD_TESTS=${BUILD_TESTS}
                 -DBUILD_BENCH=${BUILD_BENCH}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
  else()
    message(STATUS "wineg++ not found: windowed code and its tests are not built")
  endif()
else()
  # Things CMake does not learn from wineg++ by itself.
  set(CMAKE_EXECUTABLE_SUFFIX .exe)
  set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
  list(APPEND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES /usr/include)
  list(APPEND CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES /usr/include)
  set_property(GLOBAL PROPERTY WINELIB_TARGETS "")
  # <filesystem> is refused in windowed code (see the guard header).
  include_directories(BEFORE ${CMAKE_SOURCE_DIR}/cmake/winelib_guard)
endif()

# Flags that make wineg++ compile plain Linux code: no Win32 macros, 4-byte
# wchar_t as glibc expects.
set(WINELIB_NATIVE_FLAGS -U_WIN32 -U_WIN64 -U__WIN32 -U__WIN64 -U__WIN32__ -U__WIN64__
    -UWIN32 -UWIN64 -U__WINNT -U__WINNT__ -U__WINE__ -fno-short-wchar)
# Flags of windowed code.
set(WINELIB_WINDOWED_DEFS NOMINMAX _FORCENAMELESSUNION)

function(_winelib_register target)
  set_property(GLOBAL APPEND PROPERTY WINELIB_TARGETS ${target})
endfunction()

function(project_winelib_library name)
  if(NOT WINELIB)
    return()
  endif()
  cmake_parse_arguments(ARG "" "HEADERS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "${name}: no windowed sources yet, not built")
    return()
  endif()
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_HEADERS})
  target_compile_definitions(${name} PUBLIC ${WINELIB_WINDOWED_DEFS})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  _winelib_register(${name})
endfunction()

find_program(WRC_PROGRAM wrc)

# The files a resource script reads: what it #includes and the pictures it
# names ("x.bmp", "x.ico", "x.cur"), beside it or beside an included script,
# followed through included scripts. wrc writes no dependency file and Ninja
# does not scan, so without this an edit to an included .rc went unnoticed.
function(_winelib_rc_inputs src out_var)
  set(_todo ${src})
  set(_seen)
  while(_todo)
    list(POP_FRONT _todo _file)
    if(_file IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_file})
    if(NOT _file MATCHES "\\.(rc|h)$")
      continue()
    endif()
    get_filename_component(_dir ${_file} DIRECTORY)
    file(STRINGS ${_file} _lines REGEX "\"[^\"]+\\.(rc|h|bmp|ico|cur)\"")
    foreach(_line IN LISTS _lines)
      string(REGEX MATCHALL "\"[^\"]+\\.(rc|h|bmp|ico|cur)\"" _names "${_line}")
      foreach(_name IN LISTS _names)
        string(REPLACE "\"" "" _name "${_name}")
        string(REPLACE "\\\\" "/" _name "${_name}")
        get_filename_component(_path ${_name} ABSOLUTE BASE_DIR ${_dir})
        if(EXISTS ${_path} AND NOT IS_DIRECTORY ${_path})
          list(APPEND _todo ${_path})
        endif()
      endforeach()
    endforeach()
  endwhile()
  # A script that gains an include is scanned again at the next build.
  set(_scripts ${_seen})
  list(FILTER _scripts INCLUDE REGEX "\\.rc$")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_scripts})
  set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

# A resource script compiled by wrc into a .res file that the linker takes
# like an object file.
function(_winelib_resources name out_var)
  set(_res)
  foreach(_src IN LISTS ARGN)
    get_filename_component(_stem ${_src} NAME_WE)
    get_filename_component(_dir ${_src} DIRECTORY)
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name}_${_stem}.res)
    _winelib_rc_inputs(${_src} _inputs)
    add_custom_command(OUTPUT ${_out}
                       COMMAND ${WRC_PROGRAM} --nostdinc -I${_dir} -I/usr/include/wine/wine/windows
                               -o ${_out} ${_src}
                       DEPENDS ${_inputs}
                       COMMENT "wrc ${_stem}.rc")
    set_source_files_properties(${_out} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    list(APPEND _res ${_out})
  endforeach()
  set(${out_var} ${_res} PARENT_SCOPE)
endfunction()

# The sources of a program or DLL with its .rc files replaced by the
# compiled resources.
function(_winelib_sources name sources_var)
  set(_src ${${sources_var}})
  set(_rc ${_src})
  list(FILTER _rc INCLUDE REGEX "\\.rc$")
  list(FILTER _src EXCLUDE REGEX "\\.rc$")
  _winelib_resources(${name} _res ${_rc})
  set(${sources_var} ${_src} ${_res} PARENT_SCOPE)
endfunction()

# A windowed program: entry through the toolkit's WinMain, or the one named
# by ENTRY. CONSOLE programs (benchmarks) start at their own main.
function(project_winelib_program name)
  if(NOT WINELIB)
    return()
  endif()
  cmake_parse_arguments(ARG "CONSOLE" "ENTRY" "SOURCES;LIBS" ${ARGN})
  _winelib_sources(${name} ARG_SOURCES)
  add_executable(${name} ${ARG_SOURCES})
  # The program is a shared object loaded by Wine: -fPIC, never -fPIE.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIC)
  target_compile_definitions(${name} PRIVATE ${WINELIB_WINDOWED_DEFS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} user32 gdi32 kernel32)
  if(NOT ARG_CONSOLE)
    # Start-up goes from the shared start (misc's winelib_main) to the
    # toolkit's WinMain (gui_entry), which calls the program's main, or to
    # the entry the program names.
    if(NOT ARG_ENTRY)
      set(ARG_ENTRY gui_entry)
    endif()
    target_link_libraries(${name} PRIVATE winelib_main ${ARG_ENTRY})
    target_link_options(${name} PRIVATE -mwindows -Wl,--wrap=main)
  endif()
  _winelib_register(${name})
endfunction()

# A windowed DLL <name>.dll.so with the exports its .spec file names (SPEC);
# .rc sources are compiled in. Wine finds it as the builtin <name>.dll in
# the programs' folder (their start scripts put that folder on WINEDLLPATH).
function(project_winelib_dll name)
  if(NOT WINELIB)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SPEC" "SOURCES;LIBS" ${ARGN})
  _winelib_sources(${name} ARG_SOURCES)
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll.so" NO_SONAME ON
                                           LINK_DEPENDS ${ARG_SPEC})
  target_compile_definitions(${name} PRIVATE ${WINELIB_WINDOWED_DEFS})
  target_link_options(${name} PRIVATE ${ARG_SPEC})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} user32 gdi32 kernel32)
  _winelib_register(${name})
endfunction()

# Tests of windowed code: small programs that return 0 on success; they share
# one virtual desktop, so they take turns (RESOURCE_LOCK). The native
# tree runs them through scripts/wine-run.sh, which skips (code 77) when no
# Wine prefix and display were prepared (scripts/test.sh prepares them).
function(project_winelib_tests_here)
  cmake_parse_arguments(ARG "" "ENTRY" "LIBS" ${ARGN})
  if(WINELIB)
    set(_enabled ON)
  elseif(WINELIB_ENABLED)
    set(_enabled ON)
  else()
    return()
  endif()
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wtest_*.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_stem ${_src} NAME_WE)
    string(REGEX REPLACE "^wtest_" "" _stem ${_stem})
    set(_name wtest_${_prefix}_${_stem})
    if(WINELIB)
      set(_sources ${_src})
      get_filename_component(_rc ${_src} NAME_WE)
      set(_rc ${CMAKE_CURRENT_SOURCE_DIR}/${_rc}.rc)
      if(EXISTS ${_rc})
        list(APPEND _sources ${_rc})
      endif()
      set(_entry)
      if(ARG_ENTRY)
        set(_entry ENTRY ${ARG_ENTRY})
      endif()
      project_winelib_program(${_name} SOURCES ${_sources} LIBS ${ARG_LIBS} ${_entry})
      target_compile_definitions(${_name} PRIVATE
        TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        TEST_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts")
    else()
      add_test(NAME ${_name}
               COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${WINELIB_BINARY_DIR}/bin/${_name}.exe)
      set_tests_properties(${_name} PROPERTIES SKIP_RETURN_CODE 77 LABELS winelib TIMEOUT 120
                                                RESOURCE_LOCK wine_desktop)
      # Further runs of the same program, one per line
      #   // wtest-run: <suffix> <expected exit code> [arguments...]
      file(STRINGS ${_src} _runs REGEX "^// wtest-run: ")
      foreach(_run IN LISTS _runs)
        string(REGEX REPLACE "^// wtest-run: +" "" _run "${_run}")
        separate_arguments(_run UNIX_COMMAND "${_run}")
        list(POP_FRONT _run _suffix _expect)
        add_test(NAME ${_name}_${_suffix}
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --expect ${_expect}
                         ${WINELIB_BINARY_DIR}/bin/${_name}.exe ${_run})
        set_tests_properties(${_name}_${_suffix} PROPERTIES SKIP_RETURN_CODE 77 LABELS winelib TIMEOUT 120
                                                          RESOURCE_LOCK wine_desktop)
      endforeach()
    endif()
  endforeach()
endfunction()

function(project_winelib_benches_here)
  if(NOT WINELIB)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wbench_*.cpp)
  foreach(_src IN LISTS _benches)
    get_filename_component(_stem ${_src} NAME_WE)
    string(REGEX REPLACE "^wbench_" "" _stem ${_stem})
    project_winelib_program(wbench_${_prefix}_${_stem} CONSOLE SOURCES ${_src}
                            LIBS ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# Called at the end of the top-level list in the Winelib tree: only windowed
# targets (and what they link) are built there.
function(winelib_finish)
  if(NOT WINELIB)
    return()
  endif()
  get_property(_targets GLOBAL PROPERTY WINELIB_TARGETS)
  add_custom_target(winelib_all ALL)
  if(_targets)
    add_dependencies(winelib_all ${_targets})
  endif()
endfunction()
