# CPack pre-build script of the Debian package: turns the install tree that
# cpack staged (the same as cmake --install gives) into Debian's layout.
#  - The Python package goes to /usr/lib/python3/dist-packages, which every
#    python3 version reads (an install under /usr/local names its version).
#    Its copy of the Tcl package becomes a link to the one on Tcl's path:
#    the two directories hold the same files.
#  - The manual page of section n goes to man3 as phomat.3tcl, where Debian
#    keeps the pages of Tcl commands, with that section in its .TH line.
#  - Pages and the changelog are gzipped with no name or time stamp in the
#    header (gzip -9n, as Debian's dh_compress does).
#  - /usr/share/doc/phomat gets the copyright file (from LICENSE) and the
#    changelog.
set(_root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(_debian "${CPACK_PHOMAT_SOURCE_DIR}/cmake/debian")
find_program(_gzip gzip REQUIRED)
function(phomat_gzip path)
  execute_process(COMMAND ${_gzip} -9nf ${path} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

file(GLOB _versioned_python_dirs LIST_DIRECTORIES true "${_root}/lib/python3.*")
foreach(_dir IN LISTS _versioned_python_dirs)
  if(IS_DIRECTORY "${_dir}/dist-packages")
    file(MAKE_DIRECTORY "${_root}/lib/python3/dist-packages")
    file(GLOB _entries "${_dir}/dist-packages/*")
    foreach(_entry IN LISTS _entries)
      get_filename_component(_name "${_entry}" NAME)
      file(RENAME "${_entry}" "${_root}/lib/python3/dist-packages/${_name}")
    endforeach()
    file(REMOVE_RECURSE "${_dir}")
  endif()
endforeach()

set(_python_tcl "${_root}/lib/python3/dist-packages/phomat/tcl")
set(_tcl_package "${_root}/${CPACK_PHOMAT_PACKAGE_DIR}")
if(IS_DIRECTORY "${_python_tcl}" AND IS_DIRECTORY "${_tcl_package}")
  file(GLOB _ours RELATIVE "${_python_tcl}" "${_python_tcl}/*")
  file(GLOB _theirs RELATIVE "${_tcl_package}" "${_tcl_package}/*")
  foreach(_name IN LISTS _ours)
    list(FIND _theirs "${_name}" _at)
    if(_at LESS 0)
      message(FATAL_ERROR "the Python package's tcl/${_name} is not in ${CPACK_PHOMAT_PACKAGE_DIR}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${_python_tcl}/${_name}" "${_tcl_package}/${_name}"
      RESULT_VARIABLE _differ)
    if(_differ)
      message(FATAL_ERROR "the Python package's tcl/${_name} differs from the one in ${CPACK_PHOMAT_PACKAGE_DIR}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${_python_tcl}")
  file(RELATIVE_PATH _link "${_root}/lib/python3/dist-packages/phomat" "${_tcl_package}")
  file(CREATE_LINK "${_link}" "${_python_tcl}" SYMBOLIC)
endif()

file(GLOB _pages "${_root}/share/man/mann/*.n")
foreach(_page IN LISTS _pages)
  get_filename_component(_name "${_page}" NAME_WE)
  file(READ "${_page}" _text)
  string(REGEX REPLACE "(^|\n)\\.TH ([^ ]+) n " "\\1.TH \\2 3tcl " _text "${_text}")
  file(WRITE "${_root}/share/man/man3/${_name}.3tcl" "${_text}")
  file(REMOVE "${_page}")
endforeach()
file(GLOB _left "${_root}/share/man/mann/*")
if(NOT _left)
  file(REMOVE_RECURSE "${_root}/share/man/mann")
endif()
file(GLOB_RECURSE _pages "${_root}/share/man/*")
foreach(_page IN LISTS _pages)
  if(NOT _page MATCHES "\\.gz$")
    phomat_gzip("${_page}")
  endif()
endforeach()

# The copyright file in Debian's machine-readable format: LICENSE's
# copyright line, and its terms indented by one space, " ." for an empty line.
set(_doc "${_root}/share/doc/${CPACK_PACKAGE_NAME}")
file(STRINGS "${CPACK_PHOMAT_SOURCE_DIR}/LICENSE" _license)
set(_holder "")
set(_terms "")
set(_in_terms FALSE)
foreach(_line IN LISTS _license)
  if(_line MATCHES "^Copyright \\(c\\) (.*)$")
    string(REPLACE "," "" _holder "${CMAKE_MATCH_1}")
    set(_in_terms TRUE)
  elseif(_in_terms AND (_terms OR NOT _line STREQUAL ""))
    if(_line STREQUAL "")
      string(APPEND _terms " .\n")
    else()
      string(APPEND _terms " ${_line}\n")
    endif()
  endif()
endforeach()
if(NOT _holder OR NOT _terms)
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) ...' followed by the terms")
endif()
file(WRITE "${_doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${_holder}\n"
  "License: BSD-3-clause\n"
  "\n"
  "License: BSD-3-clause\n"
  "${_terms}")

# SOURCE_DATE_EPOCH, when set, makes the date reproducible.
string(TIMESTAMP PHOMAT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${_debian}/changelog.Debian.in" "${_doc}/changelog.Debian" @ONLY)
phomat_gzip("${_doc}/changelog.Debian")
