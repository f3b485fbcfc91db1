# Shared setup of the Tcl suites: Tk, the fresh build of phomat, and helpers.
package require tcltest 2.2
namespace import -force ::tcltest::*
package require Tk
wm withdraw .

# The build directory comes first on auto_path through TCLLIBPATH; the library
# path itself is given for tests that load it by hand.
if {![info exists ::env(PHOMAT_LIBRARY)]} {
    error "PHOMAT_LIBRARY is not set: run the suite through ctest"
}
set ::phomatLibrary $::env(PHOMAT_LIBRARY)
package require phomat

# Scratch files of a test live in tcltest's temporary directory.
proc scratchFile {name} {
    file join [temporaryDirectory] $name
}

# Writes bytes to a scratch file and returns its path.
proc writeBytes {name bytes} {
    set path [scratchFile $name]
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
    return $path
}

# A checksum of a photo's pixels and transparency, to show that a failing call
# left it as it was.
proc photoDigest {photo} {
    list [image width $photo] [image height $photo] [$photo data -format png]
}
