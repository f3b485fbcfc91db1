# The viewer and the manual page, installed with the package. The viewer
# finds the package under PREFIX/lib/tcltk (the default package directory
# relative to the prefix) or anywhere on Tcl's own package path.
include(GNUInstallDirs)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/viewer/phomat-view DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/phomat.n DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
# The viewer's modules; it looks for them in ../share/phomat-view beside
# bin/phomat-view (and in lib/ beside the script in the source tree).
file(GLOB PHOMAT_VIEWER_MODULES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/viewer/lib/*.tcl)
install(FILES ${PHOMAT_VIEWER_MODULES} DESTINATION ${CMAKE_INSTALL_DATADIR}/phomat-view)
