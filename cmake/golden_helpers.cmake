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
function(golden_suite target root)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/golden_drel.cpp)
  golden_package_root(${target} "${root}")
  target_link_libraries(${target} PRIVATE golden_fixtures golden_warnings)
endfunction()
