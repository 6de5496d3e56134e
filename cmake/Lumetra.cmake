# Helpers shared by every folder's CMakeLists.txt.

# Precompiled Qt headers: the heavy part of most translation units. One header
# is compiled once, by a small object library of its own, and every library and
# test program reuses it: a header per target cost ~120 MB of disk and a full
# compile each. Reusing needs the same compile options everywhere, which holds
# as long as no target adds options or definitions of its own that the Qt
# headers read.
# GCC's precompiled header differs at every build, and the compiler cache hashes it:
# with it, no object hits the cache in a fresh clone or a second work tree. It is
# off by default while the compiler cache is in use (-DLM_PCH=ON brings it back).
if(CCACHE_PROGRAM)
  option(LM_PCH "Shared precompiled Qt header" OFF)
else()
  option(LM_PCH "Shared precompiled Qt header" ON)
endif()
function(lm_pch target)
  if(NOT LM_PCH)
    # The same headers, read as plain text: sources keep seeing what the
    # precompiled header gave them, and the compiler cache hashes only text.
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/lm_common.h>")
    return()
  endif()
  if(NOT TARGET lm_pch_base)
    file(WRITE ${CMAKE_BINARY_DIR}/lm_pch_base.cpp "// object for the shared precompiled header\n")
    add_library(lm_pch_base OBJECT ${CMAKE_BINARY_DIR}/lm_pch_base.cpp)
    target_link_libraries(lm_pch_base PRIVATE Qt6::Core)
    target_precompile_headers(lm_pch_base PRIVATE ${CMAKE_SOURCE_DIR}/cmake/lm_common.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM lm_pch_base)
endfunction()

# lm_library(NAME SOURCES ... LIBS ...): a shared library of the suite.
function(lm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  lm_pch(${name})
endfunction()

# A program whose own sources declare no Qt meta-object (Q_OBJECT, Q_GADGET,
# Q_NAMESPACE, an included ".moc") gets no code generation pass: its pass and the
# empty object it compiles cost ~3.5 s each, for most test programs. The sources
# looked at are those moc itself reads: the listed files and a header of the same
# name beside a source. A source that does not exist yet (generated) keeps it.
function(lm_automoc_if_needed target)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${abs})
      return()
    endif()
    get_filename_component(dir ${abs} DIRECTORY)
    get_filename_component(base ${abs} NAME_WE)
    foreach(f ${abs} ${dir}/${base}.h ${dir}/${base}.hpp)
      if(EXISTS ${f})
        file(STRINGS ${f} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include +[\"<][^\">]*(\\.moc|moc_[^\">]*)[\">]")
        if(meta)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# lm_test(NAME SOURCES ... LIBS ...): a GoogleTest program registered with CTest.
# Tests run offscreen and find their fixtures through LM_TEST_DATA.
function(lm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # lmtestsupport (platform/testsupport) gives main(); it may be defined after
  # the folder that declares the test, which CMake allows for link names.
  target_link_libraries(${name} PRIVATE ${A_LIBS} lmtestsupport GTest::gtest GTest::gmock)
  # The shared precompiled header costs a test program nothing but saves it the
  # Qt headers' parse.
  lm_pch(${name})
  lm_automoc_if_needed(${name} ${A_SOURCES})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${LM_BIN_DIR}
    PROPERTIES LABELS "${A_LABELS}"
               TIMEOUT 300)
endfunction()

# lm_benchmark(NAME SOURCES ... LIBS ...): Google Benchmark program, built but not run by ctest.
function(lm_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  lm_automoc_if_needed(${name} ${A_SOURCES})
endfunction()

# lm_fuzz(NAME SOURCES ... LIBS ...): libFuzzer target, only with -DLM_FUZZ=ON and clang.
function(lm_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LM_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_compile_definitions(${name} PRIVATE LM_FUZZ_TARGET)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  lm_automoc_if_needed(${name} ${A_SOURCES})
endfunction()

# Copies data files (scripts, texts) into the program's folder at build time.
function(lm_copy_to_bin target)
  cmake_parse_arguments(A "" "SUBDIR" "FILES" ${ARGN})
  set(dest ${LM_BIN_DIR})
  if(A_SUBDIR)
    set(dest ${LM_BIN_DIR}/${A_SUBDIR})
  endif()
  foreach(f IN LISTS A_FILES)
    get_filename_component(fn ${f} NAME)
    add_custom_command(OUTPUT ${dest}/${fn}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${f} ${dest}/${fn}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    list(APPEND outs ${dest}/${fn})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outs})
endfunction()

# lm_folder(TARGET LIBS ... [EXCLUDE file.cpp ...]): the usual shape of a folder.
#   *.cpp            -> shared library TARGET
#   tests/*_test.cpp -> one test program each, named TARGET_<file>
#   bench/*.cpp      -> one benchmark program each
#   fuzz/*.cpp       -> one libFuzzer target each (LM_FUZZ=ON); it links TARGET, or
#                       instead FUZZSOURCES (files of this folder compiled into it) and
#                       FUZZLIBS when the parser needs far less than the whole library
# Every test program links lmtestsupport (its main() makes a QApplication on the
# offscreen platform; temporary folders, cached database fixtures).
function(lm_folder target)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE;TESTLIBS;FUZZSOURCES;FUZZLIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  set(libs)
  foreach(l IN LISTS A_LIBS)
    if(TARGET ${l} OR l MATCHES "::")
      list(APPEND libs ${l})
    endif()
  endforeach()
  lm_library(${target} SOURCES ${srcs} ${hdrs} LIBS ${libs})

  set(testlibs ${target} ${A_TESTLIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(n ${t} NAME_WE)
    lm_test(${target}_${n} SOURCES ${t} LIBS ${testlibs})
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(b IN LISTS benches)
    get_filename_component(n ${b} NAME_WE)
    lm_benchmark(${n} SOURCES ${b} LIBS ${testlibs})
  endforeach()
  file(GLOB fuzzes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  set(fuzzlibs ${target})
  set(fuzzsrcs)
  if(A_FUZZSOURCES OR A_FUZZLIBS)
    set(fuzzlibs ${A_FUZZLIBS})
    list(TRANSFORM A_FUZZSOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE fuzzsrcs)
  endif()
  foreach(f IN LISTS fuzzes)
    get_filename_component(n ${f} NAME_WE)
    lm_fuzz(${n} SOURCES ${f} ${fuzzsrcs} LIBS ${fuzzlibs})
    if(fuzzsrcs AND TARGET ${n})
      target_include_directories(${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
  endforeach()
endfunction()
