# dicom/folder.tcl: the images of a folder, grouped by series and put in
# order. See "The folder index" at the top of dicom.tcl.
#
# Symbolic links: a link to a file is read when the file it leads to lies
# inside the folder (then it is mostly a second name of a file read anyway,
# and counted once); links that lead out of the folder, and every link to a
# folder, are not followed, and counted. So the walk never loops and never
# reads beyond the folder that was opened.

proc ::dicom::scan {dir args} {
    set recursive 1
    set progress {}
    foreach {option value} $args {
        switch -- $option {
            -recursive { set recursive [expr {!!$value}] }
            -progress { set progress $value }
            default { error "unknown option \"$option\": use -recursive or -progress" }
        }
    }
    if {![file isdirectory $dir]} {
        Fail NOFILES $dir "not a folder"
    }
    set root [file normalize $dir]
    set S(unreadable) {}
    set S(refused) {}
    foreach key {other noimage duplicates links} {
        set S($key) 0
    }
    set S(seen) {}
    set S(sops) {}
    set S(files) {}
    set S(slices) {}
    set S(progress) $progress
    Gather S $root $root $recursive
    set files [lsort -dictionary $S(files)]
    set done 0
    foreach path $files {
        Take S $path
        if {$progress ne ""} {
            {*}$progress [expr {double([incr done]) / [llength $files]}]
        }
    }
    set series {}
    dict for {uid slices} $S(slices) {
        lappend series [SeriesEntry $uid $slices]
    }
    set series [lsort -command ::dicom::BySeriesNumber $series]
    set largest -1
    set most 0
    set n 0
    foreach entry $series {
        if {[dict get $entry images] > $most} {
            set most [dict get $entry images]
            set largest $n
        }
        incr n
    }
    dict create folder $dir series $series largest $largest \
        unreadable $S(unreadable) refused $S(refused) other $S(other) \
        noimage $S(noimage) duplicates $S(duplicates) links $S(links)
}

# Collects the regular files below dir (the folder itself when not
# recursive) into S(files), by the rules for links above.
proc ::dicom::Gather {sv root dir recursive} {
    upvar 1 $sv S
    if {[catch {glob -nocomplain -directory $dir *} entries]} {
        lappend S(unreadable) [list $dir [printable "$dir: [ReadError $entries]"]]
        return
    }
    foreach path [concat $entries [glob -nocomplain -directory $dir -types hidden *]] {
        if {$S(progress) ne ""} {
            {*}$S(progress) {}
        }
        if {[file tail $path] in {. ..}} {
            continue
        }
        if {[catch {file lstat $path stat}]} {
            continue
        }
        if {$stat(type) eq "link"} {
            # Where the link leads, with every link on the way resolved.
            set target [file dirname [file normalize [file join $path __]]]
            if {![file isfile $target] || ![Within $root $target]} {
                incr S(links)
                continue
            }
            lappend S(files) $path
        } elseif {$stat(type) eq "directory"} {
            if {$recursive} {
                Gather S $root $path $recursive
            }
        } elseif {$stat(type) eq "file"} {
            lappend S(files) $path
        } else {
            incr S(other)
        }
    }
}

proc ::dicom::Within {root path} {
    expr {$root eq "/" || [string first $root/ $path/] == 0}
}

# Reads one file into the index: its frames go to the slices of its series.
proc ::dicom::Take {sv path} {
    upvar 1 $sv S
    # A file met again under another name (a link, a hard link) is the same
    # device and inode.
    if {![catch {file stat $path stat}] && [Again S seen $stat(dev):$stat(ino)]} {
        return
    }
    try {
        set info [header $path]
    } trap {DICOM NOTDICOM} {} {
        incr S(other)
        return
    } trap {DICOM NOPIXELS} {} {
        incr S(noimage)
        return
    } trap {DICOM UNREADABLE} {message} {
        lappend S(unreadable) [list $path $message]
        return
    } trap {DICOM} {message} {
        lappend S(refused) [list $path $message]
        return
    }
    set sop [dict get $info sop]
    if {$sop ne "" && [Again S sops $sop]} {
        return
    }
    try {
        set frames [frames $info]
    } trap {DICOM} {message} {
        lappend S(refused) [list $path $message]
        return
    }
    dict lappend S(slices) [dict get $info series] {*}$frames
}

# Whether S(set) has key already (a duplicate, counted); else it has now.
proc ::dicom::Again {sv set key} {
    upvar 1 $sv S
    if {[dict exists $S($set) $key]} {
        incr S(duplicates)
        return 1
    }
    dict set S($set) $key 1
    return 0
}

proc ::dicom::ReadError {message} {
    if {[string match -nocase "*permission denied*" $message]} {
        return "permission denied"
    }
    return $message
}

# One series of the index.
proc ::dicom::SeriesEntry {uid slices} {
    set first [lindex $slices 0]
    set size [list [dict get $first columns] [dict get $first rows]]
    set files {}
    foreach slice $slices {
        dict set files [dict get $slice source] 1
        if {[list [dict get $slice columns] [dict get $slice rows]] ne $size} {
            set size {}
        }
    }
    dict create uid $uid description [printable [dict get $first description]] \
        modality [printable [dict get $first modality]] number [dict get $first number] \
        images [llength $slices] files [dict size $files] size $size \
        slices [Order $slices]
}

# Series by number (those without one last), then description and UID.
proc ::dicom::BySeriesNumber {a b} {
    set na [dict get $a number]
    set nb [dict get $b number]
    if {$na ne $nb} {
        if {$na eq ""} { return 1 }
        if {$nb eq ""} { return -1 }
        return [expr {$na < $nb ? -1 : 1}]
    }
    foreach key {description uid} {
        set order [string compare [dict get $a $key] [dict get $b $key]]
        if {$order} {
            return $order
        }
    }
    return 0
}

proc ::dicom::seriesSlices {index n} {
    set series [dict get $index series]
    if {![string is integer -strict $n] || $n < 0 || $n >= [llength $series]} {
        error "no series $n: the folder holds [llength $series]"
    }
    set entry [lindex $series $n]
    set slices [dict get $entry slices]
    if {[dict get $entry size] eq ""} {
        set first [lindex $slices 0]
        foreach slice $slices {
            if {[dict get $slice columns] != [dict get $first columns]
                    || [dict get $slice rows] != [dict get $first rows]} {
                Fail SERIES [dict get $index folder] "the slices of series\
                    [expr {$n + 1}] differ in size: [dict get $first source] is\
                    [dict get $first columns] x [dict get $first rows],\
                    [dict get $slice source] is [dict get $slice columns] x [dict get $slice rows]"
            }
        }
    }
    return $slices
}

proc ::dicom::around {path {index {}}} {
    set info [header $path]
    if {$index eq ""} {
        set index [scan [file dirname $path] -recursive 0]
    }
    set sop [dict get $info sop]
    set id {}
    if {![catch {file stat $path stat}]} {
        set id $stat(dev):$stat(ino)
    }
    set n 0
    foreach entry [dict get $index series] {
        set k 0
        foreach slice [dict get $entry slices] {
            if {[dict get $slice frame] == 0 && (($sop ne "" && [dict get $slice sop] eq $sop)
                    || [SameFile $id [dict get $slice source]])} {
                return [dict create index $index series $n at $k]
            }
            incr k
        }
        incr n
    }
    # The file was read alone but not in its folder (changed since?).
    Fail SERIES $path "is not found again among the files of its folder"
}

proc ::dicom::SameFile {id path} {
    expr {$id ne "" && ![catch {file stat $path stat}] && "$stat(dev):$stat(ino)" eq $id}
}

# The one series in a folder (not below it), for a caller that takes no
# warnings: a damaged file stops it.
proc ::dicom::series {dir} {
    set index [scan $dir -recursive 0]
    # A file that could not be read stops the series with its own error.
    foreach item [concat [dict get $index unreadable] [dict get $index refused]] {
        frames [header [lindex $item 0]]
    }
    set series [dict get $index series]
    if {![llength $series]} {
        Fail NOFILES $dir "holds no DICOM image files"
    }
    if {[llength $series] > 1} {
        set parts {}
        foreach entry $series {
            set uid [dict get $entry uid]
            set n [dict get $entry files]
            set first [lsort -dictionary [lmap slice [dict get $entry slices] {
                file tail [dict get $slice source]
            }]]
            lappend parts "[expr {$uid eq "" ? "(no series UID)" : $uid}]:\
                $n file[expr {$n == 1 ? "" : "s"}], first [lindex $first 0]"
        }
        Fail SERIES $dir "holds [llength $series] series; open one\
            file, or a folder with one series ([join $parts {; }])"
    }
    set slices [dict get [lindex $series 0] slices]
    set first [lindex $slices 0]
    foreach slice [lrange $slices 1 end] {
        foreach key {rows columns samples bits photometric} {
            if {[dict get $slice $key] ne [dict get $first $key]} {
                Fail SERIES $dir "its slices differ in $key:\
                    [file tail [dict get $first path]] has [dict get $first $key],\
                    [file tail [dict get $slice path]] has [dict get $slice $key]"
            }
        }
        if {[dict get $slice decode] ne ""} {
            read [dict get $slice source]
        }
    }
    if {[dict get $first decode] ne ""} {
        read [dict get $first source]
    }
    return $slices
}

# Sorts the slices by the best key that all of them have: the position
# along the slice normal, else the instance number, else the file name; the
# frame and the name break ties.
proc ::dicom::Order {slices} {
    set normal [Normal [dict get [lindex $slices 0] orientation]]
    set byPosition [expr {$normal ne ""}]
    set byInstance 1
    foreach slice $slices {
        if {[dict get $slice position] eq "" || [dict get $slice orientation] eq ""} {
            set byPosition 0
        }
        if {[dict get $slice instance] eq ""} {
            set byInstance 0
        }
    }
    lassign $normal nx ny nz
    set keyed {}
    foreach slice $slices {
        set name [file tail [dict get $slice source]]
        if {$byPosition} {
            lassign [dict get $slice position] x y z
            set primary [expr {$nx * $x + $ny * $y + $nz * $z}]
        } elseif {$byInstance} {
            set primary [dict get $slice instance]
        } else {
            set primary 0
        }
        lappend keyed [list $primary $name [dict get $slice frame] $slice]
    }
    set sorted [lsort -integer -index 2 $keyed]
    # lsort is stable: each sort keeps the order of the one before on ties.
    set sorted [lsort -dictionary -index 1 $sorted]
    set sorted [lsort -real -index 0 $sorted]
    lmap item $sorted {lindex $item 3}
}

# The unit normal of an orientation (row and column direction cosines), or
# empty when they are missing or parallel.
proc ::dicom::Normal {orientation} {
    if {[llength $orientation] != 6} {
        return {}
    }
    lassign $orientation rx ry rz cx cy cz
    set nx [expr {$ry * $cz - $rz * $cy}]
    set ny [expr {$rz * $cx - $rx * $cz}]
    set nz [expr {$rx * $cy - $ry * $cx}]
    set n [expr {sqrt($nx * $nx + $ny * $ny + $nz * $nz)}]
    if {$n < 1e-6} {
        return {}
    }
    list [expr {$nx / $n}] [expr {$ny / $n}] [expr {$nz / $n}]
}
