# The geometry of the view: where each source pixel lies on screen, and how
# the two commands are called so that the picture drawn follows it.
#
# The rule. Source pixel (i, j) is the unit square [i, i+1) x [j, j+1) of
# source coordinates; screen pixel (X, Y) is [X, X+1) x [Y, Y+1) of canvas
# coordinates. The view maps one plane onto the other: scale s (screen
# pixels per source pixel), a turn by an angle about the centres, mirrors,
# and a pan (px, py) in source pixels with fractions, so that the view's
# centre shows the source point (sw/2 - px, sh/2 - py). A screen pixel
# shows the source pixel that holds the preimage of its centre
# (X + 0.5, Y + 0.5). Everything here speaks of source coordinates.
#
# The commands. transform maps photo pixel (c, r) to the position
#     x = sw/2 - xpan + (u cos T + v sin T)/s,  y = sh/2 - ypan + (-u sin T + v cos T)/s
# with u = c - pw/2, v = r - ph/2 (negated by -mirror h / v), T from its pi
# of 3.1415926 and whole pans; point sampling reads pixel
# (trunc(x + 0.5), trunc(y + 0.5)), truncated toward zero. A position x is
# the source coordinate x + 0.5. raw2image does the same with the scale
# min(pw/sw, ph/sh), no turn and no pan. Four things keep that from the
# rule, and each has its answer below:
#  1. Whole pans and a photo whose pixels are whole canvas pixels: the
#     drawn pan can only be one of a lattice of pans half a screen pixel
#     apart. The view is drawn with the nearest such pan, and the mapping
#     drawn (drawnMapping of the plan) is what the readout, the rulers and
#     the regions use.
#  2. Truncation toward zero: positions in (-1, 0) read column or row 0, so
#     a photo pixel up to one source pixel left of or above the picture
#     would show the edge again. Unturned and quarter-turned photos start
#     exactly at the picture's first pixel on those sides; other angles
#     read a copy of the source with a transparent frame one pixel wide
#     (framedSource), where those positions read the frame.
#  3. The rounded pi: quarter turns pass quarterAngle, for which the
#     commands' cosine and sine are those of the double nearest pi/2, and
#     half turns are mirrors; any other angle a is passed as
#     a * pi / 3.1415926 (commandAngle), so that the turn drawn is a.
#  4. Ties: where a pixel centre falls exactly on a source edge, rounding
#     decides, and a shear of rounding size (the cosine of a quarter turn)
#     decides differently on the two halves of the picture: a seam. Every
#     plan keeps the centres at least tieMargin away from the edges: among
#     the lattice pans the nearest one with no tie, else the scale moved by
#     the relative nudge, which breaks the ties that no pan avoids.
#
# Everything here is a pure function of its arguments. A mapping is a dict
#     sw sh  picture size        dw dh  view size
#     s      scale               cos sin  of the turn (exact for quarter turns)
#     mh mv  mirror flags        px py  pan in source pixels
# A plan is a dict
#     path     direct (raw2image into the photo) or transform
#     empty    1 when no pixel of the picture is in the view
#     size     {pw ph} of the photo shown, place {ox oy} its canvas corner
#     options  transform's options after the photos (transform only)
#     framed   1 when transform reads the framed copy of the source
#     drawn    the mapping the photo shows

namespace eval ::view::geometry {
    # The commands' pi.
    variable commandPi 3.1415926

    # fl(fl(quarterAngle * 3.1415926) / 180) is the double nearest pi/2, so
    # the commands' cosine is 6.1e-17 and their sine 1.0, where 90 gives a
    # cosine of 2.68e-8 (checked by viewer_geometry-1.1).
    variable quarterAngle 90.00000153523452

    # Sampling positions keep this far (in source pixels) from pixel edges:
    # far above the commands' rounding (about 1e-12 on these sizes), far
    # below anything one can see.
    variable tieMargin 1e-7

    # The relative change of scale tried when no pan avoids ties.
    variable nudge [expr {2.0 ** -20}]

    # Pixels of slack on the loose side of a transform photo, for the
    # rounding of its centre and the pans tried near the nearest one.
    variable slack 2.5
}

# The turn of an angle in degrees: {quarter q cos c sin s} with q 0-3 and
# exact cosine and sine for quarter turns, q {} for any other angle.
proc ::view::geometry::turn {degrees} {
    set a [expr {fmod($degrees, 360.0)}]
    if {$a < 0} {
        set a [expr {$a + 360.0}]
    }
    foreach {q c s} {0 1.0 0.0  1 0.0 1.0  2 -1.0 0.0  3 0.0 -1.0} {
        if {$a == 90.0 * $q} {
            return [list quarter $q cos $c sin $s]
        }
    }
    set t [expr {$a * acos(-1) / 180.0}]
    list quarter {} cos [expr {cos($t)}] sin [expr {sin($t)}]
}

# The angle to give the commands for a turn of degrees, whose pi is
# 3.1415926.
proc ::view::geometry::commandAngle {degrees} {
    variable commandPi
    expr {$degrees * acos(-1) / $commandPi}
}

# The scale at which the turned picture's bounding box fits the view.
proc ::view::geometry::fitScale {sw sh dw dh cos sin} {
    set bw [expr {$sw * abs($cos) + $sh * abs($sin)}]
    set bh [expr {$sw * abs($sin) + $sh * abs($cos)}]
    expr {min(double($dw) / $bw, double($dh) / $bh)}
}

# ---------------------------------------------------------------- mapping

# The source point under canvas point (x, y).
proc ::view::geometry::toSource {m x y} {
    dict with m {}
    set u [expr {$x - $dw / 2.0}]
    set v [expr {$y - $dh / 2.0}]
    if {$mh} {set u [expr {-$u}]}
    if {$mv} {set v [expr {-$v}]}
    list [expr {$sw / 2.0 - $px + ($u * $cos + $v * $sin) / $s}] \
         [expr {$sh / 2.0 - $py + ($v * $cos - $u * $sin) / $s}]
}

# The canvas point of source point (x, y).
proc ::view::geometry::toScreen {m x y} {
    dict with m {}
    lassign [offsetToScreen $m [expr {$x - $sw / 2.0 + $px}] [expr {$y - $sh / 2.0 + $py}]] u v
    list [expr {$dw / 2.0 + $u}] [expr {$dh / 2.0 + $v}]
}

# The screen offset of a source offset.
proc ::view::geometry::offsetToScreen {m dx dy} {
    dict with m {}
    set a [expr {$dx * $s}]
    set b [expr {$dy * $s}]
    set u [expr {$a * $cos - $b * $sin}]
    set v [expr {$a * $sin + $b * $cos}]
    if {$mh} {set u [expr {-$u}]}
    if {$mv} {set v [expr {-$v}]}
    list $u $v
}

# The source offset of a screen offset.
proc ::view::geometry::offsetToSource {m u v} {
    dict with m {}
    if {$mh} {set u [expr {-$u}]}
    if {$mv} {set v [expr {-$v}]}
    list [expr {($u * $cos + $v * $sin) / $s}] [expr {($v * $cos - $u * $sin) / $s}]
}

# The source pixel {col row} shown by canvas pixel (x, y), {} outside the
# picture.
proc ::view::geometry::pixelAt {m x y} {
    lassign [toSource $m [expr {$x + 0.5}] [expr {$y + 0.5}]] sx sy
    set col [expr {floor($sx)}]
    set row [expr {floor($sy)}]
    if {$col < 0 || $row < 0 || $col >= [dict get $m sw] || $row >= [dict get $m sh]} {
        return {}
    }
    list [expr {int($col)}] [expr {int($row)}]
}

# The bounding box {x0 y0 x1 y1} of the picture on the canvas.
proc ::view::geometry::screenBox {m} {
    set xs {}
    set ys {}
    foreach {x y} [list 0 0 [dict get $m sw] 0 0 [dict get $m sh] [dict get $m sw] [dict get $m sh]] {
        lassign [toScreen $m $x $y] u v
        lappend xs $u
        lappend ys $v
    }
    list [tcl::mathfunc::min {*}$xs] [tcl::mathfunc::min {*}$ys] \
         [tcl::mathfunc::max {*}$xs] [tcl::mathfunc::max {*}$ys]
}

# ---------------------------------------------------------------- ties

# The least distance, in source pixels, between a pixel edge of a source
# axis of extent S and the positions t0 + step * k (k from 0 to n - 1) of
# screen pixel centres that lie in or next to the picture; beyond it a tie
# changes nothing.
proc ::view::geometry::tieDistance {S t0 step n} {
    if {$n < 1} {
        return 1.0
    }
    if {$step < 0} {
        set t0 [expr {$t0 + $step * ($n - 1)}]
        set step [expr {-$step}]
    }
    set k0 [expr {max(0, int(ceil((-1.0 - $t0) / $step)))}]
    set k1 [expr {min($n - 1, int(floor(($S + 1.0 - $t0) / $step)))}]
    if {$k1 < $k0} {
        return 1.0
    }
    minDistance [expr {$t0 + $step * $k0}] $step [expr {$k1 - $k0 + 1}]
}

# The least distance to an integer of x0 + a k for k from 0 to n - 1, in
# about log n steps rather than n. With a reduced into (0, 1/2] (a and 1 - a
# give the same distances, mirrored), the points nearest to an integer j
# that the positions pass are the two beside the crossing y_j = (j - x0) / a,
# at a times the distance of y_j to an integer; the y_j are again such a
# progression, of step 1/a and about n a terms. The ends stand for the
# integers not passed.
proc ::view::geometry::minDistance {x0 a n} {
    set best 1.0
    set factor 1.0
    while 1 {
        set x0 [expr {$x0 - floor($x0)}]
        set a [expr {$a - floor($a)}]
        if {$a > 0.5} {
            set x0 [expr {1.0 - $x0}]
            set x0 [expr {$x0 - floor($x0)}]
            set a [expr {1.0 - $a}]
        }
        if {$n <= 8 || $a == 0.0} {
            if {$a == 0.0} {
                set n 1
            }
            for {set k 0} {$k < $n} {incr k} {
                set t [expr {$x0 + $k * $a}]
                set best [expr {min($best, $factor * abs($t - round($t)))}]
            }
            return $best
        }
        set last [expr {$x0 + ($n - 1) * $a}]
        set best [expr {min($best, $factor * min($x0, 1.0 - $x0, abs($last - round($last))))}]
        set passed [expr {int(floor($last))}]
        if {$passed < 1} {
            return $best
        }
        set factor [expr {$factor * $a}]
        set x0 [expr {(1.0 - $x0) / $a}]
        set a [expr {1.0 / $a}]
        set n $passed
    }
}

# ---------------------------------------------------------------- transform plans

# One screen axis of an unturned or quarter-turned view, as the axis
# solver takes it: the source extent S, the view extent D, the sign sigma
# (+1 when source coordinates grow with screen ones), the pan p along that
# source axis.
#
# For whole pan n and photo centre code w (the photo centre lies at canvas
# w + (D - 1)/2, half pixels allowed), the drawn pan is n - 0.5 + sigma w/s.
# The photo starts at the picture's first pixel (or the view's edge) on the
# side of source coordinate 0, and its centre lies at least half way along
# the box, so that the far side, where transform reads nothing, holds the
# rest. Returns {n o P pd margin}; P is 0 when no pixel of the view shows
# the picture along this axis.
proc ::view::geometry::solveAxis {S D sigma p s} {
    variable slack
    variable tieMargin
    # The ideal box tells where the photo's centre must go.
    lassign [axisBox $S $D $sigma $p $s] X0 X1
    set half [expr {($D - 1) / 2.0}]
    if {$sigma > 0} {
        set target [expr {($X0 + $X1) / 2.0 + $slack}]
    } else {
        set target [expr {($X0 + $X1) / 2.0 - $slack}]
    }
    set n0 [expr {int(floor($p + 0.5 - $sigma * ($target - $half) / $s))}]
    set best {}
    # The next whole pan moves the centre a source pixel further along the
    # box, should rounding have left it short. Of two lattice pans equally
    # near, the one below the pan asked comes first: where the pan asked
    # puts pixel centres exactly on source edges, it moves them into the
    # pixel after the edge, the one whose half-open square holds them, so
    # that at whole zooms the drawing is the rule's even then.
    foreach {n dm} [concat {*}[lmap n [list $n0 [expr {$n0 - 1}]] {
            list $n 0 $n [expr {-$sigma}] $n $sigma $n [expr {-2 * $sigma}] $n [expr {2 * $sigma}]}]] {
        set m [expr {round(2.0 * $sigma * $s * ($p - $n + 0.5)) + $dm}]
        set pd [expr {$n - 0.5 + $sigma * $m / (2.0 * $s)}]
        lassign [axisBox $S $D $sigma $pd $s] X0 X1
        if {$X1 <= $X0} {
            # No pixel centre falls in the picture at this pan: nothing of
            # it is drawn, and no tie can matter.
            return [list $n $X0 0 $pd 1.0]
        }
        set C [expr {$m / 2.0 + $half}]
        if {$sigma > 0} {
            set o $X0
            set P [expr {int(round(2 * ($C - $o)))}]
            if {$o + $P < $X1} continue
        } else {
            set o [expr {int(round(2 * $C - $X1))}]
            set P [expr {$X1 - $o}]
            if {$o > $X0} continue
        }
        # t of the centre of photo pixel 0; the visible pixels are checked.
        set t0 [expr {$S / 2.0 - $pd + $sigma * ($o + 0.5 - $D / 2.0) / $s}]
        set v0 [expr {max($o, 0)}]
        set v1 [expr {min($o + $P, $D)}]
        set margin [tieDistance $S [expr {$t0 + $sigma * ($v0 - $o) / double($s)}] \
            [expr {$sigma / double($s)}] [expr {$v1 - $v0}]]
        set result [list $n $o $P $pd $margin]
        if {$margin >= $tieMargin} {
            return $result
        }
        if {$best eq "" || $margin > [lindex $best 4]} {
            set best $result
        }
    }
    return $best
}

# The canvas pixels [X0, X1) of the view whose centres lie in the picture
# along one axis, for the drawn pan pd.
proc ::view::geometry::axisBox {S D sigma pd s} {
    set e0 [expr {$D / 2.0 + $sigma * $s * (-$S / 2.0 + $pd)}]
    set e1 [expr {$D / 2.0 + $sigma * $s * ($S / 2.0 + $pd)}]
    if {$sigma > 0} {
        set X0 [expr {int(ceil($e0 - 0.5))}]
        set X1 [expr {int(ceil($e1 - 0.5))}]
    } else {
        set X0 [expr {int(floor($e1 - 0.5)) + 1}]
        set X1 [expr {int(floor($e0 - 0.5)) + 1}]
    }
    list [expr {max($X0, 0)}] [expr {min($X1, $D)}]
}

# The plan for an unturned or quarter-turned view drawn by transform.
proc ::view::geometry::separablePlan {m q method} {
    variable quarterAngle
    variable nudge
    dict with m {}
    # Screen X runs along source x for even quarters, along y for odd ones;
    # the sign is that of its coefficient in the mapping.
    set fx [expr {$mh ? -1 : 1}]
    set fy [expr {$mv ? -1 : 1}]
    if {$q % 2 == 0} {
        set axes [list x [expr {$fx * $cos > 0 ? 1 : -1}] y [expr {$fy * $cos > 0 ? 1 : -1}]]
    } else {
        set axes [list y [expr {-$fx * $sin > 0 ? 1 : -1}] x [expr {$fy * $sin > 0 ? 1 : -1}]]
    }
    foreach scale [list $s [expr {$s * (1.0 + $nudge)}]] {
        set solved {}
        set margin 1.0
        foreach {axis sigma} $axes D [list $dw $dh] {
            set S [expr {$axis eq "x" ? $sw : $sh}]
            set p [expr {$axis eq "x" ? $px : $py}]
            set r [solveAxis $S $D $sigma $p $scale]
            lappend solved $axis $r
            set margin [expr {min($margin, [lindex $r 4])}]
        }
        if {$margin >= $::view::geometry::tieMargin} break
    }
    lassign [dict get $solved x] nx - - pdx
    lassign [dict get $solved y] ny - - pdy
    lassign [lindex $solved 1] - ox pw
    lassign [lindex $solved 3] - oy ph
    dict set m s $scale
    dict set m px $pdx
    dict set m py $pdy
    if {$pw == 0 || $ph == 0} {
        return [dict create path transform empty 1 drawn $m]
    }
    # Half and three-quarter turns are the turn by 0 and 90 with both
    # mirrors added.
    set cmh [expr {$q >= 2 ? !$mh : $mh}]
    set cmv [expr {$q >= 2 ? !$mv : $mv}]
    set options [list -scale $scale -angle [expr {$q % 2 ? $quarterAngle : 0}] \
        -xpan $nx -ypan $ny -interpolation $method]
    if {$cmh || $cmv} {
        lappend options -mirror [expr {$cmh ? "h" : ""}][expr {$cmv ? "v" : ""}]
    }
    dict create path transform empty 0 size [list $pw $ph] place [list $ox $oy] \
        options $options framed 0 drawn $m
}

# The plan for any other angle: the photo covers the turned picture's box
# within the view; transform reads the framed source when a photo pixel
# could lie within a pixel of the picture's left or top edge.
#
# Ties have a structure here too. The scale is moved by the relative nudge,
# which takes every position that was a tie at least nudge / 2 away from it,
# except those that do not depend on the scale: the photo's centre, and at
# odd multiples of 45 degrees the diagonals through it, where the two terms
# of the turn cancel. With an odd picture side those are ties, and the
# photo's sides are given parities that put no pixel centre there.
proc ::view::geometry::turnedPlan {m degrees method} {
    variable nudge
    dict set m s [expr {[dict get $m s] * (1.0 + $nudge)}]
    dict with m {}
    lassign [viewBox $m] X0 Y0 X1 Y1
    if {$X1 <= $X0 || $Y1 <= $Y0} {
        return [dict create path transform empty 1 drawn $m]
    }
    # The whole pans of the source point under the box centre.
    lassign [toSource $m [expr {($X0 + $X1) / 2.0}] [expr {($Y0 + $Y1) / 2.0}]] qx qy
    set nx [expr {round($sw / 2.0 + 0.5 - $qx)}]
    set ny [expr {round($sh / 2.0 + 0.5 - $qy)}]
    lassign [offsetToScreen $m [expr {$px - $nx + 0.5}] [expr {$py - $ny + 0.5}]] wx wy
    set mx [expr {round(2 * $wx)}]
    set my [expr {round(2 * $wy)}]
    # A photo side is even when m + D is odd.
    if {$sw % 2 || $sh % 2} {
        set evenX [expr {($mx + $dw) % 2}]
        set evenY [expr {($my + $dh) % 2}]
        set a [expr {fmod($degrees, 90.0)}]
        if {abs(abs($a) - 45.0) < 1e-9 ? $evenX == $evenY : $evenX && $evenY} {
            set my [expr {$my + (2 * $wy > $my ? 1 : -1)}]
        }
    }
    lassign [offsetToSource $m [expr {$mx / 2.0}] [expr {$my / 2.0}]] dx dy
    dict set m px [expr {$nx - 0.5 + $dx}]
    dict set m py [expr {$ny - 0.5 + $dy}]
    lassign [viewBox $m] X0 Y0 X1 Y1
    set cx [expr {$mx / 2.0 + ($dw - 1) / 2.0}]
    set cy [expr {$my / 2.0 + ($dh - 1) / 2.0}]
    set pw [coverSide $cx $X0 $X1]
    set ph [coverSide $cy $Y0 $Y1]
    set ox [expr {int(round($cx - $pw / 2.0))}]
    set oy [expr {int(round($cy - $ph / 2.0))}]
    set options [list -scale $s -angle [commandAngle $degrees] -xpan $nx -ypan $ny \
        -interpolation $method]
    if {$mh || $mv} {
        lappend options -mirror [expr {$mh ? "h" : ""}][expr {$mv ? "v" : ""}]
    }
    dict create path transform empty 0 size [list $pw $ph] place [list $ox $oy] \
        options $options framed [nearFirstEdges $m $ox $oy $pw $ph] drawn $m
}

# The canvas pixels {X0 Y0 X1 Y1} (ends excluded) that can show the
# turned picture, within the view.
proc ::view::geometry::viewBox {m} {
    lassign [screenBox $m] x0 y0 x1 y1
    list [expr {max(0, int(floor($x0)))}] [expr {max(0, int(floor($y0)))}] \
         [expr {min([dict get $m dw], int(ceil($x1)))}] [expr {min([dict get $m dh], int(ceil($y1)))}]
}

# The side of a photo centred on c (a multiple of 0.5) that covers the
# pixels [X0, X1): its parity is that of 2c.
proc ::view::geometry::coverSide {c X0 X1} {
    set need [expr {2 * max($c - $X0, $X1 - $c)}]
    set P [expr {int(ceil($need - 1e-9))}]
    set parity [expr {int(round(2 * $c)) % 2}]
    if {$P % 2 != $parity} {
        incr P
    }
    expr {max($P, 1)}
}

# Whether a pixel of the photo at (ox, oy) of pw x ph can show a source
# point x or y in (-1, 0) near the picture: the box of the preimages of the
# photo's corners meets the strips left of and above the picture.
proc ::view::geometry::nearFirstEdges {m ox oy pw ph} {
    set xs {}
    set ys {}
    foreach {x y} [list $ox $oy [expr {$ox + $pw}] $oy $ox [expr {$oy + $ph}] \
            [expr {$ox + $pw}] [expr {$oy + $ph}]] {
        lassign [toSource $m $x $y] qx qy
        lappend xs $qx
        lappend ys $qy
    }
    set x0 [tcl::mathfunc::min {*}$xs]
    set x1 [tcl::mathfunc::max {*}$xs]
    set y0 [tcl::mathfunc::min {*}$ys]
    set y1 [tcl::mathfunc::max {*}$ys]
    set overlapsX [expr {$x0 < [dict get $m sw] && $x1 > -1}]
    set overlapsY [expr {$y0 < [dict get $m sh] && $y1 > -1}]
    expr {($x0 < 0 && $x1 > -1 && $overlapsY) || ($y0 < 0 && $y1 > -1 && $overlapsX)}
}

# ---------------------------------------------------------------- direct plans

# One axis of raw2image's drawing into a photo of f pixels at scale k: the
# position t(c) = S/2 + 0.5 + (c - f/2)/k of photo pixel c. Returns the tie
# margin when the photo holds every pixel of the picture and none within
# one pixel before it (where truncation would read pixel 0), else -1.
proc ::view::geometry::directAxis {S f k} {
    set t0 [expr {$S / 2.0 + 0.5 - $f / (2.0 * $k)}]
    set step [expr {1.0 / $k}]
    if {$t0 - $step >= 0 || $t0 + $f * $step < $S} {
        return -1
    }
    if {$t0 < 0} {
        # The first pixel past -1 must already lie in the picture.
        set c [expr {$t0 > -1 ? 0 : int(floor((-1 - $t0) * $k)) + 1}]
        while {$c < $f && $t0 + $c * $step <= -1} {
            incr c
        }
        if {$c < $f && $t0 + $c * $step < 0} {
            return -1
        }
    }
    tieDistance $S $t0 $step $f
}

# The plan for raw2image straight into a photo of about the picture's size
# on screen, for an unturned, unmirrored view; {} where it cannot follow the
# rule. raw2image's scale is min(pw/sw, ph/sh): along the limiting side the
# photo holds the picture exactly and maps pixel c to c/k + 0.5, which
# leaves the first (k - 1)/2 screen pixels out from scale 2 on; the other
# side is chosen with its margin.
proc ::view::geometry::directPlan {m} {
    variable tieMargin
    dict with m {}
    set fw0 [expr {max(1, int(round($s * $sw)))}]
    set fh0 [expr {max(1, int(round($s * $sh)))}]
    # The side that limits, as raw2image chooses it: y on a tie.
    set limitX [expr {double($fh0) / $sh > double($fw0) / $sw}]
    foreach df {0 -1 1 -2 2} {
        set f [expr {($limitX ? $fw0 : $fh0) + $df}]
        set k [expr {double($f) / ($limitX ? $sw : $sh)}]
        # Both scales stretch the picture alike to a pixel at most.
        if {$f < 1 || $k >= 2.0 || abs($k - $s) * max($sw, $sh) > 1.0} continue
        if {$limitX} {
            set fw $f
            set fh [otherSide $sh $k]
        } else {
            set fh $f
            set fw [otherSide $sw $k]
        }
        # A photo much larger than the view costs more than transform.
        if {wide($fw) * $fh > 2 * wide($dw) * $dh} {
            return {}
        }
        # raw2image's own choice of scale must be k.
        set kx [expr {double($fw) / $sw}]
        set ky [expr {double($fh) / $sh}]
        if {($ky > $kx ? $kx : $ky) != $k} continue
        set mx [directAxis $sw $fw $k]
        set my [directAxis $sh $fh $k]
        if {$mx < $tieMargin || $my < $tieMargin} continue
        # The pan drawn for a photo at ox is (2 ox + fw + 1 - dw) / 2k - 0.5;
        # the picture's centre goes where scale s puts it. Half way between
        # two places, the one left (above) takes pixel centres on the
        # picture's edges into the pixels whose half-open squares hold them.
        set ox [expr {int(ceil(($k * (2 * $s * $px / $k + 1) + $dw - $fw - 1) / 2.0 - 0.5))}]
        set oy [expr {int(ceil(($k * (2 * $s * $py / $k + 1) + $dh - $fh - 1) / 2.0 - 0.5))}]
        dict set m s $k
        dict set m px [expr {(2 * $ox + $fw + 1 - $dw) / (2.0 * $k) - 0.5}]
        dict set m py [expr {(2 * $oy + $fh + 1 - $dh) / (2.0 * $k) - 0.5}]
        return [dict create path direct empty 0 size [list $fw $fh] place [list $ox $oy] \
            drawn $m]
    }
    return {}
}

# The photo side along the side that does not limit raw2image's scale k:
# the smallest of a few sizes, from k S up, that holds the picture and has
# no tie.
proc ::view::geometry::otherSide {S k} {
    variable tieMargin
    set f [expr {max(1, int(ceil($k * $S - 1e-9)))}]
    while {double($f) / $S < $k} {
        incr f
    }
    for {set i 0} {$i < 4} {incr i} {
        if {[directAxis $S [expr {$f + $i}] $k] >= $tieMargin} {
            return [expr {$f + $i}]
        }
    }
    return $f
}

# ---------------------------------------------------------------- drafts

# The picture reduced for a draft: {rw rh reduced}, where rw x rh is a photo
# that raw2image fills with the picture at a little more than the scale of
# m (never above its own size), and reduced the mapping that puts that
# photo where m puts the picture. raw2image fits the picture by
# k = min(rw/sw, rh/sh) and centres it, so a source offset d from the
# picture's centre lies at k d from the photo's: the same screen point at
# scale s / k and pan k p. Its sampling is raw2image's point sampling,
# within a reduced pixel of that. The pixel more on each side keeps s / k
# below 1, where a side of odd length would put every pixel centre on a tie
# and the plan's pan farther from the one asked.
proc ::view::geometry::reduced {m} {
    dict with m {}
    set rw [expr {max(1, min($sw, int(ceil($s * $sw)) + 1))}]
    set rh [expr {max(1, min($sh, int(ceil($s * $sh)) + 1))}]
    set k [expr {min(double($rw) / $sw, double($rh) / $sh)}]
    dict set m sw $rw
    dict set m sh $rh
    dict set m s [expr {$s / $k}]
    dict set m px [expr {$px * $k}]
    dict set m py [expr {$py * $k}]
    list $rw $rh $m
}

# The plan of a draft of view m turned by degrees: point sampling through
# transform of the picture reduced (above), read from a copy of it with a
# margin of a columns left and right and b rows above and below, wide enough
# that every pixel of the photo shown reads inside it. transform turns
# about the source's centre, which the even margins leave where it was: the
# plan made for the reduced picture holds for the copy. The plan gains
# reduced {rw rh} and pad {a b}; its framed flag does not apply.
proc ::view::geometry::draftPlan {m degrees} {
    lassign [reduced $m] rw rh r
    set plan [plan $r $degrees point 0]
    set a 1
    set b 1
    if {![dict get $plan empty]} {
        lassign [dict get $plan place] ox oy
        lassign [dict get $plan size] pw ph
        set drawn [dict get $plan drawn]
        foreach {x y} [list $ox $oy [expr {$ox + $pw}] $oy $ox [expr {$oy + $ph}] \
                [expr {$ox + $pw}] [expr {$oy + $ph}]] {
            lassign [toSource $drawn $x $y] qx qy
            # Beyond the corners' preimages by a pixel, for the commands'
            # half-pixel positions and truncation.
            set a [expr {max($a, int(ceil(max(-$qx, $qx - $rw))) + 2)}]
            set b [expr {max($b, int(ceil(max(-$qy, $qy - $rh))) + 2)}]
        }
    }
    dict set plan reduced [list $rw $rh]
    dict set plan pad [list $a $b]
}

# ---------------------------------------------------------------- the plan

# How to draw the view of mapping m with the interpolation method; direct
# asks for raw2image's drawing where it follows the rule.
proc ::view::geometry::plan {m degrees method direct} {
    set turn [turn $degrees]
    set q [dict get $turn quarter]
    if {$direct && $q eq "0" && ![dict get $m mh] && ![dict get $m mv]} {
        set plan [directPlan $m]
        if {$plan ne ""} {
            return $plan
        }
    }
    if {$q ne ""} {
        return [separablePlan $m $q $method]
    }
    turnedPlan $m $degrees $method
}
