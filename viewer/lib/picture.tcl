# The document: what is open (a raw file of one or more slices, a DICOM
# file, its series or a DICOM folder's series: opening.tcl says which
# slices), the slice shown, and access to its samples. raw2image reads a
# picture from the start of a file, so every slice but the one of a
# single-slice raw file is handed to it in a private temporary file; the
# readout, the statistics and the auto window read the samples from that
# same file, never from a list of them. While inverted, raw2image is handed
# a copy with every sample turned round instead, and the line that keeps
# the values; the readers keep the true file.
#
# Files whose samples gdcmconv must decode go through the document's
# DecodeQueue (decodes.tcl); in the window a slice is shown only once its
# file is decoded, and the slice shown until then stays.
#
# One Document object stands for one open picture (an empty one for none):
# opening another file makes a new object, and the old one, with its
# temporary files, goes only once the new one has opened. Only this module
# writes a document's state; it announces on the main window a change of
# slice (<<SliceChanged>>), the progress of its decodes (<<DocumentBusy>>)
# and a slice asked for that could not be decoded (<<DecodeFailed>>, the
# message as the event's data).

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
    #  slice      the slice shown, from 0 (-1 before the first is loaded);
    #             first: the one to show first
    #  headers    DICOM only: the slice dict of each slice, in order (a
    #             frame of a multi-frame file is a slice)
    #  index      DICOM only: the folder index whose series list the series
    #             window shows (the folder opened, or the folder of a file
    #             opened with its series), {} for a file kept alone
    #  chosen     the n (from 0) of the series of index that is open, or {}
    #  choice     when the folder held several series and none was asked
    #             for (the one with the most images opened), the warning
    #             that says so and names the others; else {}
    #  alone      1 for a DICOM file that opened without other slices
    #  extracted  DICOM only: slice -> {file pformat slope intercept spacing}
    #             of the slices extracted so far
    #  decodes    DICOM only: the DecodeQueue of the files whose samples
    #             gdcmconv decodes, {} when none need it
    #  wanted     the slice to show once its file is decoded, {} for none
    #  onLoaded   the command of load -command until it is called, {}
    #  async      1 once load -command was used: slices that need decoding
    #             are decoded beside the event loop
    #  sliceFile  the file of the slice shown, with its true samples: the
    #             readout, the statistics and the auto window read it
    #  slope intercept  value = slope * sample + intercept (1 and 0 for raw)
    #  invert     1 while black and white are swapped
    #  shown      {file slope intercept} of what raw2image reads: sliceFile,
    #             or while inverted its copy with every sample s as -1 - s
    #             and the line that keeps the values (-slope, intercept -
    #             slope)
    #  inverted   slice -> its inverted copy (DICOM); for raw volumes the one
    #             copy of the slice shown, written again for each slice
    #  invertedSpare  raw volumes: {slice file} of the inverted copy made
    #             ahead beside the spare ({} {} until one is)
    #  unit       unit of the values shown ("HU" for CT), or {}
    #  spacing    {row col} pixel spacing in mm of the slice shown, {} when
    #             unknown
    #  fileWindow the file's own window {level width}, {} when it has none
    #  temps      the temporary files of this document
    #  readChan   channel on sliceFile for reading samples, {} when closed
    #  spare      raw volumes: {slice file} of the slice made ready ahead in
    #             a file of its own ({} {} until one is)
    #  ahead      the after id of the next slice's preparation, {} for none
    #  sample     {slice col row values} of the last sample read
    #  warnings   what the user is told on opening
    variable D

    constructor {path settings} {
        array set D {
            path {} kind none width 0 height 0 pformat i16 slices 0 slice -1 first 0
            headers {} index {} chosen {} choice {} alone 0 extracted {} decodes {}
            wanted {} onLoaded {} async 0 sliceFile {} slope 1 intercept 0 invert 0
            shown {} inverted {} unit {} spacing {} fileWindow {} temps {} readChan {}
            sample {} warnings {} spare {{} {}} ahead {} invertedSpare {{} {}}
        }
        set D(serial) [incr ::view::documents]
        if {$path eq ""} {
            return
        }
        foreach {key default} {slice {} series {} single 0} {
            if {![dict exists $settings $key]} {
                dict set settings $key $default
            }
        }
        set D(path) $path
        set name [::view::quoted $path]
        if {![file exists $path]} {
            error "couldn't open $name: there is no such file or folder"
        }
        if {[file isdirectory $path]} {
            if {![::view::dicomAvailable]} {
                error "couldn't open $name: it is a folder, and DICOM support is not installed"
            }
            my OpenDicom [::view::dicomOpening $path $settings]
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
            my OpenDicom [::view::dicomOpening $path $settings]
        } else {
            if {[dict get $settings series] ne ""} {
                error "-series chooses a series of a DICOM folder or file; $name is a raw file"
            }
            my OpenRaw $path $settings
        }
    }

    destructor {
        after cancel $D(ahead)
        my CloseChannel
        if {$D(decodes) ne ""} {
            $D(decodes) destroy
        }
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
        if {$first eq ""} {
            set first 0
        }
        if {$first >= $n} {
            error "-slice [expr {$first + 1}] is past the last slice of $name ($n)"
        }
        array set D [list kind raw width $w height $h pformat $pformat slices $n first $first \
            warnings $warnings]
    }

    # DICOM slices (see opening.tcl for which): the size and the file's
    # window come from the slice shown first; each number the viewer
    # computes with is checked when its slice is loaded.
    method OpenDicom {opening} {
        set headers [dict get $opening slices]
        set first [dict get $opening first]
        set header [lindex $headers $first]
        set w [dict get $header columns]
        set h [dict get $header rows]
        ::view::checkPhotoSize "a picture" $w $h
        set where [dict get $header source]
        set window {}
        set center [lindex [dict get $header center] 0]
        set width [lindex [dict get $header width] 0]
        if {$center ne "" && $width ne ""} {
            set window [list [::view::fileNumber $where "window center" $center] \
                             [::view::fileNumber $where "window width" $width 1e-12]]
        }
        set sources {}
        foreach info $headers {
            if {[dict get $info decode] ne ""} {
                dict set sources [dict get $info source] 1
            }
        }
        if {[dict size $sources]} {
            set D(decodes) [::view::DecodeQueue new [::view::scratch::dir] \
                [list [namespace which my] Decoded]]
        }
        array set D [list kind dicom headers $headers slices [llength $headers] \
            width $w height $h fileWindow $window first $first \
            pformat [expr {[dict get $header samples] == 3 ? "rgb" : "i16"}] \
            index [dict get $opening index] chosen [dict get $opening chosen] \
            choice [dict get $opening choice] alone [dict get $opening alone] \
            unit [expr {[dict get $header modality] eq "CT" ? "HU" : ""}] \
            warnings [dict get $opening warnings]]
    }

    # Warnings of the opening, for the user.
    method warnings {} {
        return $D(warnings)
    }

    # Makes the first slice the one shown: the work of opening, once the
    # picture's size has been found acceptable. Without -command it waits
    # for any decoding and returns 1. With -command cmd, a first slice that
    # must be decoded is decoded beside the event loop: load returns 0, and
    # cmd is called with "ready" once the slice is loaded or with "error
    # message"; otherwise it is loaded at once and load returns 1.
    method load {args} {
        if {[llength $args] == 2 && [lindex $args 0] eq "-command"} {
            set D(async) 1
            if {![my Ready $D(first)]} {
                set D(onLoaded) [lindex $args 1]
                set D(wanted) $D(first)
                my Want $D(first) 1
                return 0
            }
        } elseif {[llength $args]} {
            error "wrong arguments: load ?-command cmd?"
        }
        my LoadSlice $D(first)
        my Prefetch
        my PrepareLater [expr {$D(first) + 1}] [expr {$D(first) - 1}]
        return 1
    }

    # ------------------------------------------------------------ slices

    method setSlice {k} {
        if {$k < 0 || $k >= $D(slices)} {
            return
        }
        if {$k == $D(slice)} {
            set D(wanted) {}
            return
        }
        if {$D(async) && ![my Ready $k]} {
            set failure [$D(decodes) failure [dict get [lindex $D(headers) $k] source]]
            if {$failure ne ""} {
                set D(wanted) {}
                error $failure
            }
            # The slice shown stays, and says so, until this one is decoded:
            # what the window shows and reads out is always one slice.
            set D(wanted) $k
            my Want $k 1
            my Busy
            return
        }
        set D(wanted) {}
        set step [expr {$k > $D(slice) ? 1 : -1}]
        my LoadSlice $k
        event generate . <<SliceChanged>>
        my PrepareLater [expr {$k + $step}] [expr {$k - $step}]
    }

    # Steps through the slices of a volume; the first and last stay put.
    # Steps go on from the slice asked for while it waits for its decoding.
    method stepSlice {delta} {
        if {$D(slices) < 2} {
            return
        }
        set from [expr {$D(wanted) ne "" ? $D(wanted) : $D(slice)}]
        my setSlice [expr {min(max($from + $delta, 0), $D(slices) - 1)}]
    }

    # Black and white swapped or not: the picture drawn changes, the values
    # read out and measured do not.
    method setInvert {on} {
        set on [expr {!!$on}]
        if {$on == $D(invert)} {
            return
        }
        set D(invert) $on
        if {$D(slice) >= 0} {
            my Show
            event generate . <<SliceChanged>>
            my PrepareLater [expr {$D(slice) + 1}] [expr {$D(slice) - 1}]
        }
    }

    # Whether slice k can be loaded now, without waiting for a decode.
    method Ready {k} {
        if {$D(kind) ne "dicom"} {
            return 1
        }
        set info [lindex $D(headers) $k]
        expr {[dict get $info decode] eq "" || [dict exists $D(extracted) $k]
              || [$D(decodes) frames [dict get $info source]] ne ""}
    }

    # The frame dict that slice k's samples are read from: the file's, or
    # its decoded copy's (decoded now when the document does not wait for
    # decodes beside the event loop).
    method FrameInfo {k} {
        set info [lindex $D(headers) $k]
        if {[dict get $info decode] eq ""} {
            return $info
        }
        set source [dict get $info source]
        set frames [$D(decodes) frames $source]
        if {$frames eq ""} {
            set failure [$D(decodes) failure $source]
            if {$failure ne ""} {
                error $failure
            }
            set frames [$D(decodes) decodeNow $source $info]
        }
        lindex $frames [dict get $info frame]
    }

    method Want {k first} {
        set info [lindex $D(headers) $k]
        $D(decodes) want [dict get $info source] $info $first
    }

    # After the first slice: the other files that need decoding, nearest
    # first, so that stepping through the slices soon needs no waiting.
    method Prefetch {} {
        if {!$D(async) || $D(decodes) eq ""} {
            return
        }
        set order {}
        for {set k 0} {$k < $D(slices)} {incr k} {
            lappend order [list [expr {abs($k - $D(slice))}] $k]
        }
        foreach pair [lsort -integer -index 0 $order] {
            set k [lindex $pair 1]
            if {![my Ready $k]} {
                my Want $k 0
            }
        }
    }

    # The queue's news: a file decoded or refused, or a second more of one.
    method Decoded {event args} {
        if {$event in {done failed} && $D(wanted) ne ""} {
            set k $D(wanted)
            set source [dict get [lindex $D(headers) $k] source]
            if {$event eq "failed" && [lindex $args 0] eq $source} {
                set D(wanted) {}
                my Failed [lindex $args 1]
            } elseif {[my Ready $k]} {
                set D(wanted) {}
                if {[catch {my LoadSlice $k} message]} {
                    my Failed $message
                } elseif {$D(onLoaded) ne ""} {
                    my Loaded ready
                    my Prefetch
                    my PrepareLater [expr {$k + 1}] [expr {$k - 1}]
                } else {
                    event generate . <<SliceChanged>>
                    my PrepareLater [expr {$k + 1}] [expr {$k - 1}]
                }
            }
        }
        my Busy
    }

    # The application hears of the end of a load and of a failed decode
    # from the event loop, not inside this call: what it does then (show a
    # message, drop this document) must not happen under the queue's feet.
    method Failed {message} {
        if {$D(onLoaded) ne ""} {
            my Loaded error $message
        } else {
            event generate . <<DecodeFailed>> -data $message -when tail
        }
    }

    method Loaded {args} {
        set command $D(onLoaded)
        set D(onLoaded) {}
        after idle [list {*}$command {*}$args]
    }

    method Busy {} {
        event generate . <<DocumentBusy>>
    }

    # What the document is doing beside the event loop, for the status
    # line; {} when nothing.
    method busy {} {
        if {$D(decodes) eq ""} {
            return {}
        }
        lassign [$D(decodes) progress] decoded seconds
        if {$D(wanted) ne ""} {
            set text [expr {$D(onLoaded) ne "" ? "decoding" :
                "decoding slice [expr {$D(wanted) + 1}]"}]
            set syntax [dict get [lindex $D(headers) $D(wanted)] decode]
            append text " ($syntax)"
            if {$seconds ne "" && $seconds > 0} {
                append text ", $seconds s"
            }
            return $text
        }
        if {$seconds ne ""} {
            set files [dict size [my SourcesToDecode]]
            return "decoding the other files: $decoded of $files done"
        }
        return {}
    }

    method SourcesToDecode {} {
        set sources {}
        foreach info $D(headers) {
            if {[dict get $info decode] ne ""} {
                dict set sources [dict get $info source] 1
            }
        }
        return $sources
    }

    # Makes slice k the one raw2image and the readout read.
    method LoadSlice {k} {
        my CloseChannel
        if {$D(kind) eq "dicom"} {
            my Extract $k
            lassign [dict get $D(extracted) $k] D(sliceFile) D(pformat) D(slope) D(intercept) D(spacing)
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
        my Show
    }

    method SliceBytes {} {
        expr {wide($D(width)) * $D(height) * [::view::sampleBytes $D(pformat)]}
    }

    # What raw2image is given for the slice shown: its file, or inverted
    # its inverted copy, with the line from those samples to the values.
    method Show {} {
        if {!$D(invert)} {
            set D(shown) [list $D(sliceFile) $D(slope) $D(intercept)]
            return
        }
        if {$D(kind) eq "dicom"} {
            set file [my InvertedDicom $D(slice)]
        } elseif {[lindex $D(invertedSpare) 0] eq $D(slice)} {
            # Made ahead: the files change roles.
            set file [lindex $D(invertedSpare) 1]
            set D(invertedSpare) [list {} $D(inverted)]
            set D(inverted) $file
        } else {
            if {$D(inverted) eq ""} {
                set D(inverted) [my NewTempFile]
            }
            set file $D(inverted)
            ::view::invertSamples $D(sliceFile) $file [my SliceBytes]
        }
        # value = a s + b = a (-1 - s') + b = -a s' + (b - a)
        set D(shown) [list $file [expr {-$D(slope)}] [expr {$D(intercept) - $D(slope)}]]
    }

    # The inverted copy of DICOM slice k (extracted), made once.
    method InvertedDicom {k} {
        if {![dict exists $D(inverted) $k]} {
            lassign [dict get $D(extracted) $k] from pformat
            set file [my NewTempFile]
            ::view::invertSamples $from $file \
                [expr {wide($D(width)) * $D(height) * [::view::sampleBytes $pformat]}]
            dict set D(inverted) $k $file
        }
        dict get $D(inverted) $k
    }

    # The inverted copy of the raw slice in the spare file, beside it.
    method InvertSpare {} {
        lassign $D(spare) k from
        set file [my EmptySpare invertedSpare]
        ::view::invertSamples $from $file [my SliceBytes]
        set D(invertedSpare) [list $k $file]
    }

    # Each DICOM slice is extracted once: going back to it costs nothing.
    method Extract {k} {
        if {[dict exists $D(extracted) $k]} {
            return
        }
        set info [my FrameInfo $k]
        set file [my NewTempFile]
        set format [dicom::extract $info $file]
        set where [dict get $info source]
        set spacing [dict get $info spacing]
        if {$spacing ne ""} {
            set spacing [lmap mm $spacing {::view::fileNumber $where "pixel spacing" $mm 1e-9 1e6}]
        }
        dict set D(extracted) $k [list $file [dict get $format pformat] \
            [::view::fileNumber $where "rescale slope" [dict get $format a] 1e-12] \
            [::view::fileNumber $where "rescale intercept" [dict get $format b]] $spacing]
    }

    # The file of D(key), a {slice file} pair, made on first use, and marked
    # as holding no slice while it is written.
    method EmptySpare {key} {
        set file [lindex $D($key) 1]
        if {$file eq ""} {
            set file [my NewTempFile]
        }
        set D($key) [list {} $file]
        return $file
    }

    # Slice k of a raw volume into the spare file (made on first use). The
    # file holds a slice or nothing: it is written over, not truncated
    # (every slice has the same size), which spares the file system freeing
    # and finding its blocks again, in large buffers. Should the file have
    # shrunk since it was opened, the copy is refused and the spare holds
    # no slice.
    method CopyToSpare {k} {
        set file [my EmptySpare spare]
        set bytes [my SliceBytes]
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
    # showing the slice will report it. A slice still to be decoded is left
    # to the decodes beside the event loop.
    method Prepare {k} {
        set D(ahead) {}
        if {$k == $D(slice)} {
            return
        }
        # While inverted, the slice's inverted copy too: for DICOM in a
        # block of its own after the extraction.
        if {$D(kind) eq "dicom"} {
            if {![my Ready $k]} {
                return
            }
            if {![dict exists $D(extracted) $k]} {
                if {![catch {my Extract $k}] && $D(invert)} {
                    set D(ahead) [after idle [list [namespace which my] PrepareSoon $k]]
                }
            } elseif {$D(invert)} {
                catch {my InvertedDicom $k}
            }
        } else {
            catch {
                if {[lindex $D(spare) 0] ne $k} {
                    my CopyToSpare $k
                }
                if {$D(invert) && [lindex $D(invertedSpare) 0] ne $k} {
                    my InvertSpare
                }
            }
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
    # which document, and whether inverted), file, width, height, pformat,
    # and slope and intercept (value = slope * sample + intercept, for the
    # samples of that file).
    method slice {} {
        lassign $D(shown) file slope intercept
        dict create key [list $D(serial) $D(slice) $D(invert)] file $file \
            width $D(width) height $D(height) pformat $D(pformat) \
            slope $slope intercept $intercept
    }

    # ------------------------------------------------------------ for the window

    # One stored value of the slice shown in the units shown (|slope|; 1 for
    # raw files): the narrowest window raw2image can draw of it.
    method windowStep {} {
        expr {$D(slope) == 0 ? 1.0 : abs(double($D(slope)))}
    }

    # The name of what is shown, for the title: the file, and for a series
    # which slice of how many.
    method name {} {
        if {$D(kind) ne "dicom"} {
            return [file tail $D(path)]
        }
        set info [lindex $D(headers) [expr {max(0, $D(slice))}]]
        set name [file tail [dict get $info source]]
        if {[dict get $info frames] > 1} {
            append name " frame [expr {[dict get $info frame] + 1}]"
        }
        if {$D(slices) > 1} {
            append name ", slice [expr {$D(slice) + 1}] of $D(slices)"
            if {$D(index) ne "" && [llength [dict get $D(index) series]] > 1} {
                append name " of series [expr {$D(chosen) + 1}]"
            }
        }
        return $name
    }

    # Parts of the status line about the slice shown: frames whose values
    # differ, an inverted picture.
    method notes {} {
        set notes {}
        if {$D(kind) eq "dicom" && $D(slice) >= 0} {
            set differ [dict get [lindex $D(headers) $D(slice)] differ]
            if {$differ ne ""} {
                lappend notes "frames differ in [join $differ {, }]"
            }
        }
        if {$D(invert)} {
            lappend notes inverted
        }
        return $notes
    }

    # The basic tags of the slice shown ({label value ...}), {} for raw.
    method tags {} {
        if {$D(kind) ne "dicom" || $D(slice) < 0} {
            return {}
        }
        dicom::tags [lindex $D(headers) $D(slice)]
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
        ::view::spanWindow [self] {*}[::view::sliceRanks [self] $ranks]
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

# Writes the first bytes of a slice file to another with every sample turned
# over: a 16-bit sample s becomes -1 - s (a one-to-one map of the signed
# range onto itself), an 8-bit colour value c becomes 255 - c. Both are the
# complement of every byte, which coreutils' tr makes at the speed of a copy
# (a loop in Tcl took 110 to 170 ms at 2048^2, tr about 25).
proc ::view::invertSamples {from to bytes} {
    variable complement
    if {![info exists complement]} {
        for {set b 255} {$b >= 0} {incr b -1} {
            append complement [format {\%03o} $b]
        }
    }
    close [openForReading $from]
    if {[catch {exec env LC_ALL=C head -c $bytes -- $from | env LC_ALL=C tr {\000-\377} $complement > $to} message]} {
        error "couldn't read [quoted $from]: [printable $message]"
    }
    if {[file size $to] != $bytes} {
        error "couldn't read [quoted $from]: it ends after [file size $to] bytes, the slice needs $bytes"
    }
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
