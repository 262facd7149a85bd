# Compresses a file as Debian wants it, at configure time so that a build of
# the program alone can still be installed: best compression and no name or
# time stamp in the header, so the same input always gives the same bytes.
function(budget_gzip input output)
  execute_process(COMMAND gzip -9 -n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
endfunction()
