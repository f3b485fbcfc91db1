# The render cache: the photos that show the view, and what each holds.
# Two ways to draw, chosen per refresh by the plan of geometry.tcl:
#  direct     raw2image straight into a photo of the picture's size on
#             screen: one call per window change, and a pan only moves the
#             canvas image. It serves point sampling (raw2image's own)
#             without a turn or mirror below scale 2, and the methods that
#             draw pixel for pixel at scale 1, while that photo is not much
#             larger than the view.
#  transform  raw2image into a photo of the whole slice at its own size,
#             kept until the window or the slice changes (and for turns
#             other than quarter turns a copy of it in a transparent frame),
#             then transform into a photo that covers the picture's part of
#             the view.
# The plan says where the photo goes and with what arguments, so that each
# source pixel covers its own square (geometry.tcl); its drawn mapping is
# what the readout, the rulers and the regions use.
#
# While the window is dragged over a picture whose last drawing was slow,
# each motion is drawn as a draft: point sampling, directly where the plan
# allows it, else through transform from a copy of the slice that raw2image
# reduces to about the scale shown (geometry::reduced), which costs about a
# view's pixels rather than the slice's. The release draws the picture
# with the method chosen, by the plan; the drawn mapping stays the plan's
# meanwhile, so the readout and the measurements do not move.
#
# Bursts of events (a drag, a resize) are coalesced into one refresh when
# Tk is idle: the refresh reads the state as the last event left it, so the
# last event is always the one shown. After drawing it announces the
# virtual event <<Drawn>> on the main window (the status lines, the readout
# and the measurements follow).

oo::class create ::view::Renderer {
    # State, by key:
    #  source sourceKey  photo of the whole slice at its own size, windowed,
    #                    and the {slice window} it holds
    #  framed framedKey  the same inside a transparent frame one pixel wide
    #  draftSource draftSourceKey  photo of the slice reduced for drafts,
    #                    and the {slice level width rw rh} it holds
    #  draftPadded draftPaddedKey  the same inside an opaque black margin,
    #                    and {slice level width rw rh a b}: a and b pixels
    #                    of margin left and right, above and below
    #  shown shownKey    the photo on the canvas, and what it was drawn from
    #  plan planKey      the drawing plan, and the view it was made for
    #  draftPlan         the plan of the draft of that view, {} until a
    #                    draft needs it, none where drafts would not help
    #  place             canvas position of the top-left corner of shown
    #  path              how the last picture was drawn: direct, transform
    #                    or draft
    #  pending           the after-idle id of a scheduled refresh, {} for none
    #  refreshes         refreshes done so far (the benchmark counts them)
    #  slow              1 when the last drawing through transform, not a
    #                    draft, took longer than slowDraw
    #  draft             1 while the window is dragged: a slow picture is
    #                    drawn as a draft until the release
    #  canvas            the canvas whose item "picture" shows the photo
    #  slice             the document's slice as drawn (Document slice), {}
    #                    until asked again after <<SliceChanged>>
    variable R

    constructor {} {
        array set R {
            source {} sourceKey {} framed {} framedKey {} draftSource {} draftSourceKey {}
            draftPadded {} draftPaddedKey {} shownKey {} plan {} planKey {} draftPlan {}
            place {0 0} path {} pending {} refreshes 0 slow 0 draft 0 canvas {} slice {}
        }
        set R(shown) [image create photo]
    }

    destructor {
        foreach photo [list $R(source) $R(framed) $R(draftSource) $R(draftPadded) $R(shown)] {
            if {$photo ne ""} {
                image delete $photo
            }
        }
    }

    method get {key} {
        return $R($key)
    }

    # The canvas that shows the photo, once the window is built.
    method attach {canvas} {
        set R(canvas) $canvas
    }

    # ------------------------------------------------------------ refreshes

    # Something the view shows changed (<<ViewChanged>>,
    # <<InteractionChanged>>).
    method changed {} {
        my schedule
    }

    # The document shows another slice, or is another one (<<SliceChanged>>).
    method sliceChanged {} {
        set R(slice) {}
        my schedule
    }

    method schedule {} {
        if {$R(pending) eq ""} {
            set R(pending) [after idle [list [self] refresh]]
        }
    }

    method refresh {} {
        set R(pending) {}
        incr R(refreshes)
        my draw
        event generate . <<Drawn>>
    }

    method draft {on} {
        set R(draft) $on
        if {!$on} {
            my schedule
        }
    }

    # ------------------------------------------------------------ drawing

    # Draws the view. The key of each step tells whether its photo already
    # holds what is needed, so a pan or a readout never redoes work.
    method draw {} {
        set view ::view::view
        if {$R(slice) eq ""} {
            set R(slice) [expr {[::view::doc isOpen] ? [::view::doc slice] : "none"}]
        }
        if {$R(slice) eq "none" || [$view get dw] < 1 || [$view get dh] < 1} {
            return
        }
        set method [$view method]
        # While the window is dragged over a gray picture whose last full
        # drawing was slow, the drag is drawn as a draft, and the method
        # chosen once the button is released (the window does not change
        # an RGB picture: nothing to draw anew).
        set drafting [expr {$R(draft) && $R(slow) && [dict get $R(slice) pformat] eq "i16"}]
        if {$drafting} {
            set method point
        }
        set direct [expr {$method eq "point" || ([$view scale] == 1.0 && [::view::identityAtOne $method])}]
        set mapping [$view mapping]
        set planKey [list $mapping [$view get angle] $method $direct]
        if {$planKey ne $R(planKey)} {
            set R(plan) [::view::geometry::plan $mapping [$view get angle] $method $direct]
            set R(planKey) $planKey
            set R(draftPlan) {}
        }
        set slice $R(slice)
        lassign [my rawWindow [$view get level] [$view get ww]] rawLevel rawWidth
        if {[dict get $R(plan) empty]} {
            my DrawNothing
        } elseif {[dict get $R(plan) path] eq "direct"} {
            my DrawDirect $slice $rawLevel $rawWidth
        } elseif {$drafting && [my DraftPlan] ne "none"} {
            my DrawDraft $slice $rawLevel $rawWidth
        } else {
            set start [clock microseconds]
            if {[my DrawTransformed $slice $rawLevel $rawWidth] && !$drafting} {
                set R(slow) [expr {[clock microseconds] - $start > $::view::slowDraw}]
            }
        }
        if {$R(canvas) ne ""} {
            $R(canvas) coords picture {*}$R(place)
        }
    }

    # The plan of the draft of the view planned (geometry::draftPlan),
    # made once per plan; none where a draft would save no work: at full
    # size and above, or where its photos would be much larger than the
    # view (the memory check counts them at draftLimit views).
    method DraftPlan {} {
        if {$R(draftPlan) eq ""} {
            set m [dict get $R(plan) drawn]
            set R(draftPlan) none
            set plan [::view::geometry::draftPlan $m [::view::view get angle]]
            lassign [dict get $plan reduced] rw rh
            lassign [dict get $plan pad] a b
            if {![dict get $plan empty] && ($rw < [dict get $m sw] || $rh < [dict get $m sh]) &&
                    wide($rw + 2 * $a) * ($rh + 2 * $b) <=
                    $::view::draftLimit * wide([dict get $m dw]) * [dict get $m dh]} {
                set R(draftPlan) $plan
            }
        }
        return $R(draftPlan)
    }

    # No pixel of the view shows the picture: a transparent photo.
    method DrawNothing {} {
        set R(path) [dict get $R(plan) path]
        if {$R(shownKey) ne "nothing"} {
            $R(shown) blank
            $R(shown) configure -width 1 -height 1
            set R(shownKey) nothing
        }
        set R(place) {0 0}
    }

    method DrawDirect {slice rawLevel rawWidth} {
        set R(path) direct
        lassign [dict get $R(plan) size] fw fh
        set key [list direct [dict get $slice key] $rawLevel $rawWidth $fw $fh]
        if {$key ne $R(shownKey)} {
            my Resize $R(shown) $fw $fh
            my Raw2image $R(shown) $slice $rawLevel $rawWidth
            set R(shownKey) $key
        }
        set R(place) [dict get $R(plan) place]
    }

    # The cache's photo R(name), made on first use.
    method Photo {name} {
        if {$R($name) eq ""} {
            set R($name) [image create photo]
        }
        return $R($name)
    }

    # The slice by raw2image into the cache's photo R(name) at w x h, unless
    # it holds that already (R(nameKey) is skey).
    method RawInto {name skey w h slice rawLevel rawWidth} {
        if {$skey eq $R(${name}Key)} {
            return
        }
        my Resize [my Photo $name] $w $h
        my Raw2image $R($name) $slice $rawLevel $rawWidth
        set R(${name}Key) $skey
    }

    # Draws through transform from the slice at its own size, framed where
    # the plan says so. Returns 1 when the shown photo was drawn anew, 0
    # when it already held that.
    method DrawTransformed {slice rawLevel rawWidth} {
        set R(path) transform
        set w [dict get $slice width]
        set h [dict get $slice height]
        set skey [list [dict get $slice key] $rawLevel $rawWidth]
        my RawInto source $skey $w $h $slice $rawLevel $rawWidth
        set from $R(source)
        if {[dict get $R(plan) framed]} {
            # The frame reads as transparent where truncation toward zero
            # would read the first column or row again.
            if {$R(framedKey) ne $skey} {
                my Photo framed
                $R(framed) blank
                $R(framed) configure -width [expr {$w + 2}] -height [expr {$h + 2}]
                $R(framed) copy $R(source) -to 1 1 -compositingrule set
                set R(framedKey) $skey
            }
            set from $R(framed)
        }
        lassign [dict get $R(plan) size] pw ph
        set options [dict get $R(plan) options]
        set key [list transform $skey [dict get $R(plan) framed] $pw $ph {*}$options]
        set R(place) [dict get $R(plan) place]
        if {$key eq $R(shownKey)} {
            return 0
        }
        my Resize $R(shown) $pw $ph
        ::phomat::transform $from $R(shown) {*}$options
        set R(shownKey) $key
        return 1
    }

    # Draws the draft of the plan: the slice reduced by raw2image, copied
    # into a photo with an opaque black margin wide enough that every
    # pixel of the shown photo reads inside it, so that transform's result
    # is opaque (Tk takes an opaque photo without building a region of the
    # pixels shown, a good part of a turned drawing's cost) and no frame is
    # needed; on the black canvas it looks the same.
    method DrawDraft {slice rawLevel rawWidth} {
        set R(path) draft
        set plan $R(draftPlan)
        lassign [dict get $plan reduced] rw rh
        lassign [dict get $plan pad] a b
        set skey [list [dict get $slice key] $rawLevel $rawWidth $rw $rh]
        my RawInto draftSource $skey $rw $rh $slice $rawLevel $rawWidth
        set pkey [list {*}$skey $a $b]
        if {$pkey ne $R(draftPaddedKey)} {
            my Photo draftPadded
            # The margin is black again whenever the reduced slice moves in it.
            if {[lrange $R(draftPaddedKey) end-3 end] ne [list $rw $rh $a $b]} {
                set w [expr {$rw + 2 * $a}]
                set h [expr {$rh + 2 * $b}]
                $R(draftPadded) configure -width $w -height $h
                $R(draftPadded) put black -to 0 0 $w $h
            }
            $R(draftPadded) copy $R(draftSource) -to $a $b -compositingrule set
            set R(draftPaddedKey) $pkey
        }
        lassign [dict get $plan size] pw ph
        set options [dict get $plan options]
        set key [list draft $pkey $pw $ph {*}$options]
        set R(place) [dict get $plan place]
        if {$key ne $R(shownKey)} {
            my Resize $R(shown) $pw $ph
            ::phomat::transform $R(draftPadded) $R(shown) {*}$options
            set R(shownKey) $key
        }
    }

    # The window in the slice's stored units, as raw2image takes it: whole
    # numbers within 32 bits, where its own reading stops.
    method rawWindow {level width} {
        set a [dict get $R(slice) slope]
        set a [expr {$a == 0 ? 1.0 : double($a)}]
        list [my Whole [expr {($level - [dict get $R(slice) intercept]) / $a}]] \
             [my Whole [expr {max(1.0, $width / abs($a))}]]
    }

    method Whole {x} {
        expr {round(max(-2147483648.0, min(2147483647.0, $x)))}
    }

    # A photo's size is set only when it changes: setting it costs Tk some
    # milliseconds on a large photo even when it stays (about 4 at 2048²),
    # and a shown photo is displayed anew.
    method Resize {photo w h} {
        if {[image width $photo] != $w || [image height $photo] != $h} {
            $photo configure -width $w -height $h
        }
    }

    method Raw2image {photo slice rawLevel rawWidth} {
        ::phomat::raw2image $photo -file [dict get $slice file] -width [dict get $slice width] \
            -height [dict get $slice height] -pformat [dict get $slice pformat] \
            -wl $rawLevel -ww $rawWidth
    }

    # ------------------------------------------------------------ mapping

    # The mapping of the last drawing, so that what the pointer names is
    # the pixel shown; before one, the view's own.
    method mapping {} {
        if {$R(plan) eq ""} {
            return [::view::view mapping]
        }
        dict get $R(plan) drawn
    }

    # The source point at the centre of canvas pixel (x, y).
    method toSource {x y} {
        ::view::geometry::toSource [my mapping] [expr {$x + 0.5}] [expr {$y + 0.5}]
    }

    # The canvas point of a source point.
    method toScreen {x y} {
        ::view::geometry::toScreen [my mapping] $x $y
    }

    # The source pixel shown by canvas pixel (x, y), {} outside the picture.
    method pixelAt {x y} {
        ::view::geometry::pixelAt [my mapping] $x $y
    }

    # ------------------------------------------------------------ output

    # What the view shows, composed on black as it appears on screen, in a
    # new photo of the view's size that the caller deletes.
    method viewPhoto {} {
        set dw [::view::view get dw]
        set dh [::view::view get dh]
        set flat [image create photo -width $dw -height $dh]
        $flat put black -to 0 0 $dw $dh
        if {![::view::doc isOpen] || $R(shownKey) eq ""} {
            return $flat
        }
        lassign $R(place) px py
        set x0 [expr {max(0, $px)}]
        set y0 [expr {max(0, $py)}]
        set x1 [expr {min($dw, $px + [image width $R(shown)])}]
        set y1 [expr {min($dh, $py + [image height $R(shown)])}]
        if {$x1 > $x0 && $y1 > $y0} {
            $flat copy $R(shown) -from [expr {$x0 - $px}] [expr {$y0 - $py}] \
                [expr {$x1 - $px}] [expr {$y1 - $py}] -to $x0 $y0 -compositingrule overlay
        }
        return $flat
    }

    # Writes what the view shows as PNG; transparent pixels are saved black.
    method savePng {path} {
        set flat [my viewPhoto]
        try {
            $flat write $path -format png
        } finally {
            image delete $flat
        }
    }
}
