# Small helpers shared by the project's CMake files.

# golden_unit_test(NAME SOURCES src... [LIBS lib...] [LABELS label...] [PROPERTIES prop value...])
# One GoogleTest program linked with the shared test support, registered with
# CTest (through the cross-compiling emulator when there is one). LABELS and
# PROPERTIES go to each of its CTest tests. A parameterised test is named by
# its own name generator alone: the printed parameter is left out of the id.
function(golden_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} golden_test_support GTest::gtest_main golden_warnings)
  set(props "")
  if(ARG_PROPERTIES)
    set(props PROPERTIES ${ARG_PROPERTIES})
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
# Wine, which shows the Linux file system as drive Z:.
function(golden_program_path out path)
  if(WIN32 AND CMAKE_HOST_UNIX AND path MATCHES "^/")
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# golden_package_root(TARGET ROOT): compiles `package_root` returning ROOT into TARGET.
function(golden_package_root target root)
  golden_program_path(GOLDEN_ROOT_VALUE "${root}")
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
endfunction()

# golden_scenario_tests(TARGET [TIMEOUT seconds] [LABELS label...] [PIPELINE test...])
# Each test that the suite program TARGET lists becomes the CTest test
# TARGET.<test>, run as `TARGET --exact <test>` with LABELS (and `pipeline`
# for the PIPELINE tests, which start bash) and TIMEOUT. The list is read
# when CTest starts, and read again only when the program or these settings
# are newer than it, through the cross-compiling emulator when there is one.
function(golden_scenario_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;PIPELINE" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios_include.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
"set(scenario_program [==[$<TARGET_FILE:${target}>]==])
set(scenario_emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(scenario_prefix [==[${target}]==])
set(scenario_labels [==[${ARG_LABELS}]==])
set(scenario_pipeline [==[${ARG_PIPELINE}]==])
set(scenario_timeout [==[${ARG_TIMEOUT}]==])
set(scenario_settings [==[${settings}]==])
set(scenario_tests_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_scenarios.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/golden_scenarios.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()
