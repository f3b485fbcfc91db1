# Read by cpack for each generator, before it installs anything.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(IS_ABSOLUTE "${CPACK_PHOMAT_PACKAGE_DIR}" OR CPACK_PHOMAT_PACKAGE_DIR MATCHES "^local/")
    message(FATAL_ERROR "The Tcl package directory ${CPACK_PHOMAT_PACKAGE_DIR} lies outside /usr: "
      "configure with -DPHOMAT_INSTALL_TCLDIR=lib/tcltk (relative to the prefix) to make a Debian package")
  endif()
endif()
