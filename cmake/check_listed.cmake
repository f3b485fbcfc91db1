# Test helper: fails when a file of DIR matching GLOB is missing from LISTED,
# a ;-list of names relative to DIR, so that a new test file cannot be left
# out of an explicit list unnoticed.
#   cmake -DDIR=... -DGLOB=*.test -DLISTED=a.test;b.test -P check_listed.cmake
file(GLOB _found RELATIVE ${DIR} ${DIR}/${GLOB})
list(REMOVE_ITEM _found ${LISTED})
if(_found)
  list(JOIN _found " " _found)
  message(FATAL_ERROR "${DIR}: not listed in tests/CMakeLists.txt, so never run: ${_found}")
endif()
message("every ${GLOB} file of ${DIR} is listed")
