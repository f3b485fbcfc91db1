# The decodes of one document: the DICOM files whose samples gdcmconv must
# decode (compressed, deflated or big endian), decoded one at a time beside
# the event loop into the viewer's private directory, so that the window
# keeps handling events meanwhile. The document asks for the file of the
# slice it wants first and for the others after; each file is decoded once
# and its decoded copy kept (and removed) with the queue.
#
# The queue tells its owner through the command it was given, called with
# "done source", "failed source message" or "progress" (once a second while
# gdcmconv runs). Destroying the queue stops gdcmconv and removes every
# file it made.

oo::class create ::view::DecodeQueue {
    # State, by key:
    #  dir      where the decoded files go
    #  notify   the owner's command
    #  waiting  {source info ...}: files to decode, the next first
    #  running  {source token start} of the decode under way, {} for none
    #  frames   source -> the frame dicts of its decoded file
    #  failed   source -> why it could not be decoded
    #  files    the decoded files made so far
    #  later    the after ids of failures still to be told
    variable Q

    constructor {dir notify} {
        array set Q [list dir $dir notify $notify waiting {} running {} frames {} \
            failed {} files {} later {}]
    }

    destructor {
        foreach id $Q(later) {
            after cancel $id
        }
        if {$Q(running) ne ""} {
            dicom::cancel [lindex $Q(running) 1]
        }
        foreach path $Q(files) {
            catch {::view::removeTempFile $path}
        }
    }

    # The frames of source's decoded file, {} while it is not decoded.
    method frames {source} {
        expr {[dict exists $Q(frames) $source] ? [dict get $Q(frames) $source] : ""}
    }

    # Why source could not be decoded, {} when it was not refused.
    method failure {source} {
        expr {[dict exists $Q(failed) $source] ? [dict get $Q(failed) $source] : ""}
    }

    # {decoded files, seconds the one under way has run or {} when none}.
    method progress {} {
        set seconds {}
        if {$Q(running) ne ""} {
            set seconds [expr {([clock milliseconds] - [lindex $Q(running) 2]) / 1000}]
        }
        list [dict size $Q(frames)] $seconds
    }

    method runningSource {} {
        lindex $Q(running) 0
    }

    # Asks for source to be decoded, before the others when first is 1.
    method want {source info {first 0}} {
        if {[dict exists $Q(frames) $source] || [dict exists $Q(failed) $source]
                || [lindex $Q(running) 0] eq $source} {
            return
        }
        if {[dict exists $Q(waiting) $source]} {
            if {!$first} {
                return
            }
            dict unset Q(waiting) $source
        }
        if {$first} {
            set Q(waiting) [dict merge [dict create $source $info] $Q(waiting)]
        } else {
            dict set Q(waiting) $source $info
        }
        my Next
    }

    # Decodes source now, waiting for gdcmconv (for --png); returns its
    # frames or raises why not.
    method decodeNow {source info} {
        if {[dict exists $Q(frames) $source]} {
            return [dict get $Q(frames) $source]
        }
        if {[dict exists $Q(failed) $source]} {
            error [dict get $Q(failed) $source]
        }
        if {[dict exists $Q(waiting) $source]} {
            dict unset Q(waiting) $source
        }
        set frames [dicom::decode $info $Q(dir)]
        my Keep $source $frames
        return $frames
    }

    method Next {} {
        if {$Q(running) ne "" || ![dict size $Q(waiting)]} {
            return
        }
        set source [lindex [dict keys $Q(waiting)] 0]
        set info [dict get $Q(waiting) $source]
        dict unset Q(waiting) $source
        # The command outlives a rename of the owner (a document becomes
        # ::view::doc once it shows): my is the object's own.
        if {[catch {dicom::decode $info $Q(dir) -command [list [namespace which my] Ended $source]} token]} {
            dict set Q(failed) $source $token
            # Told from the event loop, as a failure of gdcmconv would be,
            # not inside the owner's call of want.
            lappend Q(later) [after idle [list [namespace which my] Tell failed $source $token]]
            return
        }
        set Q(running) [list $source $token [clock milliseconds]]
    }

    method Ended {source event args} {
        if {$event eq "progress"} {
            my Tell progress
            return
        }
        set Q(running) {}
        if {$event eq "ok"} {
            my Keep $source [lindex $args 0]
            my Next
            my Tell done $source
        } else {
            dict set Q(failed) $source [lindex $args 0]
            my Next
            my Tell failed $source [lindex $args 0]
        }
    }

    method Keep {source frames} {
        dict set Q(frames) $source $frames
        lappend Q(files) [dict get [lindex $frames 0] path]
    }

    method Tell {args} {
        uplevel #0 [list {*}$Q(notify) {*}$args]
    }
}
