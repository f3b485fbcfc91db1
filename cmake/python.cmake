# The Python package phomat: python/phomat/ with its native library
# libphomat_python.so beside the sources and the built Tcl package in its
# tcl/ directory. The build stages it as PROJECT_BINARY_DIR/python/phomat,
# the tree that tests import and that cmake --install copies; setup.py copies
# the same tree into its wheel.
include_guard(GLOBAL)

# The native half of the package (src/python/): numpy samples into photos
# and photos into arrays through the resampling core, loaded with ctypes. No
# Tcl package and no Tcl command: it exports its C entry points only. It
# links the system's libtcl8.6 and libtk8.6, the ones tkinter links, so the
# process keeps one copy of each. photo_exchange.cpp is the commands' own
# photo exchange, compiled in again so that both put pixels the same way.
set(_phomat_tcl_private ${TCL_INCLUDE_PATH}/tcl-private/generic ${TCL_INCLUDE_PATH}/tcl-private/unix)
if(NOT EXISTS ${TCL_INCLUDE_PATH}/tcl-private/generic/tclInt.h)
  message(FATAL_ERROR "Tcl's private headers are missing from ${TCL_INCLUDE_PATH}/tcl-private "
    "(Debian: apt-get install tcl8.6-dev)")
endif()
add_library(phomat_native SHARED
  src/python/interp_thread.cpp
  src/python/outside_picture.cpp
  src/python/photo_target.cpp
  src/python/python_api.cpp
  src/python/region_render.cpp
  src/python/resample_i16.cpp
  src/python/sample_conversion.cpp
  src/python/show_samples.cpp
  src/python/window_rows_avx2.cpp
  src/tcl/photo_exchange.cpp
)
target_include_directories(phomat_native PRIVATE ${TCL_INCLUDE_PATH} ${TK_INCLUDE_PATH})
# Only the thread check reads an interpreter's private record.
set_source_files_properties(src/python/interp_thread.cpp PROPERTIES INCLUDE_DIRECTORIES "${_phomat_tcl_private}")
target_link_libraries(phomat_native PRIVATE phomat_core ${TK_LIBRARY} ${TCL_LIBRARY})
set_target_properties(phomat_native PROPERTIES
  OUTPUT_NAME phomat_python
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/native
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_options(phomat_native PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
phomat_target_flags(phomat_native)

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
  _drawing.py
  _geometry.py
  _interp.py
  _native.py
  _picture.py
  _view.py
  _window.py
  py.typed
)
list(TRANSFORM _phomat_py_sources PREPEND ${PROJECT_SOURCE_DIR}/python/phomat/)
configure_file(${PROJECT_SOURCE_DIR}/python/phomat/_version.py.in ${_phomat_py_stage}/_version.py @ONLY)
add_custom_command(OUTPUT ${_phomat_py_stage}/tcl/stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_phomat_py_stage}/tcl
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_phomat_py_sources} $<TARGET_FILE:phomat_native>
    ${_phomat_py_stage}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:phomat> ${PROJECT_BINARY_DIR}/pkgIndex.tcl
    ${_phomat_py_stage}/tcl
  COMMAND ${CMAKE_COMMAND} -E touch ${_phomat_py_stage}/tcl/stamp
  DEPENDS ${_phomat_py_sources} phomat phomat_native ${PROJECT_BINARY_DIR}/pkgIndex.tcl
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
  PATTERN libphomat.so EXCLUDE
  PATTERN libphomat_python.so EXCLUDE)
# The libraries as targets, so that they are installed (and stripped by
# cpack) as shared libraries, the Tcl one exactly like its copy on Tcl's path.
install(TARGETS phomat LIBRARY DESTINATION ${PHOMAT_INSTALL_PYTHONDIR}/phomat/tcl)
install(TARGETS phomat_native LIBRARY DESTINATION ${PHOMAT_INSTALL_PYTHONDIR}/phomat)
