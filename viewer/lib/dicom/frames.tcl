# dicom/frames.tcl: the frames of a file as slices. A multi-frame file
# shares its header's rescale, window and geometry; an Enhanced CT or MR file
# gives them in functional groups, shared by every frame or per frame, and a
# frame's own value wins over the shared one, which wins over the top level.

namespace eval ::dicom {
    # The values a functional group can give: the macro's sequence key, the
    # key of the value in its item and in the slice dict, and what the
    # difference is called when frames disagree.
    variable frameValues {
        measures    spacing     spacing     spacing
        measures    thickness   thickness   thickness
        measures    between     between     spacing
        planePos    position    position    {}
        planeOrient orientation orientation orientation
        rescale     slope       slope       rescale
        rescale     intercept   intercept   rescale
        voi         center      center      window
        voi         width       width       window
    }
}

proc ::dicom::frames {info} {
    variable frameValues
    variable names
    set path [dict get $info source]
    lassign [dict get $info groups] shared perFrame
    dict unset info groups
    set n [dict get $info frames]
    set length [dict get $info length]
    set offset [dict get $info offset]
    if {$perFrame ne "" && [llength $perFrame] != $n} {
        Fail VALUE $path "[dict get $names perFrame] holds [llength $perFrame]\
            items for $n frames" perFrame
    }
    set shared [lindex $shared 0]
    set slices {}
    for {set k 0} {$k < $n} {incr k} {
        set slice $info
        dict set slice frame $k
        if {$length > 0} {
            dict set slice offset [expr {$offset + $k * $length}]
        }
        set own [lindex $perFrame $k]
        set given {}
        foreach {macro key sliceKey what} $frameValues {
            set value [GroupValue $own $shared $macro $key]
            if {$value ne ""} {
                dict set given $sliceKey $value
            }
        }
        if {[dict size $given]} {
            set slice [FrameSlice $path $slice $given]
        }
        lappend slices $slice
    }
    set differ [Differences $slices]
    if {$differ ne ""} {
        set slices [lmap slice $slices {dict set slice differ $differ}]
    }
    return $slices
}

# A value from the frame's own item of a macro, else the shared one.
proc ::dicom::GroupValue {own shared macro key} {
    foreach group [list $own $shared] {
        if {[dict exists $group $macro]} {
            set item [lindex [dict get $group $macro] 0]
            if {[dict exists $item $key] && [dict get $item $key] ne ""} {
                return [dict get $item $key]
            }
        }
    }
    return {}
}

# The slice with the values its functional groups give, checked as the top
# level's are.
proc ::dicom::FrameSlice {path slice given} {
    variable names
    dict for {key value} $given {
        switch -- $key {
            spacing {
                dict set slice spacing [Spacing $path $given spacing]
            }
            position {
                dict set slice position [Exactly $path $given position 3]
            }
            orientation {
                dict set slice orientation [Exactly $path $given orientation 6]
                CheckOrientation $path $slice
            }
            slope - intercept - thickness - between {
                dict set slice $key [expr {double([lindex $value 0])}]
            }
        }
    }
    if {[dict get $slice slope] == 0} {
        Fail VALUE $path "[dict get $names slope] of frame [expr {[dict get $slice frame] + 1}] is 0" slope
    }
    if {[dict exists $given center] || [dict exists $given width]} {
        set window [dict create center [Value $given center [dict get $slice center]] \
            width [Value $given width [dict get $slice width]]]
        lassign [Window $window] center width warning
        dict set slice center $center
        dict set slice width $width
        if {$warning ne "" && $warning ni [dict get $slice warnings]} {
            dict lappend slice warnings $warning
        }
    }
    return $slice
}

# What differs between the slices: the names of frameValues, in its order.
proc ::dicom::Differences {slices} {
    variable frameValues
    set first [lindex $slices 0]
    set differ {}
    foreach {macro key sliceKey what} $frameValues {
        if {$what eq "" || $what in $differ} {
            continue
        }
        foreach slice $slices {
            if {[dict get $slice $sliceKey] ne [dict get $first $sliceKey]} {
                lappend differ $what
                break
            }
        }
    }
    return $differ
}
