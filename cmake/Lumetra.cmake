# Helpers shared by every folder's CMakeLists.txt.

# Precompiled Qt headers: the heavy part of most translation units. One header
# is compiled once, by a small object library of its own, and every library and
# test program reuses it: a header per target cost ~120 MB of disk and a full
# compile each. Reusing needs the same compile options everywhere, which holds
# as long as no target adds options or definitions of its own that the Qt
# headers read. On a cold build it saves some 2 to 3 s of a core per source (a
# quarter to a third of a compile); a header for the Qt Widgets layer saved too
# little more to pay for a second one.
# The compiler cache hashes the precompiled header it is given. The header CMake
# generates around ours names it by its bare name (<lm_common.h>, found through
# the cmake folder), so the generated text is the same in every clone: the cache
# then serves the precompiled header itself, byte for byte, and with it every
# source that uses it, in a fresh clone or a second work tree too (checked: a
# second clone's build folder inside the clone, 5 of 5 hits). Cold, it took a
# fifth off the compile steps of the first libraries (81 steps: code generation
# objects about half, unity batches about a tenth); test batches reuse it too.
# The fuzz build, compiled by clang with its own instrumentation, keeps it off
# (scripts/fuzz).
option(LM_PCH "Shared precompiled Qt header" ON)
function(lm_pch target)
  if(NOT LM_PCH)
    # The same headers, read as plain text: sources keep seeing what the
    # precompiled header gave them.
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/lm_common.h>")
    return()
  endif()
  if(NOT TARGET lm_pch_base)
    file(WRITE ${CMAKE_BINARY_DIR}/lm_pch_base.cpp "// object for the shared precompiled header\n")
    add_library(lm_pch_base OBJECT ${CMAKE_BINARY_DIR}/lm_pch_base.cpp)
    target_link_libraries(lm_pch_base PRIVATE Qt6::Core)
    target_include_directories(lm_pch_base PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    target_precompile_headers(lm_pch_base PRIVATE <lm_common.h>)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  target_precompile_headers(${target} REUSE_FROM lm_pch_base)
endfunction()

# Unity builds (-DLM_UNITY=ON): the sources of a library (and the test files of a
# test program that share their settings) are compiled a batch at a time, each
# batch one translation unit that includes its sources. The Qt, GoogleTest and
# suite headers a source reads are most of its compile: a batch reads them once.
# Measured cold: a library batch of up to 8 sources ~17 CPU-s (8 sources alone
# ~76), a test batch ~21 CPU-s (8 test files alone ~130); a change to one source
# recompiles its batch.
# The batch files are written here rather than by CMake's UNITY_BUILD: CMake 3.25
# names each source by its absolute path, so a fresh clone elsewhere would miss
# the compiler cache for every batch; ours name them relative to the batch file.
# A source that cannot share a translation unit (its file-local names clash with
# another's in a way a rename would not mend) is kept out with
#   set_source_files_properties(X.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# and a comment saying why. A source listed by two targets of a folder, or with
# compile settings of its own, is compiled alone as before.
# On by default, the fuzz build (clang) too; -DLM_UNITY=OFF compiles every source
# as its own translation unit (a clash a batch hides shows there first).
option(LM_UNITY "Compile sources in batches (unity build)" ON)
# The batches are chosen at configure time: a change to how they are chosen configures anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lm_unity.py)
set(LM_UNITY_BATCH 8 CACHE STRING "Sources per unity batch of a library")
set(LM_UNITY_TEST_BATCH 8 CACHE STRING "Test files per unity batch of a test program")

# lm_unity(TARGET): TARGET's sources are batched at the end of its folder, once
# the folder's CMakeLists.txt has added all of them.
function(lm_unity target)
  if(NOT LM_UNITY)
    return()
  endif()
  lm_test_at_folder_end(LM_UNITY_TARGETS lm_unity_folder ${target})
endfunction()

# At the end of a folder: batches of the sources that belong to only one target.
# A library's generated meta-object code (AUTOMOC's mocs_compilation.cpp, the moc
# output of all its headers) is compiled in its last batch rather than alone: on
# its own it read the Qt headers and the classes' headers once more for each of
# some 45 libraries.
function(lm_unity_folder)
  get_property(targets DIRECTORY PROPERTY LM_UNITY_TARGETS)
  lm_unity_shared(shared)
  foreach(t IN LISTS targets)
    lm_unity_sources(${t} srcs)
    if(shared)
      list(REMOVE_ITEM srcs ${shared})
    endif()
    list(LENGTH srcs n)
    if(n LESS 2)
      continue()
    endif()
    lm_automoc_prune(${t})
    lm_unity_moc_mode(${t} mode)
    lm_unity_write(${t} ${LM_UNITY_BATCH} "${mode}" ${srcs})
  endforeach()
endfunction()

# In OUT the batch writer's mode for TARGET: with a code generation pass, its
# output (mocs_compilation.cpp) goes into the last batch instead of compiling alone.
function(lm_unity_moc_mode target out)
  get_target_property(moc ${target} AUTOMOC)
  set(mode "")
  if(moc)
    get_target_property(dir ${target} BINARY_DIR)
    set(mocs ${dir}/${target}_autogen/mocs_compilation.cpp)
    set(mode --moc=${mocs})
    set_source_files_properties(${mocs} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(${out} "${mode}" PARENT_SCOPE)
endfunction()

# The sources that more than one target of the folder lists (absolute paths):
# compiled alone, since a source in a batch is a header to every target.
function(lm_unity_shared out)
  get_property(all DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(seen)
  set(shared)
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    lm_unity_sources(${t} srcs)
    foreach(s IN LISTS srcs)
      if(s IN_LIST seen)
        list(APPEND shared ${s})
      else()
        list(APPEND seen ${s})
      endif()
    endforeach()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# The C++ sources of TARGET (absolute paths) that may join a batch.
function(lm_unity_sources target out)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${dir})
    if(abs MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    set(own FALSE)
    foreach(p SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY COMPILE_DEFINITIONS
              COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v ${abs} ${p})
      if(v)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND result ${abs})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Adds to TARGET batch files of up to SIZE of SOURCES each (cmake/lm_unity.py
# chooses them: sources whose file-local names or macros would meet go to
# different batches; a lone source stays as it is). The sources themselves stay
# in the target (the code generators read them) but are compiled only through
# their batch.
function(lm_unity_batches target size)
  list(LENGTH ARGN n)
  if(n LESS 2)
    return()
  endif()
  lm_unity_write(${target} ${size} "" ${ARGN})
endfunction()

# lm_unity_batches for benchmark files (cmake/lm_bench.h): every file, a lone one
# too, is compiled through a batch that renames its main() and keeps its
# benchmarks under its name.
function(lm_bench_batches target size)
  lm_unity_write(${target} ${size} --bench ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
endfunction()

function(lm_unity_write target size mode)
  lm_unity_files(${target} ${size} "${mode}" batches ${ARGN})
  target_sources(${target} PRIVATE ${batches})
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# The batch files of TARGET (lm_unity.py) in OUT: SKIP_AUTOGEN, and compiled as
# batches are.
function(lm_unity_files target size mode out)
  set(srcs ${ARGN})
  lm_python(python)
  set(namespaces ${CMAKE_BINARY_DIR}/lm_unity_namespaces.txt)
  get_property(listed GLOBAL PROPERTY LM_UNITY_NAMESPACES)
  if(NOT listed)
    execute_process(COMMAND ${python} -S ${CMAKE_SOURCE_DIR}/cmake/lm_unity.py --namespaces
                            ${CMAKE_SOURCE_DIR} ${namespaces})
    set_property(GLOBAL PROPERTY LM_UNITY_NAMESPACES ON)
  endif()
  # -S: the script needs the standard library only; the site packages' start-up
  # (~0.2 s here) ran once for each of some 160 targets.
  execute_process(COMMAND ${python} -S ${CMAKE_SOURCE_DIR}/cmake/lm_unity.py ${mode}
                          ${CMAKE_CURRENT_BINARY_DIR}/lm_unity ${target} ${size} ${namespaces} ${srcs}
                  OUTPUT_VARIABLE batches RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "unity batches of ${target}: ${result}")
  endif()
  # GCC takes a type of a source's anonymous namespace used by a class of that
  # source, once included, for one a header would leak (-Wsubobject-linkage).
  set_source_files_properties(${batches} PROPERTIES SKIP_AUTOGEN ON
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# The Python interpreter itself, not a launcher in front of it (a pyenv shim costs
# ~3 s a start).
function(lm_python out)
  get_property(python GLOBAL PROPERTY LM_PYTHON)
  if(NOT python)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE python OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT python)
      set(python ${Python3_EXECUTABLE})
    endif()
    set_property(GLOBAL PROPERTY LM_PYTHON ${python})
  endif()
  set(${out} ${python} PARENT_SCOPE)
endfunction()

# lm_library(NAME SOURCES ... LIBS ...): a shared library of the suite.
function(lm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  lm_pch(${name})
  lm_unity(${name})
endfunction()

# A program whose own sources declare no Qt meta-object (Q_OBJECT, Q_GADGET,
# Q_NAMESPACE, an included ".moc") gets no code generation pass: its pass and the
# empty object it compiles cost ~3.5 s each, for most test programs. The sources
# looked at are those moc itself reads: the listed files and a header of the same
# name beside a source. A source that does not exist yet (generated) keeps it.
function(lm_automoc_if_needed target)
  get_target_property(base_dir ${target} SOURCE_DIR)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${base_dir})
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

# The same for a target once all its sources are known (a library, a module, a
# helper program): of some 90 code generation passes of a build about half found
# nothing, and each still compiled an empty object with the common Qt headers.
function(lm_automoc_prune target)
  get_target_property(moc ${target} AUTOMOC)
  if(NOT moc)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  if(NOT srcs)
    return()
  endif()
  lm_automoc_if_needed(${target} ${srcs})
endfunction()

# lm_automoc_prune for every target of the folder DIR and those below it (called
# once, at the end of the top CMakeLists.txt).
function(lm_automoc_prune_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      lm_automoc_prune(${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    lm_automoc_prune_tree(${d})
  endforeach()
endfunction()

# lm_test(NAME SOURCES ... LIBS ... LABELS ... [PROGRAM P]): the GoogleTest cases of
# a test file, registered with CTest under NAME. The files of a folder are compiled
# as object libraries named as the test (so a folder's CMakeLists.txt may still add
# definitions, include folders, libraries and dependencies to NAME) and linked
# into one test program per folder at the end of the folder (lm_test_programs):
# one link instead of one per file. Files with other LIBS, or their own PROGRAM,
# get a program of their own (a file that compiles a library's sources with other
# definitions must not share a program with tests of that library).
# ctest shows every case as before ("NAME.Suite.Case"); the cases of a file run
# together in one process (the test named NAME), and each case's test reports the
# outcome and output of its case. A file whose cases need a process each is named
# in lm_test_own_process(); one that starts programs or several processes, in
# lm_test_slow().
# -DLM_TEST_PER_FOLDER=OFF: every file a program of its own and each case a
# process, as gtest_discover_tests makes them (the labels still apply).
option(LM_TEST_PER_FOLDER "One test program per folder, a test file's cases in one process" ON)
set(LM_TEST_OPT "-Og" CACHE STRING "Optimisation of the test files (empty: the build type's)")
function(lm_test name)
  cmake_parse_arguments(A "" "PROGRAM" "SOURCES;LIBS;LABELS" ${ARGN})
  # The fuzz build (LM_FUZZ) builds the fuzz targets only: a test file's target is
  # still made (a folder's CMakeLists.txt may add to it) but no test program, batch
  # or code generation (they were a third of its configure time).
  if(LM_FUZZ)
    add_library(${name} OBJECT ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(LM_TEST_PER_FOLDER)
    add_library(${name} OBJECT ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  # lmtestsupport (platform/testsupport) gives main(); it may be defined after
  # the folder that declares the test, which CMake allows for link names.
  target_link_libraries(${name} PRIVATE ${A_LIBS} lmtestsupport GTest::gtest GTest::gmock)
  # Test files are compiled with -Og (LM_TEST_OPT): a quarter less compile time
  # than -O2 (a sample of 14 test batches: 228 against 303 CPU-s); the code they
  # test is in the libraries, compiled as every program's.
  if(LM_TEST_OPT)
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${LM_TEST_OPT}>)
  endif()
  lm_pch(${name})
  lm_automoc_if_needed(${name} ${A_SOURCES})
  set_property(TARGET ${name} APPEND PROPERTY LM_TEST_LABELS ${A_LABELS})
  if(NOT LM_TEST_PER_FOLDER)
    # Registered at the end of the folder, with the labels lm_test_slow added.
    lm_test_at_folder_end(LM_TEST_SINGLE lm_test_discover ${name})
    return()
  endif()
  set(sources)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${abs})
  endforeach()
  set(group "${A_PROGRAM}")
  if(NOT group)
    string(JOIN " " group "libs" ${A_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES LM_TEST_GROUP "${group}" LM_TEST_SOURCES "${sources}")
  lm_test_at_folder_end(LM_TEST_MEMBERS lm_test_programs ${name})
endfunction()

# Adds a test to the folder's list PROPERTY; the folder's first test also defers
# CALLBACK to the end of the folder, where the list is complete.
function(lm_test_at_folder_end property callback name)
  get_property(listed DIRECTORY PROPERTY ${property})
  if(NOT listed)
    cmake_language(DEFER CALL ${callback})
  endif()
  set_property(DIRECTORY APPEND PROPERTY ${property} ${name})
endfunction()

# With LM_TEST_PER_FOLDER=OFF, at the end of a folder: a ctest test per case.
function(lm_test_discover)
  get_property(single DIRECTORY PROPERTY LM_TEST_SINGLE)
  foreach(name IN LISTS single)
    get_target_property(labels ${name} LM_TEST_LABELS)
    if(NOT labels)
      set(labels "")
    endif()
    list(REMOVE_DUPLICATES labels)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}."
      WORKING_DIRECTORY ${LM_BIN_DIR}
      PROPERTIES LABELS "${labels}"
                 TIMEOUT 300)
  endforeach()
endfunction()

# lm_test_path(TARGET MACRO PATH): the test file(s) of TARGET get MACRO, a string
# naming PATH (a file or folder of the source or build tree, $<TARGET_FILE:...>
# too) relative to the test programs' folder; lmtest::builtPath(MACRO)
# (platform/testsupport/BuildTree.h) gives it back whole. The definition reads the
# same in every clone with its build folder in the same place: an absolute path
# made a fresh clone miss the compiler cache for each such file (the largest test
# files, compiled alone). With a program per folder, every test file of the program
# gets the paths any of them is given (lm_test_programs), so that a file given a
# path still shares its settings, and its unity batches, with the others; two
# files of one program cannot give one MACRO two paths.
function(lm_test_path target macro path)
  if(NOT TARGET ${target})
    return()
  endif()
  if(path MATCHES "\\$<")
    set(rel "$<PATH:RELATIVE_PATH,${path},${LM_BIN_DIR}>")
  else()
    file(RELATIVE_PATH rel ${LM_BIN_DIR} ${path})
  endif()
  if(LM_TEST_PER_FOLDER AND NOT LM_FUZZ)
    set_property(TARGET ${target} APPEND PROPERTY LM_TEST_PATHS "${macro}=\"${rel}\"")
  else()
    target_compile_definitions(${target} PRIVATE ${macro}="${rel}")
  endif()
endfunction()

# The paths (lm_test_path) the test files MEMBERS of one program are given, given to
# each of them.
function(lm_test_paths_shared)
  set(defs)
  foreach(m IN LISTS ARGN)
    get_target_property(paths ${m} LM_TEST_PATHS)
    if(paths)
      list(APPEND defs ${paths})
    endif()
  endforeach()
  if(NOT defs)
    return()
  endif()
  list(REMOVE_DUPLICATES defs)
  list(SORT defs)
  set(macros)
  foreach(d IN LISTS defs)
    string(REGEX REPLACE "=.*" "" macro "${d}")
    if(macro IN_LIST macros)
      message(FATAL_ERROR "test path ${macro}: two paths in one test program (${ARGN})")
    endif()
    list(APPEND macros ${macro})
  endforeach()
  foreach(m IN LISTS ARGN)
    target_compile_definitions(${m} PRIVATE ${defs})
  endforeach()
endfunction()

# lm_test_own_process(NAME ...): the cases of these test files run in a process
# each: a case starts the program anew, kills or signals a process, counts
# processes, or needs what a process does only once (a library's one load, the
# first decoding of an image, the first use of an on-demand library).
function(lm_test_own_process)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES LM_TEST_OWN_PROCESS ON)
    endif()
  endforeach()
endfunction()

# lm_test_own_program(NAME ...): these test files get a program apart from the
# folder's other files, one program for all of them (so they still share unity
# batches): a suite of theirs has the name of another file's suite with another
# fixture, which GoogleTest refuses within one program (the names ctest shows stay
# as they are). Files named together must not clash among themselves; a file that
# does gets a call of its own.
function(lm_test_own_program)
  list(GET ARGN 0 first)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t} AND LM_TEST_PER_FOLDER)
      set_target_properties(${t} PROPERTIES LM_TEST_GROUP "own ${first}")
    endif()
  endforeach()
endfunction()

# lm_test_slow(NAME ...): the label "slow" on the cases of these test files: they
# start programs, several processes at once or a crowd of workstations. CI runs
# them; a developer may leave them out (ctest -LE slow).
function(lm_test_slow)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      set_property(TARGET ${t} APPEND PROPERTY LM_TEST_LABELS slow)
    endif()
  endforeach()
endfunction()

# lm_test_slow_cases(NAME PATTERN ...): the cases of test file NAME that start other
# programs or processes (GoogleTest patterns, "Suite.Case", "Suite.*"): each runs in
# a process of its own with the label "slow"; the file's other cases run together
# without it. A pattern that names no case fails the listing of the cases.
function(lm_test_slow_cases name)
  if(NOT TARGET ${name})
    return()
  endif()
  if(LM_TEST_PER_FOLDER)
    set_property(TARGET ${name} APPEND PROPERTY LM_TEST_SLOW_CASES ${ARGN})
  else()
    set_property(TARGET ${name} APPEND PROPERTY LM_TEST_LABELS slow)
  endif()
endfunction()

# The test files of program PROG compiled in batches: files whose targets have the
# same settings (definitions, include folders, options, libraries) share an
# object library of batches; the file's own target stays (its settings, its
# dependencies) and compiles nothing. A file that needs the code generator (a
# Q_OBJECT of its own) is compiled alone.
# The settings a test or benchmark file's unity batch must share with the files it
# is compiled with: KEY is the same for two targets whose batches may be one.
set(LM_UNITY_SETTINGS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS LINK_LIBRARIES COMPILE_FEATURES
    PRECOMPILE_HEADERS_REUSE_FROM)
function(lm_unity_settings_key target out)
  set(sig "")
  foreach(p IN LISTS LM_UNITY_SETTINGS)
    get_target_property(v ${target} ${p})
    string(APPEND sig "${p}=${v}|")
  endforeach()
  string(MD5 key "${sig}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()
# Gives the batch target TO the settings of FROM.
function(lm_unity_settings_copy from to)
  foreach(p IN LISTS LM_UNITY_SETTINGS)
    get_target_property(v ${from} ${p})
    if(v)
      set_property(TARGET ${to} PROPERTY ${p} "${v}")
    endif()
  endforeach()
endfunction()

function(lm_unity_tests prog)
  set(sigs)
  lm_unity_shared(shared)
  foreach(m IN LISTS ARGN)
    get_target_property(moc ${m} AUTOMOC)
    if(moc)
      continue()
    endif()
    lm_unity_sources(${m} srcs)
    get_target_property(all ${m} SOURCES)
    list(LENGTH srcs n)
    list(LENGTH all n_all)
    if(n EQUAL 0 OR NOT n EQUAL n_all)
      continue()
    endif()
    set(mine ${srcs})
    if(shared)
      list(REMOVE_ITEM mine ${shared})
    endif()
    if(NOT mine STREQUAL srcs)
      continue()
    endif()
    lm_unity_settings_key(${m} key)
    if(NOT key IN_LIST sigs)
      list(APPEND sigs ${key})
      set(first_${key} ${m})
    endif()
    list(APPEND srcs_${key} ${srcs})
  endforeach()
  set(index 0)
  foreach(key IN LISTS sigs)
    list(LENGTH srcs_${key} n)
    if(n LESS 2)
      continue()
    endif()
    set(u ${prog}_unity${index})
    add_library(${u} OBJECT)
    set(m ${first_${key}})
    lm_unity_settings_copy(${m} ${u})
    set_target_properties(${u} PROPERTIES AUTOMOC OFF)
    lm_unity_batches(${u} ${LM_UNITY_TEST_BATCH} ${srcs_${key}})
    target_link_libraries(${prog} PRIVATE ${u})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# The heaviest tests' seconds (cmake/lm_test_costs.txt): lm_test_list.py gives each
# its COST, so that ctest starts them first on a fresh clone, which has no recorded
# times. At the end of the configure, every test file the table names must be a
# test of the build (a renamed file would silently lose its cost).
set(LM_TEST_COSTS ${CMAKE_CURRENT_LIST_DIR}/lm_test_costs.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LM_TEST_COSTS})
function(lm_test_costs_check)
  if(LM_FUZZ OR NOT LM_TEST_PER_FOLDER)
    return()
  endif()
  file(STRINGS ${LM_TEST_COSTS} lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[. ].*" "" file_test "${line}")
    if(NOT TARGET ${file_test})
      message(FATAL_ERROR "${LM_TEST_COSTS}: no test file ${file_test} (${line})")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lm_test_costs_check)

# Called at the end of a folder that declared tests: one program per group of
# test files (the group with the most files is "<folder>_tests").
function(lm_test_programs)
  get_property(members DIRECTORY PROPERTY LM_TEST_MEMBERS)
  # ctest starts the runner once per test file: the interpreter itself.
  lm_python(python)
  file(RELATIVE_PATH tag ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" tag "${tag}")
  string(REPLACE "/" "_" tag "${tag}")
  set(groups)
  foreach(m IN LISTS members)
    get_target_property(g ${m} LM_TEST_GROUP)
    string(MD5 key "${g}")
    if(NOT key IN_LIST groups)
      list(APPEND groups ${key})
    endif()
    list(APPEND group_${key} ${m})
  endforeach()
  set(biggest "")
  set(most 0)
  foreach(key IN LISTS groups)
    list(LENGTH group_${key} n)
    if(n GREATER most)
      set(most ${n})
      set(biggest ${key})
    endif()
  endforeach()
  set(index 1)
  foreach(key IN LISTS groups)
    if(key STREQUAL biggest)
      set(prog ${tag}_tests)
    else()
      math(EXPR index "${index} + 1")
      set(prog ${tag}_tests${index})
    endif()
    add_executable(${prog})
    target_link_libraries(${prog} PRIVATE ${group_${key}} lmtestsupport GTest::gtest GTest::gmock)
    lm_test_paths_shared(${group_${key}})
    if(LM_UNITY)
      lm_unity_tests(${prog} ${group_${key}})
    endif()
    set_target_properties(${prog} PROPERTIES AUTOMOC OFF)
    set(json "")
    foreach(m IN LISTS group_${key})
      get_target_property(srcs ${m} LM_TEST_SOURCES)
      get_target_property(labels ${m} LM_TEST_LABELS)
      get_target_property(own ${m} LM_TEST_OWN_PROCESS)
      get_target_property(slow_cases ${m} LM_TEST_SLOW_CASES)
      if(NOT slow_cases)
        set(slow_cases "")
      endif()
      list(TRANSFORM slow_cases REPLACE "(.+)" "\"\\1\"")
      list(JOIN slow_cases ", " slow_cases)
      if(NOT labels)
        set(labels "")
      endif()
      list(REMOVE_DUPLICATES labels)
      list(TRANSFORM srcs REPLACE "(.+)" "\"\\1\"")
      list(TRANSFORM labels REPLACE "(.+)" "\"\\1\"")
      list(JOIN srcs ", " srcs)
      list(JOIN labels ", " labels)
      if(own)
        set(own true)
      else()
        set(own false)
      endif()
      if(json)
        string(APPEND json ",\n")
      endif()
      string(APPEND json "    {\"name\": \"${m}\", \"sources\": [${srcs}], \"labels\": [${labels}], \"own_process\": ${own}, \"slow_cases\": [${slow_cases}]}")
    endforeach()
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
    file(GENERATE OUTPUT ${dir}/${prog}_members.json CONTENT "{
  \"program\": \"$<TARGET_FILE:${prog}>\",
  \"python\": \"${python}\",
  \"runner\": \"${CMAKE_SOURCE_DIR}/cmake/lm_test_run.py\",
  \"checker\": \"${CMAKE_SOURCE_DIR}/cmake/lm_test_case.sh\",
  \"results\": \"${CMAKE_BINARY_DIR}/test-results\",
  \"workdir\": \"${LM_BIN_DIR}\",
  \"builddir\": \"${CMAKE_BINARY_DIR}\",
  \"costs\": \"${LM_TEST_COSTS}\",
  \"members\": [
${json}
  ]
}
")
    # Read by ctest before the tests: lists the program's cases when it is newer.
    file(GENERATE OUTPUT ${dir}/${prog}_include.cmake CONTENT "\
set(lm_exe \"$<TARGET_FILE:${prog}>\")
set(lm_list \"${dir}/${prog}_tests.cmake\")
set(lm_members \"${dir}/${prog}_members.json\")
if(EXISTS \"\${lm_exe}\")
  if(NOT EXISTS \"\${lm_list}\" OR \"\${lm_exe}\" IS_NEWER_THAN \"\${lm_list}\" OR \"\${lm_members}\" IS_NEWER_THAN \"\${lm_list}\" OR
     \"${LM_TEST_COSTS}\" IS_NEWER_THAN \"\${lm_list}\")
    execute_process(COMMAND \"${python}\" \"${CMAKE_SOURCE_DIR}/cmake/lm_test_list.py\" \"\${lm_members}\" \"\${lm_list}\"
                    RESULT_VARIABLE lm_result)
    if(NOT lm_result EQUAL 0)
      file(REMOVE \"\${lm_list}\")
      message(FATAL_ERROR \"listing the cases of \${lm_exe} failed\")
    endif()
  endif()
  include(\"\${lm_list}\")
else()
  add_test(${prog}_NOT_BUILT ${prog}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${dir}/${prog}_include.cmake)
  endforeach()
endfunction()

# lm_benchmark(NAME SOURCES ... LIBS ...): the Google Benchmark program NAME, built
# but not run by ctest. The benchmark files of a folder are compiled into one
# program, <folder>_benches (lm_bench_programs; the object library NAME keeps the
# file's settings, so a folder's CMakeLists.txt may still add definitions, include
# folders and libraries to NAME), and build/bin/NAME is a link to it: started by
# that name (or with NAME as its first argument) the program runs NAME's main() with
# NAME's benchmarks only. One program links once where each file linked its own,
# and its files compile in unity batches as the tests do (a folder's files mostly
# read the same headers); names two files share stay apart (cmake/lm_bench_main.cpp).
# -DLM_BENCH_PER_FOLDER=OFF: every file a program of its own.
option(LM_BENCH_PER_FOLDER "One benchmark program per folder" ON)
# -DLM_BENCHMARKS=OFF: no benchmark program (ctest runs none; CI on a two-core machine).
option(LM_BENCHMARKS "Build the benchmark programs" ON)
function(lm_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  # The fuzz build makes no benchmark program either (a folder reaches a benchmark's
  # target under if(TARGET ...)).
  if(NOT benchmark_FOUND OR LM_FUZZ OR NOT LM_BENCHMARKS)
    return()
  endif()
  if(NOT LM_BENCH_PER_FOLDER)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
    lm_automoc_if_needed(${name} ${A_SOURCES})
    return()
  endif()
  add_library(${name} OBJECT ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  lm_automoc_if_needed(${name} ${A_SOURCES})
  lm_test_at_folder_end(LM_BENCH_MEMBERS lm_bench_programs ${name})
endfunction()

# At the end of a folder that declared benchmarks: its program <folder>_benches.
# Files with the same settings share an object library of batches; a file with
# settings of its own (or code generation) is compiled through a batch of its own
# in its own target.
function(lm_bench_programs)
  get_property(members DIRECTORY PROPERTY LM_BENCH_MEMBERS)
  file(RELATIVE_PATH tag ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" tag "${tag}")
  string(REPLACE "/" "_" tag "${tag}")
  set(prog ${tag}_benches)
  if(NOT TARGET lm_bench_main)
    add_library(lm_bench_main OBJECT ${CMAKE_SOURCE_DIR}/cmake/lm_bench_main.cpp)
    target_link_libraries(lm_bench_main PRIVATE benchmark::benchmark)
    set_target_properties(lm_bench_main PROPERTIES AUTOMOC OFF)
  endif()
  add_executable(${prog})
  target_link_libraries(${prog} PRIVATE ${members} lm_bench_main benchmark::benchmark)
  set_target_properties(${prog} PROPERTIES AUTOMOC OFF)
  lm_unity_shared(shared)
  set(sigs)
  foreach(m IN LISTS members)
    lm_unity_sources(${m} srcs)
    get_target_property(all ${m} SOURCES)
    get_target_property(moc ${m} AUTOMOC)
    list(LENGTH srcs n)
    list(LENGTH all n_all)
    set(mine ${srcs})
    if(shared)
      list(REMOVE_ITEM mine ${shared})
    endif()
    if(NOT LM_UNITY OR moc OR NOT n EQUAL n_all OR NOT mine STREQUAL srcs)
      lm_bench_batches(${m} 1 ${srcs})
    else()
      lm_unity_settings_key(${m} key)
      if(NOT key IN_LIST sigs)
        list(APPEND sigs ${key})
        set(first_${key} ${m})
      endif()
      list(APPEND srcs_${key} ${srcs})
    endif()
    add_custom_command(TARGET ${prog} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${prog}> ${LM_BIN_DIR}/${m})
  endforeach()
  set(index 0)
  foreach(key IN LISTS sigs)
    set(u ${prog}_unity${index})
    add_library(${u} OBJECT)
    lm_unity_settings_copy(${first_${key}} ${u})
    set_target_properties(${u} PROPERTIES AUTOMOC OFF)
    lm_bench_batches(${u} ${LM_UNITY_TEST_BATCH} ${srcs_${key}})
    target_link_libraries(${prog} PRIVATE ${u})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# lm_fuzz(NAME SOURCES ... LIBS ...): libFuzzer target, only with -DLM_FUZZ=ON and clang.
function(lm_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LM_FUZZ)
    return()
  endif()
  add_executable(${name})
  lm_fuzz_sources(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_compile_definitions(${name} PRIVATE LM_FUZZ_TARGET)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# The sources of fuzz target or fuzz library TARGET, in unity batches as a library's
# (with LM_UNITY): 10 reader files of a folder alone took 150 CPU-s of a cold fuzz
# build. The batches include the files, which the target does not list: they are
# also the sources of a library of their folder, which batches them itself. The
# headers beside them are listed instead, for the code generator; its output is
# compiled in the last batch. A file that includes its own generated code keeps
# the target to its plain sources.
function(lm_fuzz_sources target)
  set(srcs)
  set(hdrs)
  foreach(s IN LISTS ARGN)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
    string(REGEX REPLACE "\\.[^./]+$" ".h" h ${abs})
    if(EXISTS ${h})
      list(APPEND hdrs ${h})
    endif()
    file(STRINGS ${abs} own_moc REGEX "#include +[\"<][^\">]*(\\.moc|moc_[^\">]*)[\">]")
    if(own_moc)
      set(plain ON)
    endif()
  endforeach()
  list(LENGTH srcs n)
  if(NOT LM_UNITY OR plain OR n LESS 2)
    target_sources(${target} PRIVATE ${srcs})
    lm_automoc_if_needed(${target} ${srcs})
    return()
  endif()
  target_sources(${target} PRIVATE ${hdrs})
  lm_automoc_if_needed(${target} ${srcs})
  lm_unity_moc_mode(${target} mode)
  lm_unity_files(${target} ${LM_UNITY_BATCH} "${mode}" batches ${srcs})
  target_sources(${target} PRIVATE ${batches})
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
#   tests/*_test.cpp -> the tests TARGET_<file>, in the folder's test program (lm_test)
#   bench/*.cpp      -> the folder's benchmark program (lm_benchmark)
#   fuzz/*.cpp       -> one libFuzzer target each (LM_FUZZ=ON); it links TARGET, or
#                       instead TARGET_fuzzsources and FUZZLIBS (below). FUZZOWN names
#                       fuzz targets the folder declares itself (lm_fuzz with sources
#                       and libraries of their own).
# FUZZSOURCES: the files of this folder a reader under fuzzing reaches (the reader
# and what it calls), compiled only in the fuzz build into the static library
# TARGET_fuzzsources, with TARGET's own definitions and include folders, linking
# FUZZLIBS. A fuzz target of this folder or of another one links it in place of
# the whole library: a library that is mostly windows, reports or network costs
# the fuzz build its whole compile for the few files a reader needs. Static, so
# that a fuzz target takes only the files it calls and a library of the kind may
# name another in its FUZZLIBS. FUZZLIBS name whole libraries only where the
# reader needs most of them (text, settings, database, datasets), and never a
# library that links one whose files it also takes (two copies of a file).
# Every test program links lmtestsupport (its main() makes a QApplication on the
# offscreen platform; temporary folders, cached database fixtures).
function(lm_folder target)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE;TESTLIBS;FUZZSOURCES;FUZZLIBS;FUZZOWN" ${ARGN})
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
  if(NOT LM_FUZZ)
    return()
  endif()
  set(fuzzlibs ${target})
  if(A_FUZZSOURCES)
    add_library(${target}_fuzzsources STATIC)
    lm_fuzz_sources(${target}_fuzzsources ${A_FUZZSOURCES})
    target_link_libraries(${target}_fuzzsources PUBLIC ${A_FUZZLIBS})
    # The library's headers read what they read in the library: its include folders.
    target_include_directories(${target}_fuzzsources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
      $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}_fuzzsources PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    # Built only for the fuzz targets that link it.
    set_target_properties(${target}_fuzzsources PROPERTIES EXCLUDE_FROM_ALL ON)
    set(fuzzlibs ${target}_fuzzsources)
  elseif(A_FUZZLIBS)
    set(fuzzlibs ${A_FUZZLIBS})
  endif()
  file(GLOB fuzzes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(n IN LISTS A_FUZZOWN)
    list(REMOVE_ITEM fuzzes ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${n}.cpp)
  endforeach()
  foreach(f IN LISTS fuzzes)
    get_filename_component(n ${f} NAME_WE)
    lm_fuzz(${n} SOURCES ${f} LIBS ${fuzzlibs})
  endforeach()
endfunction()
