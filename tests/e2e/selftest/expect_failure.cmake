# Runs e2e_runner on a case that must fail and checks that it fails the
# right way: exit status 1 and a report holding every line of fails-with.
execute_process(COMMAND ${RUNNER} ${FIXTURE} ${CASE}
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
message("${report}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "e2e_runner exited with ${status}, expected 1")
endif()
file(STRINGS ${CASE}/fails-with wanted)
foreach(line IN LISTS wanted)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "report lacks: ${line}")
  endif()
endforeach()
