# Run by CTest as it reads the test list: registers one test per scenario
# that the suite program lists. golden_scenario_tests() sets the scenario_*
# variables. The tests found are kept in scenario_tests_file, written again
# only when the program, the settings, this script, the golden folder or one
# of its case files is newer than it.

# CTest reads this with no policies set; include() scopes this to the file.
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${scenario_program}")
  # Not built yet: one test, with the scenarios' labels, that fails saying so.
  add_test("${scenario_prefix}_NOT_BUILT" "${scenario_program}")
  set_tests_properties("${scenario_prefix}_NOT_BUILT" PROPERTIES LABELS "${scenario_labels}")
  return()
endif()

set(stale FALSE)
# A case file added to the golden folder, or removed, changes the folder; one
# edited may have changed its labels (a pipe run makes it `pipeline`).
set(case_files "")
if(scenario_golden_dir)
  file(GLOB case_files "${scenario_golden_dir}/*.case")
endif()
foreach(source IN ITEMS "${scenario_program}" "${scenario_settings}" "${CMAKE_CURRENT_LIST_FILE}"
                        ${scenario_golden_dir} ${case_files})
  if("${source}" IS_NEWER_THAN "${scenario_tests_file}")
    set(stale TRUE)
  endif()
endforeach()

if(stale)
  # The JSON listing: the names, and the labels each scenario gives itself
  # (`pipeline` for one that starts bash).
  execute_process(
    COMMAND "${scenario_cmake}" -E env GOLDEN_EXPERIMENTAL=1
            ${scenario_emulator} "${scenario_program}" --list --format json
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_status
    TIMEOUT 60)
  if(NOT listing_status EQUAL 0)
    message(FATAL_ERROR "`${scenario_program} --list --format json` failed (${listing_status}):\n"
                        "${listing}${listing_errors}")
  endif()

  # A source path may hold ";", which would split a line: the fields read
  # below hold none.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\r\n" "\n" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "\"event\":\"discovered\",\"name\":\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      list(APPEND names "${name}")
      set(labels_of_${name} "")
      if(line MATCHES "\"labels\":\\[([^]]*)\\]")
        string(REGEX MATCHALL "\"[^\"]+\"" words "${CMAKE_MATCH_1}")
        foreach(word IN LISTS words)
          string(REPLACE "\"" "" word "${word}")
          list(APPEND labels_of_${name} "${word}")
        endforeach()
      endif()
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "`${scenario_program} --list --format json` listed no tests:\n${listing}")
  endif()

  set(command "")
  foreach(part IN LISTS scenario_emulator ITEMS "${scenario_program}")
    string(APPEND command " [==[${part}]==]")
  endforeach()
  set(script "")
  foreach(name IN LISTS names)
    set(labels ${scenario_labels} ${labels_of_${name}})
    set(test "[==[${scenario_prefix}.${name}]==]")
    # A run that selects nothing passes with status 0, so it must not count.
    string(APPEND script
      "add_test(${test}${command} --exact [==[${name}]==])\n"
      "set_tests_properties(${test} PROPERTIES LABELS [==[${labels}]==] "
      "TIMEOUT ${scenario_timeout} FAIL_REGULAR_EXPRESSION [==[running 0 tests]==] "
      "ENVIRONMENT [==[GOLDEN_TEST_TIMEOUT=${scenario_suite_timeout}]==])\n")
  endforeach()
  file(WRITE "${scenario_tests_file}" "${script}")
endif()

include("${scenario_tests_file}")
