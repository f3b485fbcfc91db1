# Shared by the DICOM reader's suites (dicom*.test): the module, the test
# tools that write fixtures, and helpers. A suite takes a snapshot of the
# procs and globals as dicomTestBefore before sourcing this, and calls
# dicomCleanup at its end: all.tcl runs every file in one interpreter.

set top [file dirname [file dirname [file dirname [file normalize [info script]]]]]
source [file join $top viewer lib dicom.tcl]

# Fixtures are written by pydicom under Debian's python (python3 on PATH may
# be another one without Debian's modules); pydicom also ships a few real
# files, used where they show something the written ones cannot.
set python /usr/bin/python3
set maker [file join $top tools make_dicom.py]
testConstraint pydicom [expr {[file executable $python] &&
    ![catch {exec $python -c "import pydicom, numpy"}]}]
set real {}
if {[testConstraint pydicom]} {
    set real [file join [exec $python -c \
        "import os, pydicom.data; print(os.path.dirname(pydicom.data.__file__))"] test_files]
}
testConstraint realFiles [file exists [file join $real CT_small.dcm]]

set fx [scratchFile dicom-fixtures]
file delete -force $fx
file mkdir $fx

# Writes the fixtures named in cases (lines "NAME key=value ...", see
# tools/make_dicom.py) into dir.
proc makeDicom {dir cases} {
    exec $::python $::maker write $dir << $cases
}

proc dcm {name} {
    file join $::fx $name
}

proc realDcm {name} {
    file join $::real $name
}

# The chosen keys of a dict, in the order asked.
proc pick {d keys} {
    set picked {}
    foreach key $keys {
        lappend picked $key [dict get $d $key]
    }
    return $picked
}

# What a call raised: {code message} for DICOM errors, the whole error
# otherwise so that an unexpected kind of failure shows.
proc failure {script} {
    if {![catch {uplevel 1 $script} message options]} {
        return [list ok $message]
    }
    set code [dict get $options -errorcode]
    if {[lindex $code 0] ne "DICOM"} {
        return [list unexpected $code $message]
    }
    list [lindex $code 1] $message
}

# The samples a raw file holds: i16 as numbers, rgb as bytes.
proc rawSamples {path pformat} {
    set f [open $path rb]
    set data [read $f]
    close $f
    binary scan $data [expr {$pformat eq "i16" ? "s*" : "cu*"}] samples
    return $samples
}

# The modality values that an extracted file stands for: a * s + b.
proc modality {path result} {
    lassign [list [dict get $result a] [dict get $result b]] a b
    lmap s [rawSamples $path [dict get $result pformat]] {
        set m [expr {$a * $s + $b}]
        expr {$m == round($m) ? int(round($m)) : $m}
    }
}


# Removes the fixtures and every proc and global made since the snapshot.
proc dicomCleanup {} {
    file delete -force $::fx
    lassign $::dicomTestBefore procs vars
    foreach name [info procs ::*] {
        if {[string trimleft $name :] ni $procs} {rename $name {}}
    }
    foreach name [info vars ::*] {
        if {[string trimleft $name :] ni $vars} {unset $name}
    }
}
