# A Debian package from the install rules: cpack -G DEB in the build directory.
# Installed under /usr, the package directory lib/tcltk/phomatX.Y becomes
# /usr/lib/tcltk/phomatX.Y, which is on Debian's Tcl auto_path (configured
# with the prefix /usr, /usr/lib/tcltk/<multiarch>/phomatX.Y), and the viewer
# /usr/bin/phomat-view; debian_staging.cmake moves the Python package and
# the manual page to Debian's places and adds the copyright file.
set(CPACK_PACKAGE_NAME phomat)
set(CPACK_PACKAGE_VENDOR "phomat developers")
set(CPACK_PACKAGE_CONTACT "phomat developers <phomat-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tcl/Tk package: raw pictures in Tk photos and photo resampling")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two Tcl commands on Tk photo images: ::phomat::raw2image shows a headerless"
  "raw file (signed 16-bit gray through a window level and width, or 8-bit RGB)"
  "scaled to fit, and ::phomat::transform resamples one photo into another with"
  "scale, rotation, pan, mirror and five interpolation methods. With the"
  "phomat-view viewer and the phomat(n) manual page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps adds the libraries (libtcl8.6, libtk8.6, libc6, libstdc++6);
# the shells are for the viewer and for scripts that load the package. The
# Python package is an extra for tkinter programs (python3-tk) and numpy
# arrays; gdcmconv (libgdcm-tools) turns compressed DICOM, which the viewer
# does not decode, into files it reads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tcl8.6, tk8.6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-tk, python3-numpy")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libgdcm-tools")
# py3compile on install and py3clean on removal, as Debian's Python packages.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's layout, applied to the staging tree only, so that cmake --install
# still gives the plain tree.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
set(CPACK_PHOMAT_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# A package directory outside the prefix (absolute, or under /usr/local) has
# no place in a .deb; cpack refuses it.
set(CPACK_PHOMAT_PACKAGE_DIR ${PHOMAT_PACKAGE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)

include(CPack)
