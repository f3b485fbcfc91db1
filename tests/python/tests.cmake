# Python's tkinter as a client of the package. Debian's own python3 is used
# by path: its tkinter comes from python3-tk, and a python3 found earlier on
# PATH (pyenv and the like) may have been built without it. The tests print
# a line starting with SKIPPED and exit 0 when tkinter (or pytest) is
# missing, which ctest reports as skipped.
include(${PROJECT_SOURCE_DIR}/cmake/python.cmake)  # PHOMAT_PYTHON3, the staged package

set(_phomat_py_tests ${CMAKE_CURRENT_LIST_DIR})
if(PHOMAT_PYTHON3)
  add_test(NAME tkinter_client
    COMMAND ${PHOMAT_PYTHON3} ${_phomat_py_tests}/tkinter_client.py ${CMAKE_BINARY_DIR})
  # The Python package as staged in the build directory; pytest writes no
  # cache or bytecode into the source tree.
  set(_phomat_pytest ${PHOMAT_PYTHON3} ${_phomat_py_tests}/run_pytest.py -p no:cacheprovider -rs
    --rootdir ${_phomat_py_tests})
  add_test(NAME python_package
    COMMAND ${_phomat_pytest} ${_phomat_py_tests} --ignore=${_phomat_py_tests}/test_install.py)
  add_test(NAME python_cmake_install
    COMMAND ${_phomat_pytest} ${_phomat_py_tests}/test_install.py -k cmake_install)
  set(_phomat_python_tests tkinter_client python_package python_cmake_install)
  # pip builds a Release copy of its own: a packaging test, not repeated in
  # the sanitizer build.
  if(NOT PHOMAT_SANITIZE)
    add_test(NAME python_pip_install
      COMMAND ${_phomat_pytest} ${_phomat_py_tests}/test_install.py -k pip_install)
    # pytest -rs reports a skip as "SKIPPED [1] file: reason".
    set_tests_properties(python_pip_install PROPERTIES TIMEOUT 1200 SKIP_REGULAR_EXPRESSION "SKIPPED \\[")
    list(APPEND _phomat_python_tests python_pip_install)
  endif()
  set_tests_properties(tkinter_client python_package python_cmake_install PROPERTIES TIMEOUT 300)
  set_property(TEST ${_phomat_python_tests} APPEND PROPERTY ENVIRONMENT
    "PYTHONPATH=${PHOMAT_PYTHON_STAGE_DIR}" "PYTHONDONTWRITEBYTECODE=1" "PHOMAT_BUILD_DIR=${CMAKE_BINARY_DIR}")
else()
  add_test(NAME tkinter_client
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: /usr/bin/python3 is missing")
  set(_phomat_python_tests tkinter_client)
endif()
set_property(TEST ${_phomat_python_tests} APPEND PROPERTY SKIP_REGULAR_EXPRESSION "SKIPPED:")
# In a sanitizer build the library needs the sanitizer runtime loaded first;
# Python's own allocations are not this package's leaks.
if(PHOMAT_SANITIZE AND PHOMAT_PYTHON3)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE _phomat_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_property(TEST tkinter_client python_package python_cmake_install APPEND PROPERTY
    ENVIRONMENT "LD_PRELOAD=${_phomat_asan_runtime}" "ASAN_OPTIONS=detect_leaks=0")
endif()
