# The document: what is open (a raw file of one or more slices, a DICOM file
# or a DICOM folder), the slice shown, and access to its samples. raw2image
# reads a picture from the start of a file, so every slice but the one of a
# single-slice raw file is handed to it in a private temporary file; the
# readout, the statistics and the auto window read the samples from that
# same file, never from a list of them.
#
# One Document object stands for one open picture (an empty one for none):
# opening another file makes a new object, and the old one, with its
# temporary files, goes only once the new one has opened. Only this module
# writes a document's state; a change of slice is announced with the
# virtual event <<SliceChanged>> on the main window.

namespace eval ::view {
    # Documents made so far: each has its own number, so that what was
    # drawn from one is never taken for another's.
    variable documents 0
}

oo::class create ::view::Document {
    # State, by key:
    #  serial     this document's number
    #  path       what the user named: raw file, DICOM file or DICOM folder
    #  kind       none, raw or dicom
    #  width height  size of one slice in pixels
    #  pformat    i16 or rgb: the samples of sliceFile
    #  slices     number of slices (0 while nothing is open)
    #  slice      the slice shown, from 0; first: the one to show first
    #  series     DICOM only: the header dict of each slice, in order
    #  extracted  DICOM only: slice -> {file pformat slope intercept} of the
    #             slices extracted so far
    #  sliceFile  the file raw2image reads for the slice shown
    #  slope intercept  value = slope * sample + intercept (1 and 0 for raw)
    #  unit       unit of the values shown ("HU" for CT), or {}
    #  spacing    {row col} pixel spacing in mm, {} when unknown
    #  fileWindow the file's own window {level width}, {} when it has none
    #  temps      the temporary files of this document
    #  readChan   channel on sliceFile for reading samples, {} when closed
    #  spare      raw volumes: {slice file} of the slice made ready ahead in
    #             a file of its own ({} {} until one is)
    #  ahead      the after id of the next slice's preparation, {} for none
    #  sample     {slice col row values} of the last sample read
    #  warnings   what the user is told on opening (a raw file too long)
    variable D

    constructor {path settings} {
        array set D {
            path {} kind none width 0 height 0 pformat i16 slices 0 slice -1 first 0
            series {} extracted {} sliceFile {} slope 1 intercept 0 unit {} spacing {}
            fileWindow {} temps {} readChan {} sample {} warnings {} spare {{} {}} ahead {}
        }
        set D(serial) [incr ::view::documents]
        if {$path eq ""} {
            return
        }
        set D(path) $path
        set name [::view::quoted $path]
        if {![file exists $path]} {
            error "couldn't open $name: there is no such file or folder"
        }
        if {[file isdirectory $path]} {
            my OpenSeries $path [dict get $settings slice]
            return
        }
        # A FIFO with no writer would block raw2image forever, a device would
        # be read without end: only regular files are read.
        file stat $path info
        if {$info(type) ne "file"} {
            error "couldn't open $name: it is a $info(type), not a regular file"
        }
        close [::view::openForReading $path]
        if {[::view::dicomAvailable] && [dicom::probe $path]} {
            my OpenDicom [list [dicom::read $path]] $path [dict get $settings slice]
        } else {
            my OpenRaw $path $settings
        }
    }

    destructor {
        after cancel $D(ahead)
        my CloseChannel
        foreach path $D(temps) {
            ::view::removeTempFile $path
        }
    }

    method get {key} {
        return $D($key)
    }

    method isOpen {} {
        expr {$D(kind) ne "none"}
    }

    # ------------------------------------------------------------ opening

    method OpenRaw {path settings} {
        set name [::view::quoted $path]
        set w [dict get $settings width]
        set h [dict get $settings height]
        set pformat [dict get $settings pformat]
        if {$w < 1 || $h < 1} {
            error "give the picture's size with -width and -height (raw files have no header)"
        }
        ::view::checkPhotoSize "a picture" $w $h
        set bytes [file size $path]
        set need [expr {wide($w) * $h * [::view::sampleBytes $pformat]}]
        # A short file is the usual mistake with raw data: say what size it has.
        if {$bytes < $need} {
            error "couldn't read $name: it holds $bytes bytes,\
                a $w x $h $pformat picture needs $need"
        }
        set warnings {}
        set slices [dict get $settings slices]
        if {$slices > 0} {
            if {$slices * $need > $bytes} {
                error "couldn't read $name: it holds $bytes bytes, $slices\
                    slices of $w x $h $pformat need [expr {$slices * $need}]"
            }
            set n $slices
        } else {
            set n [expr {$bytes / $need}]
        }
        if {$n * $need != $bytes} {
            set rest [expr {$bytes - $n * $need}]
            lappend warnings "$name holds $bytes bytes, not [expr {$n == 1 ? "" : "$n times "}]$need\
                for [expr {$n == 1 ? "a" : "slices of"}] $w x $h $pformat: check the size and\
                format; the last $rest bytes are not shown"
        }
        set first [dict get $settings slice]
        if {$first >= $n} {
            error "-slice [expr {$first + 1}] is past the last slice of $name ($n)"
        }
        array set D [list kind raw width $w height $h pformat $pformat slices $n first $first \
            warnings $warnings]
    }

    method OpenSeries {dir first} {
        if {![::view::dicomAvailable]} {
            error "couldn't open [::view::quoted $dir]: it is a folder, and DICOM support is not installed"
        }
        set series [dicom::series $dir]
        if {[llength $series] == 0} {
            error "couldn't open [::view::quoted $dir]: the folder holds no DICOM slices"
        }
        my OpenDicom $series $dir $first
    }

    # A DICOM slice or series: the size, format and spacing come from the
    # first header. Each number the viewer computes with is checked.
    method OpenDicom {series path first} {
        set name [::view::quoted $path]
        set header [lindex $series 0]
        set w [dict get $header columns]
        set h [dict get $header rows]
        ::view::checkPhotoSize "a picture" $w $h
        foreach info $series {
            if {[dict get $info columns] != $w || [dict get $info rows] != $h} {
                error "couldn't open $name: its slices differ in size\
                    ([::view::quoted [dict get $info path]] is [dict get $info columns] x\
                    [dict get $info rows], not $w x $h)"
            }
        }
        if {$first >= [llength $series]} {
            error "-slice [expr {$first + 1}] is past the last slice of $name ([llength $series])"
        }
        set spacing [dict get $header spacing]
        if {$spacing ne ""} {
            set spacing [list [::view::fileNumber $path "pixel spacing" [lindex $spacing 0] 1e-9 1e6] \
                              [::view::fileNumber $path "pixel spacing" [lindex $spacing 1] 1e-9 1e6]]
        }
        set window {}
        set center [lindex [dict get $header center] 0]
        set width [lindex [dict get $header width] 0]
        if {$center ne "" && $width ne ""} {
            set window [list [::view::fileNumber $path "window center" $center] \
                             [::view::fileNumber $path "window width" $width 1e-12]]
        }
        array set D [list kind dicom series $series slices [llength $series] \
            width $w height $h spacing $spacing fileWindow $window first $first \
            unit [expr {[dict get $header modality] eq "CT" ? "HU" : ""}] warnings {}]
    }

    # Warnings of the opening (a raw file longer than its slices), for the
    # user.
    method warnings {} {
        return $D(warnings)
    }

    # Makes the first slice the one shown: the work of opening, once the
    # picture's size has been found acceptable.
    method load {} {
        my LoadSlice $D(first)
        my PrepareLater [expr {$D(first) + 1}] [expr {$D(first) - 1}]
    }

    # ------------------------------------------------------------ slices

    method setSlice {k} {
        if {$k == $D(slice) || $k < 0 || $k >= $D(slices)} {
            return
        }
        set step [expr {$k > $D(slice) ? 1 : -1}]
        my LoadSlice $k
        event generate . <<SliceChanged>>
        my PrepareLater [expr {$k + $step}] [expr {$k - $step}]
    }

    # Steps through the slices of a volume; the first and last stay put.
    method stepSlice {delta} {
        if {$D(slices) < 2} {
            return
        }
        my setSlice [expr {min(max($D(slice) + $delta, 0), $D(slices) - 1)}]
    }

    # Makes slice k the one raw2image and the readout read.
    method LoadSlice {k} {
        my CloseChannel
        if {$D(kind) eq "dicom"} {
            my Extract $k
            lassign [dict get $D(extracted) $k] D(sliceFile) D(pformat) D(slope) D(intercept)
        } elseif {$D(slices) == 1} {
            set D(sliceFile) $D(path)
        } else {
            # Into the spare file, unless it was made ready ahead; then the
            # files change roles. A copy that fails leaves the file of the
            # slice shown as it was.
            if {[lindex $D(spare) 0] ne $k} {
                my CopyToSpare $k
            }
            set ready [lindex $D(spare) 1]
            set D(spare) [list {} $D(sliceFile)]
            set D(sliceFile) $ready
        }
        set D(slice) $k
    }

    # Each DICOM slice is extracted once: going back to it costs nothing.
    method Extract {k} {
        if {[dict exists $D(extracted) $k]} {
            return
        }
        set file [my NewTempFile]
        set info [lindex $D(series) $k]
        set format [dicom::extract $info $file]
        set where [dict get $info path]
        dict set D(extracted) $k [list $file [dict get $format pformat] \
            [::view::fileNumber $where "rescale slope" [dict get $format a] 1e-12] \
            [::view::fileNumber $where "rescale intercept" [dict get $format b]]]
    }

    # Slice k of a raw volume into the spare file (made on first use). The
    # file holds a slice or nothing: it is written over, not truncated
    # (every slice has the same size), which spares the file system freeing
    # and finding its blocks again, in large buffers. Should the file have
    # shrunk since it was opened, the copy is refused and the spare holds
    # no slice.
    method CopyToSpare {k} {
        set file [lindex $D(spare) 1]
        set D(spare) [list {} $file]
        if {$file eq ""} {
            set file [my NewTempFile]
            set D(spare) [list {} $file]
        }
        set bytes [expr {wide($D(width)) * $D(height) * [::view::sampleBytes $D(pformat)]}]
        set in [::view::openForReading $D(path)]
        try {
            set out [open $file {WRONLY BINARY}]
            try {
                chan configure $in -buffersize 1048576
                chan configure $out -buffersize 1048576
                chan seek $in [expr {$k * $bytes}]
                set copied [chan copy $in $out -size $bytes]
            } finally {
                close $out
            }
        } finally {
            close $in
        }
        if {$copied != $bytes} {
            error "couldn't read [::view::quoted $D(path)]: slice [expr {$k + 1}] lacks\
                [expr {$bytes - $copied}] of its $bytes bytes (the file shrank since it was opened)"
        }
        set D(spare) [list $k $file]
    }

    # Prepares a slice once Tk is idle and has handled the events that came
    # meanwhile (after idle, then a timer: the drawing of the slice shown
    # comes first, and no event waits for both), so that a step there needs
    # no copy or extraction: the first of the slices given that exists (the
    # next in the direction of the last step, else the one behind, at the
    # ends), one slice at most, and a step before it ran cancels it.
    method PrepareLater {args} {
        after cancel $D(ahead)
        set D(ahead) {}
        foreach k $args {
            if {$k >= 0 && $k < $D(slices) && $k != $D(slice)} {
                set D(ahead) [after idle [list [namespace which my] PrepareSoon $k]]
                return
            }
        }
    }

    method PrepareSoon {k} {
        set D(ahead) [after 0 [list [namespace which my] Prepare $k]]
    }

    # A failure here says nothing: the user asked for no slice yet, and
    # showing the slice will report it.
    method Prepare {k} {
        set D(ahead) {}
        if {$k == $D(slice)} {
            return
        }
        if {$D(kind) eq "dicom"} {
            catch {my Extract $k}
        } elseif {[lindex $D(spare) 0] ne $k} {
            catch {my CopyToSpare $k}
        }
    }

    # A temporary file of this document, removed with it.
    method NewTempFile {} {
        set path [::view::tempFile]
        lappend D(temps) $path
        return $path
    }

    method CloseChannel {} {
        if {$D(readChan) ne ""} {
            catch {close $D(readChan)}
            set D(readChan) {}
        }
        set D(sample) {}
    }

    # What the slice shown is, for whoever draws it: key (which slice of
    # which document), file, width, height, pformat, and slope and
    # intercept (value = slope * sample + intercept).
    method slice {} {
        dict create key [list $D(serial) $D(slice)] file $D(sliceFile) \
            width $D(width) height $D(height) pformat $D(pformat) \
            slope $D(slope) intercept $D(intercept)
    }

    # ------------------------------------------------------------ samples

    # The bytes of count pixels from pixel (col, row) on.
    method readBytes {col row count} {
        if {$D(readChan) eq ""} {
            set D(readChan) [::view::openForReading $D(sliceFile)]
        }
        set bpp [::view::sampleBytes $D(pformat)]
        chan seek $D(readChan) [expr {(wide($row) * $D(width) + $col) * $bpp}]
        read $D(readChan) [expr {$count * $bpp}]
    }

    # The samples of count pixels from pixel (col, row) on, as a flat list:
    # one value a pixel for i16, three for rgb.
    method readSamples {col row count} {
        set bytes [my readBytes $col $row $count]
        if {$D(pformat) eq "i16"} {
            binary scan $bytes s* values
        } else {
            binary scan $bytes cu* values
        }
        return $values
    }

    # The samples of pixel (col, row), read once while the pointer stays on
    # it; {} when the file no longer holds them.
    method sampleAt {col row} {
        set key [list $D(slice) $col $row]
        if {[lrange $D(sample) 0 2] ne $key} {
            set values [my readSamples $col $row 1]
            if {[llength $values] < ($D(pformat) eq "i16" ? 1 : 3)} {
                set values {}
            }
            set D(sample) [list {*}$key $values]
        }
        lindex $D(sample) 3
    }

    # Readout text for source pixel (col, row), {} outside the picture.
    method readout {col row} {
        if {$col < 0 || $row < 0 || $col >= $D(width) || $row >= $D(height)} {
            return {}
        }
        set values [my sampleAt $col $row]
        if {$values eq ""} {
            return {}
        }
        if {$D(pformat) eq "i16"} {
            set text "value [my modality [lindex $values 0]]"
            if {$D(unit) ne ""} {
                append text " $D(unit)"
            }
        } else {
            set text [format "R %d  G %d  B %d" {*}$values]
        }
        return "x $col  y $row  $text"
    }

    # The value shown for a stored sample: CT numbers for DICOM data.
    method modality {sample} {
        set value [expr {$D(slope) * $sample + $D(intercept)}]
        if {abs($value) < 1e15 && $value == round($value)} {
            return [expr {round($value)}]
        }
        format %.6g $value
    }

    # An automatic window from the samples of the slice shown: minmax spans
    # them all, percentile the 1st to the 99th percentile. Both are exact:
    # see stats.tcl for how the ranks are found without a list of every
    # sample.
    method autoWindow {how} {
        set n [expr {wide($D(width)) * $D(height)}]
        set last [expr {$n - 1}]
        if {$how eq "minmax"} {
            set ranks [list 0 $last]
        } else {
            set ranks [list [expr {int(0.01 * $last)}] [expr {int(ceil(0.99 * $last))}]]
        }
        lassign [::view::sliceRanks [self] $ranks] lo hi
        set lo [my modality $lo]
        set hi [my modality $hi]
        # raw2image shows the value level - width/2 black and level + width/2
        # white, so this window spans lo to hi.
        set level [expr {($lo + $hi) / 2.0}]
        if {[string is entier $lo] && [string is entier $hi]} {
            set level [expr {round($level)}]
        }
        list $level [expr {max(1, $hi - $lo)}]
    }

    # The window a newly opened picture starts with when the command line
    # gives none: the file's own, else for DICOM gray the percentile auto
    # window, else {} (the viewer's default).
    method initialWindow {} {
        if {$D(fileWindow) ne ""} {
            return $D(fileWindow)
        }
        if {$D(kind) eq "dicom" && $D(pformat) eq "i16"} {
            return [my autoWindow percentile]
        }
        return {}
    }
}

# A number the viewer takes from a file, checked: finite, and within lo to
# hi in magnitude; else a message that names the file and the value.
proc ::view::fileNumber {path what value {lo 0} {hi 1e12}} {
    if {![isFinite $value] || abs($value) > $hi || abs($value) < $lo} {
        error "couldn't open [quoted $path]: its $what [printable $value] is out of\
            range (a finite number [expr {$lo > 0 ? "from $lo " : ""}]up to $hi in size)"
    }
    expr {double($value)}
}

# A channel for reading the file, or a message that names it and says why
# not ("permission denied").
proc ::view::openForReading {path} {
    if {[catch {open $path rb} chan options]} {
        set code [dict get $options -errorcode]
        set reason [expr {[lindex $code 0] eq "POSIX" ? [lindex $code 2] : $chan}]
        error "couldn't open [quoted $path]: $reason"
    }
    return $chan
}

proc ::view::dicomAvailable {} {
    expr {[namespace exists ::dicom] && [llength [info commands ::dicom::probe]]}
}

# ---------------------------------------------------------------- temporary files

# A temporary file in the viewer's private directory (scratch.tcl),
# removed on exit: every temporary file of the viewer is made here.
proc ::view::tempFile {} {
    lassign [scratch::create] path chan
    close $chan
    return $path
}

# Removes one temporary file.
proc ::view::removeTempFile {path} {
    scratch::remove $path
}

# Removes every temporary file left, with the private directory: on every
# way out.
proc ::view::removeTemps {} {
    scratch::cleanup
}
