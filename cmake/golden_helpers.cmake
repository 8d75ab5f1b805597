# Small helpers shared by the project's CMake files.

# golden_unit_test(NAME SOURCES src... [LIBS lib...] [LABELS label...] [PROPERTIES prop value...])
# One GoogleTest program linked with the shared test support, registered with
# CTest (through the cross-compiling emulator when there is one). LABELS and
# PROPERTIES go to each of its CTest tests: one per test, or in a cross build
# one for the whole program. A parameterised test is named by its own name
# generator alone: the printed parameter is left out of the id.
function(golden_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} golden_test_support GTest::gtest_main golden_warnings)
  set(props "")
  if(ARG_PROPERTIES)
    set(props PROPERTIES ${ARG_PROPERTIES})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) starting a program costs about a second: the
    # program is one CTest test, which runs all of its tests in one start.
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_PROPERTIES OR ARG_LABELS)
      set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES} LABELS "${ARG_LABELS}")
    endif()
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_LIST ${name}_TESTS ${props})
  if(ARG_LABELS)
    # Labels are a list, which does not pass through the discovery's
    # PROPERTIES whole; this script runs after the discovery's own and labels
    # every test it found.
    set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_script}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
  endif()
endfunction()

# golden_program_path(OUT PATH): PATH as the built programs see it. CMake
# stages files by the host's path; a Windows build made on Linux runs under
# Wine, which shows the Linux file system as drive Z:. PATH may be
# $<TARGET_FILE:x>, a host path from the root too, whose slashes are known
# only when the build is generated: it gets the drive and keeps its forward
# slashes, which Windows takes as well.
function(golden_program_path out path)
  if(WIN32 AND CMAKE_HOST_UNIX)
    if(path MATCHES "^/")
      string(REPLACE "/" "\\" path "Z:${path}")
    elseif(path MATCHES "^\\$<TARGET_FILE:")
      set(path "Z:${path}")
    endif()
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# golden_c_path(OUT PATH): C++ source text for PATH as the built programs see
# it, a string literal. A raw string, so that no character a path may hold
# (backslash, double quote, $) needs escaping, whether the text goes into a
# compile definition or a generated source file.
function(golden_c_path out path)
  golden_program_path(path "${path}")
  set(${out} "R\"golden_path(${path})golden_path\"" PARENT_SCOPE)
endfunction()

# golden_path_definitions(TARGET NAME PATH [NAME PATH...]): each NAME a
# private compile definition of TARGET holding PATH as golden_c_path makes it.
function(golden_path_definitions target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "golden_path_definitions(${target}): give NAME PATH pairs")
  endif()
  while(pairs)
    list(POP_FRONT pairs name path)
    golden_c_path(literal "${path}")
    target_compile_definitions(${target} PRIVATE "${name}=${literal}")
  endwhile()
endfunction()

# golden_package_root(TARGET ROOT): compiles `compiled_package_root` returning
# ROOT into TARGET, the root the program was built for (one of the places its
# package is looked for at run time).
function(golden_package_root target root)
  golden_c_path(GOLDEN_ROOT_LITERAL "${root}")
  configure_file(${PROJECT_SOURCE_DIR}/src/golden/package_root.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_package_root.cpp @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_package_root.cpp)
endfunction()

# golden_suite(TARGET ROOT): a golden_drel program whose package root is ROOT.
# The suites differ only in their root, so the tests are compiled once.
function(golden_suite target root)
  if(NOT TARGET golden_suite_tests)
    add_library(golden_suite_tests OBJECT ${PROJECT_SOURCE_DIR}/tests/golden_drel.cpp)
    target_link_libraries(golden_suite_tests PUBLIC golden_fixtures PRIVATE golden_warnings)
  endif()
  add_executable(${target})
  golden_package_root(${target} "${root}")
  target_link_libraries(${target} PRIVATE golden_suite_tests golden_fixtures golden_warnings)
  if(NOT WIN32)
    # A Debug suite exports its functions, so that a call trace names them
    # even where addr2line is missing.
    target_link_options(${target} PRIVATE $<$<CONFIG:Debug>:-rdynamic>)
  endif()
endfunction()

# golden_scenario_tests(TARGET [TIMEOUT seconds] [SUITE_TIMEOUT seconds]
#                       [GOLDEN_DIR folder] [LABELS label...])
# Each test that the suite program TARGET lists becomes the CTest test
# TARGET.<test>, run as `TARGET --exact <test>` with LABELS, the labels the
# test gives itself in the suite's JSON listing (`pipeline` for one that
# starts bash), and TIMEOUT. SUITE_TIMEOUT, below
# TIMEOUT, is the suite's own time limit (GOLDEN_TEST_TIMEOUT) in those runs:
# a hung tool run is then stopped by the suite, which names it and removes the
# test's sandbox home, rather than killed with the suite by CTest. The list is
# read when CTest starts, and read again only when the program, these
# settings or GOLDEN_DIR (the suite's golden folder, whose case files are
# scenarios too: adding or removing one changes the folder) are newer than
# it, through the cross-compiling emulator when there is one.
function(golden_scenario_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT;SUITE_TIMEOUT;GOLDEN_DIR" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_SUITE_TIMEOUT)
    math(EXPR ARG_SUITE_TIMEOUT "${ARG_TIMEOUT} * 3 / 4")
  endif()
  if(NOT ARG_SUITE_TIMEOUT GREATER 0 OR NOT ARG_SUITE_TIMEOUT LESS ARG_TIMEOUT)
    message(FATAL_ERROR "golden_scenario_tests(${target}): SUITE_TIMEOUT ${ARG_SUITE_TIMEOUT} "
                        "must be a positive number of seconds below TIMEOUT ${ARG_TIMEOUT}")
  endif()
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios_include.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
"set(scenario_program [==[$<TARGET_FILE:${target}>]==])
set(scenario_cmake [==[${CMAKE_COMMAND}]==])
set(scenario_emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(scenario_prefix [==[${target}]==])
set(scenario_labels [==[${ARG_LABELS}]==])
set(scenario_timeout [==[${ARG_TIMEOUT}]==])
set(scenario_suite_timeout [==[${ARG_SUITE_TIMEOUT}]==])
set(scenario_settings [==[${settings}]==])
set(scenario_golden_dir [==[${ARG_GOLDEN_DIR}]==])
set(scenario_tests_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/golden_scenarios.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()
