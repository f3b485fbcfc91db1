# Runs every .test file of this directory; exits 1 when any test fails.
package require tcltest 2.2
namespace import ::tcltest::*
configure -testdir [file dirname [file normalize [info script]]] {*}$argv
configure -singleproc 1
# With Tk loaded, tcltest's final cleanupTests exits with status 0 unless the
# interactive constraint holds, so runAllTests would never return a failure.
testConstraint interactive 1
if {[runAllTests]} {exit 1}
exit 0
