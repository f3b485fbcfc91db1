# Python's tkinter as a client of the package. Debian's own python3 is used
# by path: its tkinter comes from python3-tk, and a python3 found earlier on
# PATH (pyenv and the like) may have been built without it. The test prints
# a line starting with SKIPPED and exits 0 when tkinter is missing, which
# ctest reports as skipped.
find_program(PHOMAT_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(PHOMAT_SYSTEM_PYTHON3)
  add_test(NAME tkinter_client
    COMMAND ${PHOMAT_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/tkinter_client.py ${CMAKE_BINARY_DIR})
else()
  add_test(NAME tkinter_client
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: /usr/bin/python3 is missing")
endif()
set_tests_properties(tkinter_client PROPERTIES
  SKIP_REGULAR_EXPRESSION "SKIPPED:"
  TIMEOUT 120)
# In a sanitizer build the library needs the sanitizer runtime loaded first;
# Python's own allocations are not this package's leaks.
if(PHOMAT_SANITIZE AND PHOMAT_SYSTEM_PYTHON3)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE _phomat_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_property(TEST tkinter_client APPEND PROPERTY
    ENVIRONMENT "LD_PRELOAD=${_phomat_asan_runtime}" "ASAN_OPTIONS=detect_leaks=0")
endif()
