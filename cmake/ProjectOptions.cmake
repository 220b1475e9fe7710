# Compiler settings shared by every native target.

add_compile_options(-Wall -Wextra)

if(SANITIZE AND NOT WINELIB)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing with libFuzzer (clang only): the fuzz targets are linked with
# libFuzzer (tests/CMakeLists.txt), and every native target is built with its
# coverage instrumentation, so that the fuzzer sees the code of the libraries
# a target calls and not only the target's own few lines.
option(FUZZ_LIBFUZZER "Link fuzz targets with libFuzzer (clang only)" OFF)
if(FUZZ_LIBFUZZER AND NOT WINELIB)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ_LIBFUZZER=ON needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# project_library(<target> [SHARED|STATIC] SOURCES ... [LIBS ...] [HEADERS <folder>])
# One library per module folder; the folder's root (or the folder named by
# HEADERS) is on the include path of everything that links it.
function(project_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC" "HEADERS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  if(WINELIB)
    # Built for windowed code to link: plain Linux code, not Win32 code.
    target_compile_options(${name} PRIVATE ${WINELIB_NATIVE_FLAGS})
  endif()
  if(NOT ARG_HEADERS)
    set(ARG_HEADERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${name} PUBLIC ${ARG_HEADERS})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# project_fast_tls(<target>...): the thread-local variables of a shared
# library that reads them on every step of an inner loop are reached through
# TLS descriptors (x86-64, native code): a library loaded with the program
# then reads them at a fixed offset instead of calling __tls_get_addr. The
# code means the same either way.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mtls-dialect=gnu2 PROJECT_HAS_TLS_DESCRIPTORS)
function(project_fast_tls)
  if(NOT WINELIB AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND PROJECT_HAS_TLS_DESCRIPTORS)
    foreach(t ${ARGN})
      target_compile_options(${t} PRIVATE -mtls-dialect=gnu2)
    endforeach()
  endif()
endfunction()

# project_direct_calls(<target>...): a shared library whose inner loops
# call small functions it exports itself calls them directly (and may
# inline them): nothing in this project replaces a library's own functions
# at load time, so its calls need not go through the procedure linkage
# table. In optimised native builds the libraries' object files are also
# optimised together at the link (interprocedural optimisation), so that a
# call from one of its files to another may be inlined too. Floating-point
# code keeps its meaning (no contraction across statements on x86-64
# without FMA, no reassociation).
function(project_direct_calls)
  if(WINELIB OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo LANGUAGES CXX)
  foreach(t ${ARGN})
    target_compile_options(${t} PRIVATE -fno-semantic-interposition)
    if(ipo AND NOT SANITIZE)
      set_target_properties(${t} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
                                            INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
    endif()
  endforeach()
endfunction()
