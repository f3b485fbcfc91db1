# The view: how the picture stands on screen (scale or fit, turn, mirrors,
# pan, the size of the view, the interpolation chosen) and the window that
# maps its values to grays. Only this module writes them; every change is
# announced to the listeners (view-changed), which schedule a drawing.
#
# The mapping is the rule of geometry.tcl: the view's centre shows the
# source point (sw/2 - xpan, sh/2 - ypan), turned and mirrored about it and
# scaled. What is drawn may differ from it by a snap below a pixel; the
# renderer's drawn mapping says by how much.

oo::class create ::view::View {
    mixin ::view::Notifier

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
    variable S

    constructor {} {
        array set S {
            scale fit angle 0.0 xpan 0.0 ypan 0.0 mirrorh 0 mirrorv 0 method {}
            dw 0 dh 0 sw 0 sh 0 level 40 ww 400 level0 40 ww0 400
        }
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
        if {$S(sw) < 1 || $S(sh) < 1 || $S(dw) < 1 || $S(dh) < 1} {
            return 1.0
        }
        set turn [::view::geometry::turn $S(angle)]
        expr {min($::view::scaleMax, [::view::geometry::fitScale $S(sw) $S(sh) $S(dw) $S(dh) \
            [dict get $turn cos] [dict get $turn sin]])}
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
        set turn [::view::geometry::turn $S(angle)]
        dict create sw $S(sw) sh $S(sh) dw $S(dw) dh $S(dh) s [my scale] \
            cos [dict get $turn cos] sin [dict get $turn sin] \
            mh $S(mirrorh) mv $S(mirrorv) px $S(xpan) py $S(ypan)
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
        my Changed view
    }

    method setPicture {w h} {
        set S(sw) $w
        set S(sh) $h
        my Changed view
    }

    method resize {w h} {
        if {$w == $S(dw) && $h == $S(dh)} {
            return
        }
        set S(dw) $w
        set S(dh) $h
        my Changed view
    }

    # Moves the picture by a screen distance: the pan changes by the source
    # distance that it stands for.
    method panBy {dx dy} {
        lassign [::view::geometry::offsetToSource [my mapping] $dx $dy] sx sy
        set S(xpan) [expr {$S(xpan) + $sx}]
        set S(ypan) [expr {$S(ypan) + $sy}]
        my Changed view
    }

    # Zooms by a factor, keeping the source point under canvas point (x, y)
    # where it is. A step never goes the wrong way, even from a fitted
    # scale beyond the keys' range.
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
        my Changed view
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
        my Changed view
    }

    method mirror {which} {
        set S(mirror$which) [expr {!$S(mirror$which)}]
        my Changed view
    }

    method setMethod {name} {
        set S(method) $name
        my Changed view
    }

    method fit {} {
        set S(scale) fit
        set S(xpan) 0.0
        set S(ypan) 0.0
        my Changed view
    }

    method reset {} {
        set S(angle) 0.0
        set S(mirrorh) 0
        set S(mirrorv) 0
        my fit
    }

    method setWindow {level width} {
        set S(level) $level
        set S(ww) [expr {max(1, $width)}]
        my Changed window
    }

    # The window of a newly opened picture, also the one of the reset.
    method setInitialWindow {level width} {
        set S(level0) $level
        set S(ww0) [expr {max(1, $width)}]
        my setWindow $S(level0) $S(ww0)
    }

    method resetWindow {} {
        my setWindow $S(level0) $S(ww0)
    }
}
