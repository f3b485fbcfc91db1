# The viewer and the manual page, installed with the package. The viewer
# finds the package under PREFIX/lib/tcltk (the default package directory
# relative to the prefix) or anywhere on Tcl's own package path.
include(GNUInstallDirs)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/viewer/phomat-view DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/phomat.n DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
