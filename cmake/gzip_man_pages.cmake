# CPack pre-build script: gzips the manual pages of the staging tree, with no
# name or time stamp in the header (gzip -9n, as Debian's dh_compress does).
file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_DIRECTORY}/*.n")
list(FILTER _pages INCLUDE REGEX "/share/man/man[^/]*/[^/]*$")
find_program(_gzip gzip REQUIRED)
foreach(_page IN LISTS _pages)
  execute_process(COMMAND ${_gzip} -9nf ${_page} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip ${_page} failed")
  endif()
endforeach()
