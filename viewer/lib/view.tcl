# The view: how the picture stands on screen (scale or fit, turn, mirrors,
# pan, the size of the view, the interpolation chosen) and the window that
# maps its values to grays. Only this module writes them; every change is
# announced with the virtual event <<ViewChanged>> on the main window, which
# the application binds to schedule a drawing.
#
# The mapping is the rule of geometry.tcl: the view's centre shows the
# source point (sw/2 - xpan, sh/2 - ypan), turned and mirrored about it and
# scaled. What is drawn may differ from it by a snap below a pixel; the
# renderer's drawn mapping says by how much.

oo::class create ::view::View {
    # State, by key:
    #  scale      a factor, or fit
    #  angle      degrees clockwise, kept within (-360, 360)
    #  xpan ypan  pan in source pixels, with fractions
    #  mirrorh mirrorv  mirror flags
    #  method     the interpolation chosen, {} for the automatic one
    #  dw dh      size of the view (the canvas)
    #  sw sh      size of the picture, 0 0 while none is open
    #  level ww   the window, in the units of the values shown
    #  level0 ww0 the initial window, for the reset
    #  wstep      the narrowest window: one stored value of the picture in
    #             the units shown (|rescale slope|; 1 for raw files), since
    #             raw2image's window is at least one value wide
    variable S

    # {key scale}: the scale worked out last and the state it was for,
    # since a drawing, the status line and the readout each ask for it.
    variable Scale

    # {angle turn}: the last angle's turn (geometry.tcl).
    variable Turn

    constructor {} {
        array set S {
            scale fit angle 0.0 xpan 0.0 ypan 0.0 mirrorh 0 mirrorv 0 method {}
            dw 0 dh 0 sw 0 sh 0 level 40 ww 400 level0 40 ww0 400 wstep 1.0
        }
        set Scale {}
        set Turn {}
    }

    method get {key} {
        return $S($key)
    }

    # ------------------------------------------------------------ queries

    # The scale in screen pixels per source pixel, fit resolved.
    method scale {} {
        if {$S(scale) ne "fit"} {
            return $S(scale)
        }
        set key [list $S(angle) $S(sw) $S(sh) $S(dw) $S(dh)]
        if {[lindex $Scale 0] eq $key} {
            return [lindex $Scale 1]
        }
        if {$S(sw) < 1 || $S(sh) < 1 || $S(dw) < 1 || $S(dh) < 1} {
            set scale 1.0
        } else {
            set turn [::view::geometry::turn $S(angle)]
            set scale [expr {min($::view::scaleMax, [::view::geometry::fitScale $S(sw) $S(sh) \
                $S(dw) $S(dh) [dict get $turn cos] [dict get $turn sin]])}]
        }
        set Scale [list $key $scale]
        return $scale
    }

    # The interpolation name in use: the user's, or else point at full
    # size and above, and while the view shrinks the picture one that reads
    # every row, since point drops rows: linear above half size, from it
    # cubic-a, as linear's two taps no longer reach every row there.
    method method {} {
        if {$S(method) ne ""} {
            return $S(method)
        }
        set s [my scale]
        expr {$s >= 1.0 ? "point" : ($s > 0.5 ? "linear" : "cubic-a")}
    }

    method unturned {} {
        expr {fmod($S(angle), 360.0) == 0 && !$S(mirrorh) && !$S(mirrorv)}
    }

    method mirrorWord {} {
        return [expr {$S(mirrorh) ? "h" : ""}][expr {$S(mirrorv) ? "v" : ""}]
    }

    # The ideal mapping, as geometry.tcl takes it.
    method mapping {} {
        if {[lindex $Turn 0] ne $S(angle)} {
            set Turn [list $S(angle) [::view::geometry::turn $S(angle)]]
        }
        set turn [lindex $Turn 1]
        dict create sw $S(sw) sh $S(sh) dw $S(dw) dh $S(dh) s [my scale] \
            cos [dict get $turn cos] sin [dict get $turn sin] \
            mh $S(mirrorh) mv $S(mirrorv) px $S(xpan) py $S(ypan)
    }

    method Changed {} {
        event generate . <<ViewChanged>>
    }

    # ------------------------------------------------------------ changes

    # The starting view of the command line: a dict of scale angle xpan
    # ypan mirrorh mirrorv method, each optional.
    method setup {settings} {
        foreach key {scale angle xpan ypan mirrorh mirrorv method} {
            if {[dict exists $settings $key]} {
                set S($key) [dict get $settings $key]
            }
        }
        my Changed
    }

    # The picture's size and its narrowest window (see wstep).
    method setPicture {w h {wstep 1.0}} {
        set S(sw) $w
        set S(sh) $h
        set S(wstep) [expr {double($wstep)}]
        my Changed
    }

    method resize {w h} {
        if {$w == $S(dw) && $h == $S(dh)} {
            return
        }
        set S(dw) $w
        set S(dh) $h
        my Changed
    }

    # Moves the picture by a screen distance: the pan changes by the source
    # distance that it stands for.
    method panBy {dx dy} {
        lassign [::view::geometry::offsetToSource [my mapping] $dx $dy] sx sy
        set S(xpan) [expr {$S(xpan) + $sx}]
        set S(ypan) [expr {$S(ypan) + $sy}]
        my Changed
    }

    # Zooms by a factor, keeping the source point under canvas point (x, y)
    # where it is, within the range of the keys; from a fitted scale beyond
    # that range a step goes back toward it or stays, never the wrong way.
    method zoomAt {x y factor} {
        if {$S(sw) < 1} {
            return
        }
        set old [my scale]
        set lo [expr {min($::view::zoomMin, $old)}]
        set hi [expr {max($::view::zoomMax, $old)}]
        set new [expr {min(max($old * $factor, $lo), $hi)}]
        lassign [::view::geometry::offsetToSource [my mapping] \
            [expr {$x - $S(dw) / 2.0}] [expr {$y - $S(dh) / 2.0}]] ou ov
        # The pointer's offset stands for ou at the old scale and for
        # ou old/new at the new one; the pan takes up the difference.
        set k [expr {$old / $new - 1.0}]
        set S(xpan) [expr {$S(xpan) + $ou * $k}]
        set S(ypan) [expr {$S(ypan) + $ov * $k}]
        set S(scale) $new
        my Changed
    }

    # A scale of its own (1: one source pixel per screen pixel), about the
    # centre: the pan names the point there.
    method setScale {factor} {
        set S(scale) $factor
        my Changed
    }

    method zoomCentre {factor} {
        my zoomAt [expr {$S(dw) / 2.0}] [expr {$S(dh) / 2.0}] $factor
    }

    method rotate {degrees} {
        my setAngle [expr {$S(angle) + $degrees}]
    }

    # Kept within (-360, 360) so that the status line stays readable.
    method setAngle {degrees} {
        set S(angle) [expr {fmod(double($degrees), 360.0)}]
        my Changed
    }

    method mirror {which} {
        set S(mirror$which) [expr {!$S(mirror$which)}]
        my Changed
    }

    method setMethod {name} {
        set S(method) $name
        my Changed
    }

    method fit {} {
        set S(scale) fit
        set S(xpan) 0.0
        set S(ypan) 0.0
        my Changed
    }

    method reset {} {
        set S(angle) 0.0
        set S(mirrorh) 0
        set S(mirrorv) 0
        my fit
    }

    method setWindow {level width} {
        set S(level) $level
        set S(ww) [my Wide $width]
        my Changed
    }

    # The window of a newly opened picture, also the one of the reset.
    method setInitialWindow {level width} {
        set S(level0) $level
        set S(ww0) [my Wide $width]
        my setWindow $S(level0) $S(ww0)
    }

    # A width as the view keeps it: at least one stored value, as drawn.
    method Wide {width} {
        expr {$width < $S(wstep) ? ($S(wstep) == 1.0 ? 1 : $S(wstep)) : $width}
    }

    method resetWindow {} {
        my setWindow $S(level0) $S(ww0)
    }
}
