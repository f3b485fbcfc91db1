# The tests of a cross build (the arm64 preset), run on the host under the
# toolchain's emulator, which ctest puts before every test program of the
# build by itself (the unit tests). The Tcl suites run with the target's own
# tclsh8.6, and results.test compares what the commands give there with the
# host's build. Tests of the host's tools rather than the target's code
# (installing, packaging, Python, a second configure) are disabled.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "a cross build needs CMAKE_CROSSCOMPILING_EMULATOR to run its tests (cmake/toolchain-aarch64.cmake)")
endif()

# Debian's tcl8.6 of the target architecture cannot be installed beside the
# host's, whose /usr/bin/tclsh8.6 it would replace: its tclsh8.6 is taken
# out of the package into the build tree. The libraries it loads
# (libtcl8.6, libtk8.6 of the target) are multiarch and installed.
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
  OUTPUT_VARIABLE _deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(_shells ${CMAKE_BINARY_DIR}/target-shells)
set(_target_tclsh ${_shells}/usr/bin/tclsh8.6)
if(NOT EXISTS ${_target_tclsh})
  file(REMOVE_RECURSE ${_shells})
  file(MAKE_DIRECTORY ${_shells}/debs)
  execute_process(COMMAND apt-get download tcl8.6:${_deb_arch}
    WORKING_DIRECTORY ${_shells}/debs RESULT_VARIABLE _failed OUTPUT_QUIET ERROR_VARIABLE _why)
  file(GLOB _debs ${_shells}/debs/tcl8.6_*.deb)
  if(_failed OR NOT _debs)
    message(FATAL_ERROR "apt-get download tcl8.6:${_deb_arch} failed: ${_why}"
      "The arm64 packages need the architecture and its package lists: scripts/ensure-deps.sh arm64 (as root)")
  endif()
  execute_process(COMMAND dpkg-deb -x ${_debs} ${_shells} RESULT_VARIABLE _failed)
  if(_failed OR NOT EXISTS ${_target_tclsh})
    message(FATAL_ERROR "dpkg-deb -x ${_debs} gave no usr/bin/tclsh8.6")
  endif()
endif()

# tclsh8.6 first on the PATH of the Tcl suites: the target's under the
# emulator, told (qemu's -0) that it was started as this script, so that a
# suite that starts [info nameofexecutable] again gets the emulator too.
# By its full path: a suite may run a child with a PATH of its own.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _emulator_program)
find_program(PHOMAT_EMULATOR ${_emulator_program} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
list(POP_FRONT _emulator)
list(JOIN _emulator " " _emulator)
set(_emulator "${PHOMAT_EMULATOR} ${_emulator}")
set(_wrapper_dir ${CMAKE_BINARY_DIR}/target-bin)
file(WRITE ${CMAKE_BINARY_DIR}/target-gen/tclsh8.6
  "#!/bin/sh\n"
  "exec ${_emulator} -0 \"\$0\" ${_target_tclsh} \"\$@\"\n")
file(COPY ${CMAKE_BINARY_DIR}/target-gen/tclsh8.6 DESTINATION ${_wrapper_dir}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The suites of the commands run on the target; the viewer's and the DICOM
# reader's are Tcl scripts over those commands, whose results on the target
# results.test compares bit for bit with the host's, and stay the host's
# (under the emulator they would take most of the stage's time).
set(_target_tcl_tests tcl_init tcl_raw2image tcl_transform tcl_photo tcl_random tcl_doc_examples tcl_results)
set_property(TEST ${_target_tcl_tests} APPEND PROPERTY
  ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${_wrapper_dir}")

# results.test: the host's digests come from the library of a host build of
# the same sources (the release preset's by default), brought up to date
# first, and from the host's tclsh8.6.
set(PHOMAT_HOST_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
  "Host build whose library results.test compares the cross build's with")
find_program(PHOMAT_HOST_TCLSH tclsh8.6 NO_CMAKE_FIND_ROOT_PATH)
add_test(NAME host_library
  COMMAND ${CMAKE_COMMAND} -DDIR=${PHOMAT_HOST_BUILD_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/host_library.cmake)
set_tests_properties(host_library PROPERTIES FIXTURES_SETUP host_library TIMEOUT 1200)
set_tests_properties(tcl_results PROPERTIES FIXTURES_REQUIRED host_library)
set_property(TEST tcl_results APPEND PROPERTY ENVIRONMENT
  "PHOMAT_HOST_BUILD_DIR=${PHOMAT_HOST_BUILD_DIR}" "PHOMAT_HOST_TCLSH=${PHOMAT_HOST_TCLSH}")

# Everything else registered in this directory is the host's business.
set(_target_tests ${_target_tcl_tests} host_library exported_symbols fused_multiply_add
  tcl_test_files_listed unit_test_files_listed)
get_property(_registered DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS _registered)
  if(NOT test IN_LIST _target_tests)
    set_tests_properties(${test} PROPERTIES DISABLED TRUE)
  endif()
endforeach()
