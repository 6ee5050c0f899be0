# A file name outside every ANSI code page (Czech, Cyrillic, an emoji) reaches vandu5-cli whole:
# a package is made of a file of that name, and read back and checked under the name it got.
#   cmake -DCLI=program -DRUNNER=runner|words -DDRIVE=prefix -DWORK=folder -P unicode_name_test.cmake
# RUNNER runs the program ("|" between its words; empty for none), DRIVE is put before the
# program's view of a path (wine's "Z:").
string(REPLACE "|" ";" runner "${RUNNER}")
set(dir ${WORK}/unicode-name)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
set(name "Přístroj-Прибор-😀")
file(WRITE ${dir}/${name}.hex "firmware of a name outside any code page")

function(run expect_out)
  execute_process(COMMAND ${runner} ${CLI} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expect_out}")
    message(FATAL_ERROR "${ARGN}: exit ${rc}\nout: ${out}\nerr: ${err}\nexpected: ${expect_out}")
  endif()
endfunction()

run("${name}_FW1000\\.bin" make-package "${DRIVE}${dir}/${name}.hex" --version 1.0.00)
if(NOT EXISTS "${dir}/${name}_FW1000.bin")
  file(GLOB made RELATIVE ${dir} ${dir}/*)
  message(FATAL_ERROR "no package of the name; the folder holds: ${made}")
endif()
run("version: 1\\.0\\.00" fw-info "${DRIVE}${dir}/${name}_FW1000.bin")
run("" verify-package "${DRIVE}${dir}/${name}_FW1000.bin" "${DRIVE}${dir}/${name}.hex")
