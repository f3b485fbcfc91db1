# Times opening a 512 x 512 DICOM slice the way the viewer does it
# (dicom::read, dicom::extract into a raw file, raw2image into a 512 x 512
# photo) against raw2image of a plain raw file of the same size, in one
# process, the cases taken in turn in each round so that they share the
# machine's noise. Run under an X display (Xvfb) with Tk's tclsh:
#
#     scripts/with-display.sh bench/viewer_dicom.tcl ?-build DIR? ?-repeat N? ?-slices M?
#         ?-headers H? ?-baseline FILE? ?-compressed C?
#
# DIR holds libphomat.so and pkgIndex.tcl (default build-perf beside this
# script's directory). The fixtures are written by tools/make_dicom.py under
# Debian's /usr/bin/python3 with python3-pydicom. Output lines, medians of N
# rounds in milliseconds:
#
#     open <case> <read> <extract> <raw2image> <total> <total / plain raw2image>
#     floor raw2image <ms>      raw2image of the plain raw file
#     floor tkcopy <ms>         $photo copy $photo on the 512 x 512 photo (Tk's put)
#     series <M> slices <ms> <ms per slice>   dicom::series on a folder of M slices
#     headers <H> slices <what> <ms> <ratio>  the headers of a folder of H slices of
#                               512 x 512 (default 200), medians of 5 rounds: the
#                               viewer's dicom::series of today, dicom::scan (the
#                               folder index), and with -baseline the dicom::series
#                               of another dicom.tcl (for example one from git
#                               show), each in an interpreter of its own, taken in
#                               turn in each round; ratio to dicom::series
#     viewer <what> <ms> <ratio>  phomat-view opening the folder of H slices
#                               (the headers case) from a cold viewer, medians
#                               of 5 rounds taken in turn: "series" from main
#                               to the first drawing in the window (the scan,
#                               the first slice extracted, raw2image; each
#                               round a new interpreter with its own main
#                               window and the modules read anew), "slice"
#                               the same for one file of it opened -single,
#                               "png series" the whole --png process on the
#                               folder; ratio to "slice"
#     viewer compressed <C> <what> <ms>  the same series of its first C
#                               slices (-compressed C, default 20) stored as
#                               JPEG 2000: "first" to the first drawing (one
#                               gdcmconv, beside the event loop), "all" until
#                               every file is decoded
#     skip <reason>

package require Tk
wm withdraw .

set here [file dirname [file normalize [info script]]]
set top [file dirname $here]
set build [file join $top build-perf]
set repeat 21
set slices 64
set headers 200
set baseline {}
set compressed 20
foreach {option value} $argv {
    switch -- $option {
        -compressed { set compressed $value }
        -build { set build [file normalize $value] }
        -repeat { set repeat $value }
        -slices { set slices $value }
        -headers { set headers $value }
        -baseline { set baseline [file normalize $value] }
        default { error "unknown option $option: use -build DIR, -repeat N, -slices M, -headers H, -baseline FILE, -compressed C" }
    }
}
set auto_path [linsert $auto_path 0 $build]
package require phomat
source [file join $top viewer lib dicom.tcl]

set python /usr/bin/python3
if {[catch {exec $python -c "import pydicom"}]} {
    puts "skip python3-pydicom is not installed for $python"
    exit 0
}

source [file join [file dirname [file normalize [info script]]] private_directory.tcl]
set tmp [privateDirectory phomat-dicom-bench]

# The cases, one per path through extract: copied as they are (signed16,
# rgb), checked and copied (unsigned15, unsigned12), mapped sample by sample
# (the others). Ramps are masked to the sample size, so they cover the whole
# range of it.
set cases {
    signed16   {signed=1 ramp=-1024,1 intercept=-1024 slope=1}
    unsigned15 {words=0,32767,12345,20000}
    unsigned12 {stored=12 words=0,4095,1234,2000}
    unsigned16 {ramp=0,1}
    dirty12    {stored=12 words=0xF005,0x1FFF,3,0x8123}
    mono1      {photometric=MONOCHROME1 signed=1 ramp=-32768,1}
    gray8      {bits=8 ramp=0,1}
    rgb        {samples=3 bits=8 ramp=0,1}
}
set fixtures {}
foreach {name options} $cases {
    append fixtures "$name.dcm rows=512 cols=512 $options\n"
}
for {set i 0} {$i < $slices} {incr i} {
    append fixtures "series/s$i.dcm rows=512 cols=512 signed=1 ramp=$i,1\
        position=0/0/[expr {($i * 37) % $slices}] orientation=1/0/0/0/1/0 instance=$i\n"
}
file mkdir [file join $tmp series]
exec $python [file join $top tools make_dicom.py] write $tmp << $fixtures

# A plain raw file of 512 x 512 signed samples, for the floor.
set plain [file join $tmp plain.raw]
set samples {}
for {set i 0} {$i < 512 * 512} {incr i} {
    lappend samples [expr {($i % 3000) - 1024}]
}
set f [open $plain wb]
puts -nonewline $f [binary format s* $samples]
close $f
unset samples

set photo [image create photo -width 512 -height 512]
set out [file join $tmp slice.raw]

proc ms {script} {
    set t0 [clock microseconds]
    uplevel 1 $script
    expr {([clock microseconds] - $t0) / 1000.0}
}

proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} {
        return [lindex $sorted [expr {$n / 2}]]
    }
    expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}
}

# The viewer's open: read the header, write the raw file, show it with the
# file's window (or one in the middle of the range) converted to raw units.
proc openSlice {path} {
    global photo out times
    set t(read) [ms {set info [dicom::read $path]}]
    set t(extract) [ms {set result [dicom::extract $info $out]}]
    set a [dict get $result a]
    set b [dict get $result b]
    set level [expr {round((100 - $b) / $a)}]
    set width [expr {max(1, round(400 / abs($a)))}]
    set t(raw2image) [ms {
        ::phomat::raw2image $photo -file $out -width [dict get $info columns] \
            -height [dict get $info rows] -pformat [dict get $result pformat] \
            -wl $level -ww $width
    }]
    return [array get t]
}

# One untimed round, then the timed ones, every case once per round.
set names [dict keys $cases]
foreach round [concat warmup [lrepeat $repeat timed]] {
    foreach name $names {
        set t [openSlice [file join $tmp $name.dcm]]
        if {$round eq "timed"} {
            foreach key {read extract raw2image} {
                lappend times($name,$key) [dict get $t $key]
            }
            lappend times($name,total) [expr {[dict get $t read] + [dict get $t extract] + [dict get $t raw2image]}]
        }
    }
    set tRaw [ms {::phomat::raw2image $photo -file $plain -width 512 -height 512 -pformat i16 -wl 40 -ww 400}]
    set tCopy [ms {$photo copy $photo}]
    if {$round eq "timed"} {
        lappend times(plain) $tRaw
        lappend times(copy) $tCopy
    }
}

set floor [median $times(plain)]
foreach name $names {
    set total [median $times($name,total)]
    puts [format "open %-10s %7.2f %7.2f %7.2f %7.2f %6.2f" $name \
        [median $times($name,read)] [median $times($name,extract)] \
        [median $times($name,raw2image)] $total [expr {$total / $floor}]]
}
puts [format "floor raw2image %.2f" $floor]
puts [format "floor tkcopy %.2f" [median $times(copy)]]

set seriesTimes {}
for {set i 0} {$i < 3} {incr i} {
    lappend seriesTimes [ms {set list [dicom::series [file join $tmp series]]}]
}
set seriesMs [median $seriesTimes]
puts [format "series %d slices %.1f %.2f" [llength $list] $seriesMs [expr {$seriesMs / [llength $list]}]]

# The headers of a folder of 512 x 512 slices, as the viewer opens a series.
set folder [file join $tmp headers]
file mkdir $folder
set fixtures {}
for {set i 0} {$i < $headers} {incr i} {
    append fixtures "h$i.dcm rows=512 cols=512 signed=1 ramp=$i,1 intercept=-1024 slope=1\
        center=40 width=400 spacing=0.7/0.7 position=0/0/[expr {($i * 37) % $headers}]\
        orientation=1/0/0/0/1/0 instance=$i series=1.2.3.99 description=bench number=1\n"
}
exec $python [file join $top tools make_dicom.py] write $folder << $fixtures
set readers [list current [file join $top viewer lib dicom.tcl]]
if {$baseline ne ""} {
    lappend readers baseline $baseline
}
set runs {}
foreach {name module} $readers {
    set child [interp create]
    $child eval [list source $module]
    lappend runs "$name series" [list $child eval [list dicom::series $folder]]
    if {$name eq "current"} {
        lappend runs "current scan" [list $child eval [list dicom::scan $folder]]
    }
}
foreach round {0 1 2 3 4 5} {
    foreach {what script} $runs {
        set t [ms $script]
        if {$round > 0} {
            lappend headerTimes($what) $t
        }
    }
}
set reference [median $headerTimes(current\ series)]
foreach {what script} $runs {
    set t [median $headerTimes($what)]
    puts [format "headers %d slices %-16s %7.1f %5.2f" $headers $what $t [expr {$t / $reference}]]
}

# ---------------------------------------------------------------- the viewer

# The viewer's temporary files go to the bench's folder.
set env(TMPDIR) $tmp
set viewerScript [file join $top viewer phomat-view]

# Opens path in a new viewer (a child interpreter with its own main window,
# the modules read anew) and returns the ms from main to the first drawing.
# With -all it waits until no file is left to decode.
proc coldOpen {path args} {
    global viewerScript
    set all [expr {[lindex $args 0] eq "-all"}]
    set words [lrange $args [expr {$all ? 1 : 0}] end]
    set child [interp create]
    $child eval [list set ::auto_path $::auto_path]
    $child eval {package require Tk}
    $child eval [list source $viewerScript]
    $child eval {proc tk_messageBox {args} {return ok}}
    set t0 [clock microseconds]
    $child eval [list ::view::main [list -size 512x512 {*}$words $path]]
    # Drawn: the document shown is the one opened, and no refresh waits.
    while {![$child eval {expr {[::view::doc isOpen] && [::view::renderer get shownKey] ne ""
                                && [::view::renderer get pending] eq ""}}]
            || ($all && [$child eval {::view::doc busy}] ne "")} {
        after 1 {set ::tick 1}
        vwait ::tick
    }
    set ms [expr {([clock microseconds] - $t0) / 1000.0}]
    $child eval {::view::doc destroy; ::view::removeTemps}
    interp delete $child
    return $ms
}

proc pngOpen {path} {
    global viewerScript tmp
    set t0 [clock microseconds]
    exec [info nameofexecutable] $viewerScript --png [file join $tmp open.png] -size 512x512 $path
    expr {([clock microseconds] - $t0) / 1000.0}
}

set single [file join $folder h[expr {$headers / 2}].dcm]
foreach round {0 1 2 3 4 5} {
    set vt(series) [coldOpen $folder]
    set vt(slice) [coldOpen $single -single]
    set vt(png) [pngOpen $folder]
    if {$round > 0} {
        foreach key {series slice png} {
            lappend viewerTimes($key) $vt($key)
        }
    }
}
set reference [median $viewerTimes(slice)]
foreach {what key} {series series slice slice {png series} png} {
    set t [median $viewerTimes($key)]
    puts [format "viewer %-16s %7.1f %5.2f" $what $t [expr {$t / $reference}]]
}

if {[catch {exec $python -c "import gdcm"}] || [auto_execok gdcmconv] eq ""} {
    puts "skip viewer compressed: gdcmconv (libgdcm-tools) or python3-gdcm is missing"
} else {
    set packed [file join $tmp packed]
    file mkdir $packed
    for {set i 0} {$i < min($compressed, $headers)} {incr i} {
        exec $python [file join $top tools make_dicom.py] compress [file join $folder h$i.dcm] \
            [file join $packed h$i.dcm] j2k
    }
    foreach round {0 1 2 3 4 5} {
        set vt(first) [coldOpen $packed]
        set vt(all) [coldOpen $packed -all]
        if {$round > 0} {
            lappend packedTimes(first) $vt(first)
            lappend packedTimes(all) $vt(all)
        }
    }
    foreach what {first all} {
        puts [format "viewer compressed %d %-5s %7.1f" [llength [glob -directory $packed *]] \
            $what [median $packedTimes($what)]]
    }
}

image delete $photo
file delete -force $tmp
exit 0
