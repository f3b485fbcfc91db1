# What is open: a raw file of one or more slices, a DICOM file or a DICOM
# folder. raw2image reads a picture from the start of a file, so every slice
# but the one of a single-slice raw file is handed to it in a private
# temporary file, removed on exit. The readout, the statistics and the auto
# window read the samples from that same file.

# Opens the path with the size and format in V (for raw files) and shows
# its slice V(slice). Returns a list of warnings for the user. On error
# V is left for the caller to restore.
proc ::view::openPicture {path} {
    variable V
    if {$path eq ""} {
        error "no file to show"
    }
    if {![file exists $path]} {
        error "couldn't open $path: there is no such file or folder"
    }
    if {[file isdirectory $path]} {
        return [openSeries $path]
    }
    # A FIFO with no writer would block raw2image forever, a device would
    # be read without end: only regular files are read.
    file stat $path info
    if {$info(type) ne "file"} {
        error "couldn't open $path: it is a $info(type), not a regular file"
    }
    if {[dicomAvailable] && [dicom::probe $path]} {
        return [openDicom [list [dicom::read $path]] $path]
    }
    return [openRaw $path]
}

proc ::view::dicomAvailable {} {
    expr {[namespace exists ::dicom] && [llength [info commands ::dicom::probe]]}
}

proc ::view::openRaw {path} {
    variable V
    set w $V(width)
    set h $V(height)
    if {$w < 1 || $h < 1} {
        error "give the picture's size with -width and -height (raw files have no header)"
    }
    checkPhotoSize "a picture" $w $h
    set bytes [file size $path]
    set need [expr {wide($w) * $h * [sampleBytes $V(pformat)]}]
    # A short file is the usual mistake with raw data: say what size it has.
    if {$bytes < $need} {
        error "couldn't read $path: it holds $bytes bytes,\
            a $w x $h $V(pformat) picture needs $need"
    }
    set warnings {}
    if {$V(slices) > 0} {
        if {$V(slices) * $need > $bytes} {
            error "couldn't read $path: it holds $bytes bytes, $V(slices)\
                slices of $w x $h $V(pformat) need [expr {$V(slices) * $need}]"
        }
        set n $V(slices)
    } else {
        set n [expr {$bytes / $need}]
    }
    if {$n * $need != $bytes} {
        set rest [expr {$bytes - $n * $need}]
        lappend warnings "$path holds $bytes bytes, not [expr {$n == 1 ? "" : "$n times "}]$need\
            for [expr {$n == 1 ? "a" : "slices of"}] $w x $h $V(pformat): check the size and\
            format; the last $rest bytes are not shown"
    }
    if {$V(slice) >= $n} {
        error "-slice [expr {$V(slice) + 1}] is past the last slice of $path ($n)"
    }
    set V(file) $path
    set V(kind) raw
    set V(slices) $n
    set V(series) {}
    set V(spacing) {}
    set V(unit) {}
    set V(slope) 1
    set V(intercept) 0
    set V(sliceKey) {}
    if {!$V(windowSet)} {
        set V(level) 40
        set V(ww) 400
    }
    loadSlice $V(slice)
    set V(level0) $V(level)
    set V(ww0) $V(ww)
    return $warnings
}

proc ::view::openSeries {dir} {
    if {![dicomAvailable]} {
        error "couldn't open $dir: it is a folder, and DICOM support is not installed"
    }
    set series [dicom::series $dir]
    if {[llength $series] == 0} {
        error "couldn't open $dir: the folder holds no DICOM slices"
    }
    openDicom $series $dir
}

# A DICOM slice or series: the size, format and spacing come from the first
# header; the window from the file unless -wl or -ww was given.
proc ::view::openDicom {series path} {
    variable V
    set first [lindex $series 0]
    set w [dict get $first columns]
    set h [dict get $first rows]
    checkPhotoSize "a picture" $w $h
    foreach info $series {
        if {[dict get $info columns] != $w || [dict get $info rows] != $h} {
            error "couldn't open $path: its slices differ in size\
                ([dict get $info path] is [dict get $info columns] x [dict get $info rows],\
                not $w x $h)"
        }
    }
    if {$V(slice) >= [llength $series]} {
        error "-slice [expr {$V(slice) + 1}] is past the last slice of $path ([llength $series])"
    }
    set V(file) $path
    set V(kind) dicom
    set V(series) $series
    set V(slices) [llength $series]
    set V(width) $w
    set V(height) $h
    set V(spacing) [dict get $first spacing]
    set V(unit) [expr {[dict get $first modality] eq "CT" ? "HU" : ""}]
    set V(sliceKey) {}
    set V(extracted) {}
    loadSlice $V(slice)
    if {!$V(windowSet) && $V(pformat) eq "i16"} {
        set center [dict get $first center]
        set width [dict get $first width]
        if {$center ne "" && $width ne ""} {
            set V(level) [lindex $center 0]
            set V(ww) [lindex $width 0]
        } else {
            lassign [autoWindow percentile] V(level) V(ww)
        }
    }
    set V(level0) $V(level)
    set V(ww0) $V(ww)
    return {}
}

# A temporary file in the viewer's private directory (scratch.tcl),
# removed on exit.
proc ::view::tempFile {} {
    variable V
    lassign [scratch::create] path chan
    close $chan
    lappend V(temps) $path
    return $path
}

proc ::view::removeTemps {} {
    variable V
    closeReadout
    scratch::cleanup
    set V(temps) {}
}

# Makes slice k the one raw2image and the readout read.
proc ::view::loadSlice {k} {
    variable V
    if {$V(sliceKey) eq [list $V(file) $k]} {
        return
    }
    closeReadout
    if {$V(kind) eq "dicom"} {
        # Each slice is extracted once: going back to it costs nothing.
        if {![dict exists $V(extracted) $k]} {
            set file [tempFile]
            set format [dicom::extract [lindex $V(series) $k] $file]
            dict set V(extracted) $k [list $file [dict get $format pformat] \
                [dict get $format a] [dict get $format b]]
        }
        lassign [dict get $V(extracted) $k] V(sliceFile) V(pformat) V(slope) V(intercept)
    } elseif {$V(slices) == 1} {
        set V(sliceFile) $V(file)
    } else {
        if {$V(sliceFile) eq "" || $V(sliceFile) ni $V(temps)} {
            set V(sliceFile) [tempFile]
        }
        set bytes [expr {wide($V(width)) * $V(height) * [sampleBytes $V(pformat)]}]
        set in [open $V(file) rb]
        set out [open $V(sliceFile) wb]
        try {
            chan seek $in [expr {$k * $bytes}]
            chan copy $in $out -size $bytes
        } finally {
            close $in
            close $out
        }
    }
    set V(slice) $k
    set V(sliceKey) [list $V(file) $k]
}

proc ::view::closeReadout {} {
    variable V
    forgetSliceChars
    if {$V(readChan) ne ""} {
        catch {close $V(readChan)}
        set V(readChan) {}
    }
}

# The bytes of count pixels from pixel (col, row) on.
proc ::view::readBytes {col row count} {
    variable V
    if {$V(readChan) eq ""} {
        set V(readChan) [open $V(sliceFile) rb]
    }
    set bpp [sampleBytes $V(pformat)]
    chan seek $V(readChan) [expr {(wide($row) * $V(width) + $col) * $bpp}]
    read $V(readChan) [expr {$count * $bpp}]
}

# The samples of count pixels from pixel (col, row) on, as a flat list:
# one value a pixel for i16, three for rgb.
proc ::view::readSamples {col row count} {
    variable V
    set bytes [readBytes $col $row $count]
    if {$V(pformat) eq "i16"} {
        binary scan $bytes s* values
    } else {
        binary scan $bytes cu* values
    }
    return $values
}

# The value shown for a stored sample: CT numbers for DICOM data.
proc ::view::modality {sample} {
    variable V
    set value [expr {$V(slope) * $sample + $V(intercept)}]
    if {$value == round($value)} {
        return [expr {round($value)}]
    }
    format %.6g $value
}

# The window in the file's stored units, as raw2image takes it.
proc ::view::rawWindow {} {
    variable V
    set a $V(slope)
    if {$a == 0} {
        set a 1
    }
    list [expr {round(($V(level) - $V(intercept)) / double($a))}] \
         [expr {max(1, round($V(ww) / abs(double($a))))}]
}

# Readout text for source pixel (col, row), {} outside the picture.
proc ::view::readout {col row} {
    variable V
    if {$col < 0 || $row < 0 || $col >= $V(width) || $row >= $V(height)} {
        return {}
    }
    set values [readSamples $col $row 1]
    if {[llength $values] < ($V(pformat) eq "i16" ? 1 : 3)} {
        return {}
    }
    if {$V(pformat) eq "i16"} {
        set text "value [modality [lindex $values 0]]"
        if {$V(unit) ne ""} {
            append text " $V(unit)"
        }
    } else {
        set text [format "R %d  G %d  B %d" {*}$values]
    }
    return "x $col  y $row  $text"
}

# An automatic window from the samples of the slice shown: minmax spans
# them all, percentile the 1st to the 99th percentile. Both are exact: see
# stats.tcl for how the ranks are found without a list of every sample.
proc ::view::autoWindow {how} {
    variable V
    set n [expr {wide($V(width)) * $V(height)}]
    set last [expr {$n - 1}]
    if {$how eq "minmax"} {
        set ranks [list 0 $last]
    } else {
        set ranks [list [expr {int(0.01 * $last)}] [expr {int(ceil(0.99 * $last))}]]
    }
    lassign [sliceRanks $ranks] lo hi
    set lo [modality $lo]
    set hi [modality $hi]
    # raw2image shows the value level - width/2 black and level + width/2
    # white, so this window spans lo to hi.
    set level [expr {($lo + $hi) / 2.0}]
    if {[string is entier $lo] && [string is entier $hi]} {
        set level [expr {round($level)}]
    }
    list $level [expr {max(1, $hi - $lo)}]
}
