# The command line: options in any order, the file anywhere, -- before a
# file whose name starts with a dash.

namespace eval ::view {
    # The options that take a value. Any other word that starts with a dash
    # is unknown, whether a word follows it or not.
    variable valueOptions {
        --png -file -width -height -pformat -slices -slice -series -wl -ww -size
        -scale -angle -xpan -ypan -mirror -interpolation
    }
    # The options that stand alone.
    variable flagOptions {-single}
}

proc ::view::usage {} {
    set methods [join [methodNames] |]|1-[llength [methodNames]]
    return "usage: phomat-view ?options? ?file-or-folder?
  --png out.png           render the view into a PNG file and exit
  -size WxH               size of the view (default: the picture's, at least 640x400)
  -width W -height H      size of one slice of a raw file
  -pformat i16|rgb        samples of a raw file (default i16)
  -slices N               slices in a raw file (default: from its size)
  -slice K                slice to show first, from 1
  -series N               series of a DICOM folder to show, from 1 in the
                          order of its series list (default: the one with
                          the most images)
  -single                 a DICOM file alone, not the series of its folder
  -wl level -ww width     the window (default 40 / 400, or the file's own)
  -scale factor|fit       -angle degrees  -xpan n  -ypan n
  -mirror none|h|v|hv     -interpolation $methods
  -file path              the file, as an option
  -h, --help              this text; -- ends the options"
}

# The command line as a dict of settings; errors are plain messages for
# the user, and no number reaches the viewer unchecked. Keys: help, png,
# file, size; width height pformat slices slice (from 0, {} when not
# given) series (from 1, {} when not given) single for the document; level ww and windowSet (1 when -wl or -ww was given: it wins
# over a file's window); scale angle xpan ypan mirrorh mirrorv method for
# the view; warnings, for the user, of what was taken otherwise than given.
proc ::view::parseArgs {argv} {
    variable valueOptions
    variable flagOptions
    variable scaleMax
    variable numberLimit
    set o [dict create help 0 png {} file {} size {} width 0 height 0 pformat i16 \
        slices 0 slice {} series {} single 0 level 40 ww 400 windowSet 0 scale fit angle 0.0 xpan 0.0 ypan 0.0 \
        mirrorh 0 mirrorv 0 method {} warnings {}]
    set pngGiven 0
    set files {}
    set n [llength $argv]
    for {set i 0} {$i < $n} {incr i} {
        set option [lindex $argv $i]
        if {$option eq "--"} {
            lappend files {*}[lrange $argv [expr {$i + 1}] end]
            break
        }
        if {$option in {-h --help}} {
            dict set o help 1
            continue
        }
        if {![string match -?* $option]} {
            lappend files $option
            continue
        }
        if {$option in $flagOptions} {
            dict set o [string range $option 1 end] 1
            continue
        }
        if {$option ni $valueOptions} {
            error "unknown option \"[printable $option]\"\n[usage]"
        }
        if {$i + 1 >= $n} {
            error "option \"$option\" needs a value\n[usage]"
        }
        set value [lindex $argv [incr i]]
        set shown [printable $value]
        switch -exact -- $option {
            --png {
                if {$value eq ""} {
                    error "--png needs the name of the PNG file to write"
                }
                dict set o png $value
                set pngGiven 1
            }
            -file {lappend files $value}
            -width - -height - -slices - -slice - -series {
                # Decimal only: a leading zero is no octal prefix here.
                if {![regexp {^[+-]?[0-9]+$} $value]} {
                    error "$option needs an integer, not \"$shown\""
                }
                set key [string range $option 1 end]
                set counted [expr {$key in {slices slice series}}]
                set lo [expr {$counted ? 1 : -2147483648}]
                set number [integerIn $value $lo 2147483647]
                if {$number eq ""} {
                    if {$counted && [integerIn $value -2147483648 0] ne ""} {
                        error "$option needs a count from 1, not \"$shown\""
                    }
                    error "$option needs an integer from $lo to 2147483647, not \"$shown\""
                }
                if {$key eq "slice"} {
                    incr number -1
                }
                dict set o $key $number
            }
            -wl - -ww {
                # Any finite number, as the window dialog takes: the window
                # is turned into raw units when it is applied.
                set number [decimal $value]
                if {$number eq ""} {
                    error "$option needs a finite number, not \"$shown\""
                }
                if {abs($number) > $numberLimit} {
                    error "$option needs a number from -$numberLimit to $numberLimit,\
                        not \"$shown\""
                }
                if {$option eq "-wl"} {
                    dict set o level $number
                } else {
                    # Narrower than one stored value of the picture, it
                    # is widened to that once the picture is known, and
                    # the user hears of it (showDocument).
                    dict set o ww $number
                }
                dict set o windowSet 1
            }
            -pformat {
                if {$value ni {i16 rgb}} {
                    error "-pformat is i16 or rgb, not \"$shown\""
                }
                dict set o pformat $value
            }
            -size {
                if {![regexp {^([0-9]+)x([0-9]+)$} $value -> w h]} {
                    error "-size is WIDTHxHEIGHT, for example 800x600, not \"$shown\""
                }
                set w [integerIn $w 0 2147483647]
                set h [integerIn $h 0 2147483647]
                if {$w eq "" || $h eq ""} {
                    error "-size needs a width and a height from 1 to 2147483647 pixels,\
                        not \"$shown\""
                }
                # Any positive size goes, even one below the window's usual
                # minimum: the user asked for it.
                if {$w < 1 || $h < 1} {
                    error "-size needs a width and a height of at least 1 pixel,\
                        not \"$shown\""
                }
                checkPhotoSize "a view" $w $h
                dict set o size [list $w $h]
            }
            -scale {
                set factor [expr {$value eq "fit" ? "fit" : [decimal $value]}]
                if {$factor eq "" || ($factor ne "fit" && $factor <= 0)} {
                    error "-scale is fit or a positive factor, not \"$shown\""
                }
                if {$factor ne "fit" && ($factor > $scaleMax || $factor < 1e-6)} {
                    error "-scale is fit or a factor from 1e-06 to [expr {int($scaleMax)}],\
                        not \"$shown\""
                }
                dict set o scale $factor
            }
            -angle - -xpan - -ypan {
                set number [decimal $value]
                if {$number eq ""} {
                    error "$option needs a finite number, not \"$shown\""
                }
                if {abs($number) > $numberLimit} {
                    error "$option needs a number from -$numberLimit to $numberLimit,\
                        not \"$shown\""
                }
                dict set o [string range $option 1 end] [expr {double($number)}]
            }
            -mirror {
                if {$value ni {none h v hv vh}} {
                    error "-mirror is none, h, v or hv, not \"$shown\""
                }
                dict set o mirrorh [expr {[string first h $value] >= 0}]
                dict set o mirrorv [expr {[string first v $value] >= 0}]
            }
            -interpolation {
                set names [methodNames]
                set digit [integerIn $value 1 [llength $names]]
                if {$digit ne ""} {
                    set value [lindex $names [expr {$digit - 1}]]
                }
                if {$value ni $names} {
                    error "-interpolation is one of [join $names {, }] or\
                        1-[llength $names], not \"$shown\""
                }
                dict set o method $value
            }
        }
    }
    if {[llength $files] > 1} {
        error "one file at a time, not [llength $files]:\
            \"[join [lmap f $files {printable $f}] {", "}]\""
    }
    if {[llength $files] == 1} {
        dict set o file [lindex $files 0]
    }
    if {$pngGiven && [dict get $o file] eq "" && ![dict get $o help]} {
        error "--png needs a file to show\n[usage]"
    }
    return $o
}
