# vandu5-sim --samples DIR writes the three sample files and exits 0; run again it replaces none of
# them and exits 1; a folder that does not exist is an error too.
#   cmake -DSIM=program -DRUNNER=runner|words -DDRIVE=prefix -DWORK=folder -P samples_test.cmake
# RUNNER runs the program ("|" between its words; empty for none), DRIVE is put before the
# program's view of a path (wine's "Z:").
string(REPLACE "|" ";" runner "${RUNNER}")
set(dir ${WORK}/sim-samples)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})

function(run expect_rc expect_out)
  execute_process(COMMAND ${runner} ${SIM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc OR NOT "${out}${err}" MATCHES "${expect_out}")
    message(FATAL_ERROR "${ARGN}: exit ${rc}\nout: ${out}\nerr: ${err}\nexpected: exit ${expect_rc}, ${expect_out}")
  endif()
endfunction()

run(0 "wrote .*sample\\.bin.*wrote .*sample\\.vnd.*wrote .*sample_web\\.bin" --samples "${DRIVE}${dir}")
file(GLOB made RELATIVE ${dir} ${dir}/*)
list(SORT made)
if(NOT made STREQUAL "sample.bin;sample.vnd;sample_web.bin")
  message(FATAL_ERROR "the folder holds: ${made}")
endif()
file(SHA256 ${dir}/sample.vnd before)
run(1 "sample\\.bin exists: not replaced" --samples "${DRIVE}${dir}")
file(SHA256 ${dir}/sample.vnd after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "sample.vnd was replaced")
endif()
run(1 "no folder .* for --samples" --samples "${DRIVE}${dir}/missing")
