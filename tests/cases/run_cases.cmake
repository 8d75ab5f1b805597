# Runs the example cases of this folder in a copy of the package, laid out
# as an installed one is (<root>/tests/golden_drel), so the suite finds them
# when it starts, as a user's cases are found: with the nine's golden files,
# the reference drel, and no rebuild. They pass, and an update would change
# none of their golden files, which were written on Linux: so the same
# golden text holds on the system that runs them (under Wine for the
# Windows build).
#   cmake -DSUITE=... -DTOOL=... -DNINE=... -DCASES=... -DWORK=... [-DEMULATOR=...] -P run_cases.cmake

cmake_minimum_required(VERSION 3.25)
foreach(var SUITE TOOL NINE CASES WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_cases.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tests/golden/drel" "${WORK}/target/debug")
cmake_path(GET SUITE FILENAME suite_name)
file(COPY_FILE "${SUITE}" "${WORK}/tests/${suite_name}")
file(COPY_FILE "${TOOL}" "${WORK}/target/debug/drel.exe")
file(GLOB nine "${NINE}/*")
file(GLOB examples "${CASES}/*.case" "${CASES}/*.exitcode" "${CASES}/*.stdout" "${CASES}/*.stderr")
file(COPY ${nine} ${examples} DESTINATION "${WORK}/tests/golden/drel")

set(names "")
foreach(file IN LISTS examples)
  if(file MATCHES "/([^/]+)\\.case$")
    list(APPEND names "golden_${CMAKE_MATCH_1}")
  endif()
endforeach()
list(LENGTH names count)

# run(MODE...): the cases alone, named exactly; fails on any status but 0.
function(run label)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${EMULATOR} "${WORK}/tests/${suite_name}" --exact ${names}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 300)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example cases, ${label}, ended with ${status}:\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run("judged")
if(NOT out MATCHES "running ${count} tests")
  message(FATAL_ERROR "the suite did not run the ${count} example cases:\n${out}${err}")
endif()
message(STATUS "${out}")
run("checked for an update" GOLDEN_UPDATE=check)
file(REMOVE_RECURSE "${WORK}")
