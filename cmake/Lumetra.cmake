# Helpers shared by every folder's CMakeLists.txt.

# Precompiled Qt headers: the heavy part of most translation units.
function(lm_pch target)
  target_precompile_headers(${target} PRIVATE
    <QString> <QStringList> <QVariant> <QDateTime> <QByteArray> <QHash> <QList>
    <QObject> <memory> <string> <vector> <functional>)
endfunction()

# lm_library(NAME SOURCES ... LIBS ...): a shared library of the suite.
function(lm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  lm_pch(${name})
endfunction()

# lm_test(NAME SOURCES ... LIBS ...): a GoogleTest program registered with CTest.
# Tests run offscreen and find their fixtures through LM_TEST_DATA.
function(lm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  lm_pch(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${LM_BIN_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               LABELS "${A_LABELS}"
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
endfunction()

# lm_fuzz(NAME SOURCES ... LIBS ...): libFuzzer target, only with -DLM_FUZZ=ON and clang.
function(lm_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LM_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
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
