# The viewer and the manual page, installed with the package. The viewer
# finds the package under PREFIX/lib/tcltk or PREFIX/lib/tcltk/<multiarch>
# (the package directories relative to the prefix for /usr/local and for
# /usr) or anywhere on Tcl's own package path.
include(GNUInstallDirs)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/viewer/phomat-view DESTINATION ${CMAKE_INSTALL_BINDIR})

# The page in doc/ carries no version; the installed one gets it in the third
# field of its .TH line, where Tcl's own pages keep theirs.
set(_page_source ${PROJECT_SOURCE_DIR}/doc/phomat.n)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_page_source})
file(READ ${_page_source} _page)
set(_th_pattern "\n\\.TH phomat n \"\" ")
string(REGEX MATCH "${_th_pattern}" _th_found "${_page}")
if(NOT _th_found)
  message(FATAL_ERROR "${_page_source}: no line '.TH phomat n \"\" ...' to put the version ${PROJECT_VERSION} in")
endif()
string(REGEX REPLACE "${_th_pattern}" "\n.TH phomat n ${PROJECT_VERSION} " _page "${_page}")
set(PHOMAT_MAN_PAGE ${CMAKE_BINARY_DIR}/phomat.n)
file(WRITE ${PHOMAT_MAN_PAGE}.tmp "${_page}")
# Rewritten only when it changed, so that a reconfigure rebuilds nothing.
file(COPY_FILE ${PHOMAT_MAN_PAGE}.tmp ${PHOMAT_MAN_PAGE} ONLY_IF_DIFFERENT)
file(REMOVE ${PHOMAT_MAN_PAGE}.tmp)
install(FILES ${PHOMAT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
install(FILES ${PROJECT_SOURCE_DIR}/doc/phomat-view.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The viewer's modules; it looks for them in ../share/phomat-view beside
# bin/phomat-view (and in lib/ beside the script in the source tree). Keep in
# step with the modules that viewer/phomat-view reads.
set(PHOMAT_VIEWER_MODULES
  actions.tcl
  app.tcl
  checks.tcl
  constants.tcl
  decodes.tcl
  dialogs.tcl
  dicom.tcl
  geometry.tcl
  interaction.tcl
  measure.tcl
  opening.tcl
  options.tcl
  picture.tcl
  render.tcl
  scratch.tcl
  series.tcl
  stats.tcl
  tags.tcl
  ui.tcl
  view.tcl
)
list(TRANSFORM PHOMAT_VIEWER_MODULES PREPEND ${PROJECT_SOURCE_DIR}/viewer/lib/)
install(FILES ${PHOMAT_VIEWER_MODULES} DESTINATION ${CMAKE_INSTALL_DATADIR}/phomat-view)
# The parts of dicom.tcl, which reads every .tcl file of dicom/ beside itself.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/viewer/lib/dicom/ DESTINATION ${CMAKE_INSTALL_DATADIR}/phomat-view/dicom
  FILES_MATCHING PATTERN "*.tcl")
