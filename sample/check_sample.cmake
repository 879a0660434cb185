# The bundled sample is what make_sample and tilepak make today. EMULATOR,
# when set, runs programs built for another system.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${MAKE_SAMPLE} ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_sample failed")
endif()
execute_process(COMMAND ${EMULATOR} ${TILEPAK} sample.txt WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tilepak failed on the sample")
endif()
foreach(pair "NEW_sample.dt1;sample.dt1" "palette.dat;palette.dat")
  list(GET pair 0 made)
  list(GET pair 1 bundled)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${made} ${BUNDLED}/${bundled}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${bundled} is not what the project makes: run make_sample and tilepak again")
  endif()
endforeach()
