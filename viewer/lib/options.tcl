# The command line: options in any order, the file anywhere, -- before a
# file whose name starts with a dash.

namespace eval ::view {
    # The options that take a value. Any other word that starts with a dash
    # is unknown, whether a word follows it or not.
    variable valueOptions {
        --png -file -width -height -pformat -slices -slice -wl -ww -size
        -scale -angle -xpan -ypan -mirror -interpolation
    }
}

proc ::view::usage {} {
    return "usage: phomat-view ?options? ?file-or-folder?
  --png out.png           render the view into a PNG file and exit
  -size WxH               size of the view (default: the picture's, at least 640x400)
  -width W -height H      size of one slice of a raw file
  -pformat i16|rgb        samples of a raw file (default i16)
  -slices N               slices in a raw file (default: from its size)
  -slice K                slice to show first, from 1
  -wl level -ww width     the window (default 40 / 400, or the file's own)
  -scale factor|fit       -angle degrees  -xpan n  -ypan n
  -mirror none|h|v|hv     -interpolation point|linear|cubic-a|cubic-b|cubic-c|1-5
  -file path              the file, as an option
  -h, --help              this text; -- ends the options"
}

# Reads the command line into V. Errors are plain messages for the user.
proc ::view::parseArgs {argv} {
    variable V
    variable methods
    variable valueOptions
    set files {}
    set n [llength $argv]
    for {set i 0} {$i < $n} {incr i} {
        set option [lindex $argv $i]
        if {$option eq "--"} {
            lappend files {*}[lrange $argv [expr {$i + 1}] end]
            break
        }
        if {$option in {-h --help}} {
            set V(help) 1
            continue
        }
        if {![string match -?* $option]} {
            lappend files $option
            continue
        }
        if {$option ni $valueOptions} {
            error "unknown option \"$option\"\n[usage]"
        }
        if {$i + 1 >= $n} {
            error "option \"$option\" needs a value\n[usage]"
        }
        set value [lindex $argv [incr i]]
        switch -exact -- $option {
            --png {
                if {$value eq ""} {
                    error "--png needs the name of the PNG file to write"
                }
                set V(png) $value
                set V(pngGiven) 1
            }
            -file {lappend files $value}
            -width - -height - -slices - -slice {
                # Decimal only: a leading zero is no octal prefix here.
                if {![regexp {^[+-]?[0-9]+$} $value]} {
                    error "$option needs an integer, not \"$value\""
                }
                set key [dict get {-width width -height height
                    -slices slices -slice slice} $option]
                set value [scan $value %d]
                if {$key in {slices slice} && $value < 1} {
                    error "$option needs a count from 1, not \"$value\""
                }
                if {$key eq "slice"} {
                    incr value -1
                }
                set V($key) $value
            }
            -wl - -ww {
                # Any finite number, as the window dialog takes: the window
                # is turned into raw units when it is applied.
                set number [decimal $value]
                if {$number eq ""} {
                    error "$option needs a finite number, not \"$value\""
                }
                if {$option eq "-wl"} {
                    set V(level) $number
                } else {
                    # The width is at least 1, as the dialog makes it.
                    set V(ww) [expr {max(1, $number)}]
                }
                set V(windowSet) 1
            }
            -pformat {
                if {$value ni {i16 rgb}} {
                    error "-pformat is i16 or rgb, not \"$value\""
                }
                set V(pformat) $value
            }
            -size {
                if {![regexp {^([0-9]+)x([0-9]+)$} $value -> w h]} {
                    error "-size is WIDTHxHEIGHT, for example 800x600, not \"$value\""
                }
                set w [scan $w %d]
                set h [scan $h %d]
                # Any positive size goes, even one below the window's usual
                # minimum: the user asked for it.
                if {$w < 1 || $h < 1} {
                    error "-size needs a width and a height of at least 1 pixel,\
                        not \"$value\""
                }
                set V(size) [list $w $h]
                checkPhotoSize "a view" {*}$V(size)
            }
            -scale {
                set factor [expr {$value eq "fit" ? "fit" : [decimal $value]}]
                if {$factor eq "" || ($factor ne "fit" && $factor <= 0)} {
                    error "-scale is fit or a positive factor, not \"$value\""
                }
                set V(scale) $factor
            }
            -angle - -xpan - -ypan {
                set number [decimal $value]
                if {$number eq ""} {
                    error "$option needs a finite number, not \"$value\""
                }
                set V([string range $option 1 end]) [expr {double($number)}]
            }
            -mirror {
                if {$value ni {none h v hv vh}} {
                    error "-mirror is none, h, v or hv, not \"$value\""
                }
                set V(mirrorh) [expr {[string first h $value] >= 0}]
                set V(mirrorv) [expr {[string first v $value] >= 0}]
            }
            -interpolation {
                set i2 [lsearch -exact $methods $value]
                if {$i2 < 0 && [string is integer -strict $value] && $value >= 1 && $value <= 5} {
                    set i2 [expr {$value - 1}]
                }
                if {$i2 < 0} {
                    error "-interpolation is one of [join $methods {, }] or 1-5, not \"$value\""
                }
                set V(method) [expr {$i2 + 1}]
            }
        }
    }
    if {[llength $files] > 1} {
        error "one file at a time, not [llength $files]:\
            \"[join $files {", "}]\""
    }
    if {[llength $files] == 1} {
        set V(file) [lindex $files 0]
    }
    if {$V(pngGiven) && $V(file) eq "" && !$V(help)} {
        error "--png needs a file to show\n[usage]"
    }
}
