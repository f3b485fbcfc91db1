# The Python package phomat: python/phomat/ with the built Tcl package in its
# tcl/ directory. The build stages it as PROJECT_BINARY_DIR/python/phomat,
# the tree that tests import and that cmake --install copies; setup.py copies
# the same tree into its wheel.
include_guard(GLOBAL)

# Debian's own interpreter: its tkinter is linked with the system's Tcl/Tk,
# which a python3 found earlier on PATH (pyenv and the like) may lack.
find_program(PHOMAT_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)

set(PHOMAT_PYTHON_STAGE_DIR ${PROJECT_BINARY_DIR}/python)
set(_phomat_py_stage ${PHOMAT_PYTHON_STAGE_DIR}/phomat)
set(_phomat_py_sources
  __init__.py
  _array.py
  _checks.py
  _commands.py
  _interp.py
  py.typed
)
list(TRANSFORM _phomat_py_sources PREPEND ${PROJECT_SOURCE_DIR}/python/phomat/)
configure_file(${PROJECT_SOURCE_DIR}/python/phomat/_version.py.in ${_phomat_py_stage}/_version.py @ONLY)
add_custom_command(OUTPUT ${_phomat_py_stage}/tcl/stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_phomat_py_stage}/tcl
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_phomat_py_sources} ${_phomat_py_stage}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:phomat> ${PROJECT_BINARY_DIR}/pkgIndex.tcl
    ${_phomat_py_stage}/tcl
  COMMAND ${CMAKE_COMMAND} -E touch ${_phomat_py_stage}/tcl/stamp
  DEPENDS ${_phomat_py_sources} phomat ${PROJECT_BINARY_DIR}/pkgIndex.tcl
  COMMENT "Staging the Python package in ${PHOMAT_PYTHON_STAGE_DIR}"
  VERBATIM)
add_custom_target(phomat_python ALL DEPENDS ${_phomat_py_stage}/tcl/stamp)

# Install into the site directory of PHOMAT_PYTHON3 (purelib from sysconfig,
# /usr/local/lib/python3.X/dist-packages on Debian), kept relative to the
# prefix when it lies under it so that --prefix moves it along with the rest.
if(NOT DEFINED PHOMAT_INSTALL_PYTHONDIR)
  set(_phomat_pydir "")
  if(PHOMAT_PYTHON3)
    execute_process(COMMAND ${PHOMAT_PYTHON3} -c "import sysconfig; print(sysconfig.get_path('purelib'))"
      OUTPUT_VARIABLE _phomat_pydir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT _phomat_pydir OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    # Debian's interpreter maps /usr to /usr/local in its site directory;
    # what the system prefix holds belongs in the directory of every python3.
    set(_phomat_pydir "${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages")
  endif()
  string(FIND "${_phomat_pydir}/" "${CMAKE_INSTALL_PREFIX}/" _at)
  if(_at EQUAL 0)
    file(RELATIVE_PATH _phomat_pydir "${CMAKE_INSTALL_PREFIX}" "${_phomat_pydir}")
  endif()
  set(PHOMAT_INSTALL_PYTHONDIR "${_phomat_pydir}" CACHE STRING
    "Directory that receives the Python package phomat (relative to the prefix or absolute)")
endif()
install(DIRECTORY ${_phomat_py_stage} DESTINATION ${PHOMAT_INSTALL_PYTHONDIR}
  PATTERN stamp EXCLUDE
  PATTERN __pycache__ EXCLUDE
  PATTERN libphomat.so EXCLUDE)
# The library as a target, so that it is installed (and stripped by cpack)
# exactly like the copy on Tcl's path.
install(TARGETS phomat LIBRARY DESTINATION ${PHOMAT_INSTALL_PYTHONDIR}/phomat/tcl)
