# Which DICOM slices a path opens, found from the headers alone (no sample
# is read here):
#  a folder     one of its series, searched below it too: the one asked for
#               (-series N, from 1 in the order of the series list), else
#               the one with the most images, with a warning that names the
#               others
#  a file       the whole series it belongs to among the files of its
#               folder, at the file's own slice; with -single the file
#               alone (its frames, for a multi-frame file)
# Files of the folder that could not be read or were refused are never
# passed over in silence: a warning says how many, and why the first was.
#
# ::view::dicomOpening returns a dict:
#  slices    the slice dicts of what opens, in order
#  first     the slice to show first, from 0
#  index     the folder index (dicom::scan) whose series the series list
#            shows; {} for a file kept alone
#  chosen    the n (from 0) of the series open in index, {} for none
#  choice    when the folder holds several series and none was asked for,
#            the warning that says which one opened and names the others
#            (the window shows the series list instead); else {}
#  alone     1 when a file opened alone brought no other slices with it
#  warnings  other messages for the user

namespace eval ::view {}

# settings: slice ({} or from 0), series ({} or from 1), single (0/1), and
# optionally index (an index of path made before, for a series chosen from
# the list) or scanned (the index of the scan that scanFor asked for, made
# just before; its warnings are still to be given).
proc ::view::dicomOpening {path settings} {
    if {[file isdirectory $path]} {
        set opening [FolderOpening $path $settings]
    } else {
        set opening [FileOpening $path $settings]
    }
    set slices [dict get $opening slices]
    set first [dict get $settings slice]
    if {$first eq ""} {
        set first [dict get $opening first]
    }
    if {$first >= [llength $slices]} {
        error "-slice [expr {$first + 1}] is past the last slice of [quoted $path] ([llength $slices])"
    }
    dict set opening first $first
    CheckSlicesAgree $path $slices
    # Without gdcmconv a slice that needs it is refused now, before any
    # work, with the reader's message that names the syntax and the package
    # (and the file shown first, when it is one of them).
    foreach slice [linsert $slices 0 [lindex $slices $first]] {
        if {[dict get $slice decode] ne ""} {
            dicom::needDecoder $slice
            break
        }
    }
    return $opening
}

proc ::view::FolderOpening {dir settings} {
    set name [quoted $dir]
    if {[dict get $settings single]} {
        error "-single keeps a DICOM file alone; $name is a folder"
    }
    # An index made before (another series chosen from the list) was read
    # and its warnings given then.
    set again [expr {[dict exists $settings index] && [dict get $settings index] ne ""}]
    if {$again} {
        set index [dict get $settings index]
    } elseif {[dict exists $settings scanned]} {
        set index [dict get $settings scanned]
    } else {
        set index [dicom::scan $dir]
    }
    set series [dict get $index series]
    set count [llength $series]
    if {$count == 0} {
        set why [SkippedFiles $index]
        error "$name: the folder holds no DICOM images[expr {$why eq "" ? "" : " ($why)"}]"
    }
    set asked [dict get $settings series]
    if {$asked ne ""} {
        if {$asked > $count} {
            error "-series $asked is past the last series of $name ($count)"
        }
        set n [expr {$asked - 1}]
    } else {
        set n [dict get $index largest]
    }
    set choice {}
    if {$asked eq "" && $count > 1} {
        set lines {}
        for {set k 0} {$k < $count} {incr k} {
            if {$k != $n} {
                lappend lines [seriesLine $index $k]
            }
        }
        set choice "$name holds $count series; series [seriesLine $index $n] has\
            the most images and is shown. The others: [join $lines {; }]. Choose one\
            with -series N, or with File > Series list."
    }
    set warnings {}
    set skipped [SkippedFiles $index]
    if {$skipped ne "" && !$again} {
        lappend warnings "$name: $skipped"
    }
    dict create slices [dicom::seriesSlices $index $n] first 0 index $index chosen $n \
        choice $choice alone 0 warnings $warnings
}

proc ::view::FileOpening {path settings} {
    if {[dict get $settings series] ne ""} {
        error "-series chooses a series of a folder; [quoted $path] is a file\
            (open its folder, or the file alone)"
    }
    set info [dicom::header $path]
    set alone [dict create slices [dicom::frames $info] first 0 index {} chosen {} \
        choice {} alone 1 warnings {}]
    if {[dict get $settings single]} {
        return $alone
    }
    set name [quoted $path]
    # A series the folder cannot give (its files differ in size, the file
    # is not found again) leaves the file alone, and the user is told.
    if {[catch {
        set around [dicom::around $path [expr {[dict exists $settings scanned] ? [dict get $settings scanned] : ""}]]
        set index [dict get $around index]
        set n [dict get $around series]
        set slices [dicom::seriesSlices $index $n]
    } message]} {
        dict lappend alone warnings "$name is shown alone: the rest of its series could\
            not be opened from its folder ([printable $message])"
        return $alone
    }
    set warnings {}
    set skipped [SkippedFiles $index]
    if {$skipped ne ""} {
        lappend warnings "in the folder of $name, $skipped"
    }
    dict create slices $slices first [dict get $around at] index $index chosen $n \
        choice {} alone [expr {[llength $slices] == [dict get $info frames]}] warnings $warnings
}

# The folder scan that opening path needs before anything else, as {dir
# recursive}, or {} for none: a folder not indexed before (below it too),
# or the folder of a DICOM file that opens with its series (not below it).
# The window makes the scan beside the event loop; the opening then finds
# it in settings as scanned. Whatever cannot be opened needs none: the
# opening itself says why.
proc ::view::scanFor {path settings} {
    if {![dicomAvailable] || ([dict exists $settings index] && [dict get $settings index] ne "")} {
        return {}
    }
    if {[file isdirectory $path]} {
        return [expr {[dict exists $settings single] && [dict get $settings single] ? {} : [list $path 1]}]
    }
    if {([dict exists $settings single] && [dict get $settings single])
            || ([dict exists $settings series] && [dict get $settings series] ne "")
            || [catch {file stat $path info}] || $info(type) ne "file"
            || [catch {dicom::probe $path} dicom] || !$dicom} {
        return {}
    }
    list [file dirname $path] 0
}

# One series of an index, as lists and warnings name it: its number in the
# list (from 1), description, modality, images and size.
proc ::view::seriesLine {index n} {
    set entry [lindex [dict get $index series] $n]
    set parts [list [expr {$n + 1}]]
    if {[dict get $entry description] ne ""} {
        lappend parts "\"[dict get $entry description]\""
    }
    if {[dict get $entry modality] ne ""} {
        lappend parts [dict get $entry modality]
    }
    set images [dict get $entry images]
    set line "[join $parts " "] ($images image[expr {$images == 1 ? "" : "s"}]"
    if {[dict get $entry size] ne ""} {
        append line ", [join [dict get $entry size] " x "]"
    }
    return "$line)"
}

# What of a folder could not be opened, {} when nothing: how many files
# could not be read and how many were refused, each with the first one's
# message.
proc ::view::SkippedFiles {index} {
    set parts {}
    foreach {key one many} {
        unreadable "file could not be read" "files could not be read"
        refused    "file was refused"       "files were refused"
    } {
        set items [dict get $index $key]
        if {[llength $items]} {
            set count [llength $items]
            lappend parts "$count [expr {$count == 1 ? $one : $many}]\
                (first: [printable [lindex $items 0 1]])"
        }
    }
    if {![llength $parts]} {
        return {}
    }
    return "[join $parts {, and }]; they are not shown"
}

# raw2image draws one pixel format for the whole volume: the slices must
# all be gray or all be colour.
proc ::view::CheckSlicesAgree {path slices} {
    set first [lindex $slices 0]
    foreach slice $slices {
        if {[dict get $slice samples] != [dict get $first samples]} {
            set kinds {1 gray 3 colour}
            error "couldn't open [quoted $path]: its slices mix gray and colour\
                ([quoted [dict get $first source]] is [dict get $kinds [dict get $first samples]],\
                [quoted [dict get $slice source]] is [dict get $kinds [dict get $slice samples]])"
        }
    }
}
