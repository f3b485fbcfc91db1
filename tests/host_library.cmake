# Brings the library of the host build DIR up to date, for results.test of a
# cross build: cmake -DDIR=... -P host_library.cmake
if(NOT EXISTS ${DIR}/CMakeCache.txt)
  message(FATAL_ERROR "no host build in ${DIR} to compare with: configure one first (cmake --preset release)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${DIR} --target phomat RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the library of ${DIR} failed")
endif()
