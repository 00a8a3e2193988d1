# Shared build rules: warnings as errors on our own code, one library per folder, one test binary per test folder.

function(valko_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# valko_library(<name> [DEPS <targets...>]): a static library of every .cpp in the current folder.
function(valko_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    valko_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# valko_test_folder(<name> [PROGRAMS] [DEPS <targets...>]): one GoogleTest binary of every .cpp in the current
# folder. Every test runs with the system layer's dry run on, on a fake machine (a wired and a wireless adapter).
# PROGRAMS marks a folder whose tests start the real programs, EACH one whose cases need a process each: both get
# a CTest test per case, the other folders one per test suite. With VALKO_BUILD_TESTS off (the normal build of
# test.sh, whose sanitized build runs every test) the binaries stay out of the default target and the test list.
option(VALKO_TEST_UNITY "Compile a test folder's files a few to a unit" ON)
set(VALKO_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unit")
option(VALKO_LIB_UNITY "Compile a library's files a few to a unit" ON)
set(VALKO_LIB_UNITY_BATCH 8 CACHE STRING "Library files per unit")
# _valko_write_units(<folder> <batch> <out-var> <srcs...>): the files gathered into units of up to <batch> files,
# written to <folder>. Most of a file's compile time is parsing the standard library, the test framework and our
# headers, which a unit parses once. The units name their files relative to the source root (an include folder), so
# a clone in another folder writes the same units and hits the compiler cache (CMake's own unity files name
# absolute paths). <out-var> gets the units; the caller keeps the files listed as headers.
function(_valko_write_units folder batch out)
  set(srcs ${ARGN})
  list(LENGTH srcs count)
  # As many units as the batch size asks for, the files spread evenly over them.
  math(EXPR unit_count "(${count} + ${batch} - 1) / ${batch}")
  set(units "")
  set(position 0)
  foreach(index RANGE 1 ${unit_count})
    math(EXPR last "${count} * ${index} / ${unit_count} - 1")
    set(content "")
    foreach(at RANGE ${position} ${last})
      list(GET srcs ${at} src)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    math(EXPR position "${last} + 1")
    set(unit ${folder}/unit_${index}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# _valko_unity_sources(<name> <out-var> <srcs...>): a test folder's files in units of VALKO_TEST_UNITY_BATCH.
function(_valko_unity_sources name out)
  set(srcs ${ARGN})
  list(LENGTH srcs count)
  if(NOT VALKO_TEST_UNITY OR count LESS 2)
    set(${out} ${srcs} PARENT_SCOPE)
    return()
  endif()
  _valko_write_units(${CMAKE_CURRENT_BINARY_DIR}/${name}_unity ${VALKO_TEST_UNITY_BATCH} units ${srcs})
  # The files stay listed (not compiled) so that editing one rebuilds its unit and tools still see them.
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${units} ${srcs} PARENT_SCOPE)
endfunction()

# _valko_unity_target(<target>): a library's or program's own .cpp files (under the source root, not generated)
# compiled in units of VALKO_LIB_UNITY_BATCH; generated files keep a compile of their own.
function(_valko_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(own "")
  set(rest "")
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\$<")
      list(APPEND rest ${src})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_source)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} NORMALIZE in_binary)
    if(path MATCHES "\\.cpp$" AND in_source AND NOT in_binary AND EXISTS ${path})
      list(APPEND own ${path})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  list(LENGTH own count)
  if(count LESS 2)
    return()
  endif()
  list(SORT own)
  get_target_property(binary_dir ${target} BINARY_DIR)
  _valko_write_units(${binary_dir}/${target}_unity ${VALKO_LIB_UNITY_BATCH} units ${own})
  set_property(TARGET ${target} PROPERTY SOURCES ${rest} ${units} ${own})
  set_source_files_properties(${own} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# valko_unity_folders(<folders...>): every library and program defined in the folders (and those below them)
# compiled in units, when VALKO_LIB_UNITY is on. Called once they are all defined.
function(valko_unity_folders)
  if(NOT VALKO_LIB_UNITY)
    return()
  endif()
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      _valko_unity_target(${target})
    endforeach()
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND queue ${below})
  endwhile()
endfunction()

# _valko_test_binary(<name> <made-var> <deps...>): the test binary of every .cpp in the current folder;
# <made-var> is false when the folder has none.
function(_valko_test_binary name made)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    set(${made} FALSE PARENT_SCOPE)
    return()
  endif()
  _valko_unity_sources(${name} srcs ${srcs})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  valko_warnings(${name})
  # The sanitized build compiles the tests' own code unoptimised: the checks are the same, the code under test
  # keeps its optimisation, and the test files compile in about half the time.
  if(VALKO_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set(${made} TRUE PARENT_SCOPE)
endfunction()

function(valko_test_folder name)
  cmake_parse_arguments(ARG "PROGRAMS;EACH" "" "DEPS" ${ARGN})
  _valko_test_binary(${name} made ${ARG_DEPS})
  if(NOT made)
    return()
  endif()
  if(NOT VALKO_BUILD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  set(environment "VALKO_DRY_RUN=1")
  set(fake_machine "VALKO_FAKE_MACHINE=set:${PROJECT_SOURCE_DIR}/tests/support/fake-machine.json")
  # Folders of the real programs, and those whose cases need a process each (EACH), get a CTest test per case;
  # the others one per test suite (a process start costs more than most unit cases).
  if(ARG_PROGRAMS OR ARG_EACH)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      # A case's name without its parameter's text: ctest keeps no times for names with spaces.
      # As above: names without spaces.
    NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "${fake_machine}"
      TIMEOUT 120)
    return()
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>" -D "CTEST_FILE=${ctest_file}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D TIMEOUT=300
            -D "TEST_ENVIRONMENT=${environment}" -D "TEST_ENVIRONMENT_MODIFICATION=${fake_machine}"
            -D "LEAK_SUPPRESSIONS=${PROJECT_SOURCE_DIR}/cmake/lsan-display.supp"
            -P ${PROJECT_SOURCE_DIR}/cmake/ValkoSuiteTests.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Tests that open windows run on an X server of their own (Xvfb with Mesa's software GL) and carry the
# CTest label "display" (the runner also keeps the leak checker quiet about the display libraries).
set(VALKO_XVFB_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-with-xvfb.sh)

# valko_add_display_test(<name> COMMAND <command...>): one CTest test running the command on its own
# X server; <name> is also the test binary's target.
function(valko_add_display_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  if(NOT VALKO_BUILD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${VALKO_XVFB_RUNNER} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES
    LABELS display
    ENVIRONMENT "VALKO_DRY_RUN=1"
    ENVIRONMENT_MODIFICATION "VALKO_FAKE_MACHINE=set:${PROJECT_SOURCE_DIR}/tests/support/fake-machine.json"
    TIMEOUT 120)
endfunction()

# valko_display_test_folder(<name> [TIMEOUT <seconds>] [DEPS <targets...>]): as valko_test_folder, but every
# test case runs on an X server of its own, and the binary gets the display helpers (X11 screenshots, xdotool).
# Each case may take 120 s unless TIMEOUT says more (whole runs of the real programs).
# SCREEN <WxHxD> gives the folder's X servers another screen than 1920x1080x24 (a portrait stall's).
function(valko_display_test_folder name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SCREEN" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  _valko_test_binary(${name} made ${ARG_DEPS} test_support_display)
  if(NOT made)
    return()
  endif()
  if(NOT VALKO_BUILD_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  # GoogleTest's discovery runs each case through the target's emulator: here, the X server runner.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${VALKO_XVFB_RUNNER})
  if(ARG_SCREEN)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                          "${CMAKE_COMMAND};-E;env;VALKO_XVFB_SCREEN=${ARG_SCREEN};${VALKO_XVFB_RUNNER}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS display ENVIRONMENT "VALKO_DRY_RUN=1"
    ENVIRONMENT_MODIFICATION "VALKO_FAKE_MACHINE=set:${PROJECT_SOURCE_DIR}/tests/support/fake-machine.json"
    TIMEOUT ${ARG_TIMEOUT})
endfunction()
