# The viewer's private directory for its temporary files (slices handed to
# raw2image, files that a converter writes).
#
#   dir              the directory, made (after a sweep) on the first call
#   create ?suffix?  {path channel}: a new file, open for binary writing
#   path ?suffix?    a name nothing has yet, for a program that makes the file
#   remove path      removes one of the directory's files, refuses other paths
#   cleanup          removes the directory and drops the lock; twice is harmless
#
# Where: in TMPDIR when it names a directory, else in /tmp. Every folder on
# its real path (symlinks resolved) must be one that no other user can
# rearrange: owned by root or by the user, and not writable by group or
# others unless it has the sticky bit (as /tmp has); else the viewer
# refuses to make temporary files and says why. XDG_RUNTIME_DIR is not
# used: it is a small memory file system meant for sockets (systemd gives it
# a tenth of the RAM) while a slice can take hundreds of megabytes, and it
# is often unset (su, cron, ssh without a session).
#
# What: on the first call of dir the viewer makes phomat-view-XXXXXXXXXX
# there with mktemp -d (ten random letters and digits; its mkdir fails when
# the name exists), sets the mode to 0700 whatever the umask, and checks
# that what now has that name is a real directory of the user's with that
# mode. Inside, the hidden file .lock stays open and flock-locked while the
# viewer lives; the kernel drops the lock when the process ends in any way,
# SIGKILL included, and the lock means the same in every PID namespace.
# Files are named 1, 2, 3 ... plus the suffix, made with CREAT EXCL and mode
# 0600 whatever the umask. Only this user can add or change names inside, so
# a name handed to an external program (path) is as safe as a file made by
# create. The tools are coreutils' id, realpath and mktemp and util-linux's
# flock (Tcl 8.6 has no flock, no exclusive mkdir, no getuid).
#
# Sweep: before making its own directory the viewer removes those of
# viewers that are gone. It takes only an entry of the exact name pattern
# that is a real directory (not a symlink), owned by this user, of mode
# 0700, holding a regular file .lock of the user's that it can lock. It then
# deletes the regular files and symlinks inside (a link itself, never what
# it points to) and the directory if that empties it; anything else stays,
# and so does the directory. A directory without a .lock is left alone: it
# is not recognisably a viewer's (a viewer killed between its mkdir and its
# lock would leave such an empty directory behind).
#
# The viewer calls cleanup on every way out. A viewer killed by a signal,
# or whose X display went away, cannot: its directory goes at the next
# viewer's first temporary file.

namespace eval ::view::scratch {
    # The directory's name: mktemp's template and the pattern that the sweep
    # accepts. The two must agree (mktemp fills the X's with [A-Za-z0-9]).
    variable template phomat-view-XXXXXXXXXX
    variable pattern {^phomat-view-[A-Za-z0-9]{10}$}
    # The lock file, and the name it is locked under before it gets that
    # name (so that a sweep never sees an unlocked .lock of a live viewer).
    # The leading dot keeps both out of the names handed out.
    variable lockName .lock
    variable newLockName .lock.new

    # This viewer's directory; {} until dir makes it and after cleanup.
    variable here {}
    # The user's id, which owns the directory.
    variable uid {}
    # The channel of the locked lock file, held open while the viewer lives.
    variable lock {}
    # The last number used for a file name in the directory.
    variable serial 0
}

# This viewer's private directory, made (after a sweep) on the first call.
proc ::view::scratch::dir {} {
    variable here
    variable uid
    variable template
    variable pattern
    if {$here ne ""} {
        return $here
    }
    set uid [exec id -u]
    set parent [Parent $uid]
    Sweep $parent $uid
    if {[catch {exec mktemp -d -- [file join $parent $template]} path]} {
        error "cannot make the viewer's private directory in $parent: $path"
    }
    try {
        file attributes $path -permissions 0700
        Check $path $uid directory 0700
        if {![regexp $pattern [file tail $path]]} {
            error "mktemp named it [file tail $path], which the sweep would never recognise"
        }
        Lock $path
    } on error {message} {
        catch {RemoveTree $path $uid}
        error "cannot make the viewer's private directory $path: $message"
    }
    set here $path
}

# Returns {path channel}: a new file in the directory, open for binary
# writing, mode 0600. It never opens a name that exists already.
proc ::view::scratch::create {{suffix {}}} {
    set path [NewName $suffix]
    if {[catch {open $path {WRONLY CREAT EXCL} 0600} chan]} {
        error "cannot make the temporary file $path: $chan"
    }
    chan configure $chan -translation binary
    file attributes $path -permissions 0600
    list $path $chan
}

# A name in the directory that nothing has yet, for a program that writes
# the file itself.
proc ::view::scratch::path {{suffix {}}} {
    set path [NewName $suffix]
    if {![catch {file lstat $path info}]} {
        error "cannot use $path for a temporary file: it exists already"
    }
    return $path
}

# Removes a file of the directory (a symlink itself, not its target); it
# refuses any other path. A file already gone is no error.
proc ::view::scratch::remove {path} {
    variable here
    set name [file tail $path]
    if {$here eq "" || [file dirname $path] ne $here || [string match .* $name]} {
        error "will not remove $path: it is not a temporary file of this viewer\
            ([expr {$here eq "" ? "it has no private directory" : "whose files are in $here"}])"
    }
    if {[catch {file lstat $path info}]} {
        return
    }
    if {$info(type) ni {file link}} {
        error "will not remove $path: it is a $info(type), not a temporary file"
    }
    file delete -- $path
}

# Removes the directory with the files in it and drops the lock. Safe to
# call twice; it never fails, since it runs on the way out.
proc ::view::scratch::cleanup {} {
    variable here
    variable uid
    variable lock
    if {$here ne ""} {
        catch {RemoveTree $here $uid}
        set here {}
    }
    if {$lock ne ""} {
        catch {close $lock}
        set lock {}
    }
}

# ---------------------------------------------------------------- internals

# The directory that holds the viewers' directories, without symlinks.
proc ::view::scratch::Parent {uid} {
    set parent /tmp
    if {[info exists ::env(TMPDIR)] && $::env(TMPDIR) ne "" && [file isdirectory $::env(TMPDIR)]} {
        set parent $::env(TMPDIR)
    }
    if {[catch {exec realpath -e -- $parent} real]} {
        error "cannot keep temporary files in $parent: $real"
    }
    # Whoever may rename an entry of a folder on the way could put a
    # directory of theirs where the viewer's was.
    set prefix {}
    foreach part [file split $real] {
        set prefix [file join $prefix $part]
        file lstat $prefix info
        if {$info(uid) != 0 && $info(uid) != $uid} {
            error "cannot keep temporary files in $parent: $prefix belongs to\
                another user (uid $info(uid)), who could replace them; set\
                TMPDIR to a directory of your own"
        }
        if {($info(mode) & 0o022) && !($info(mode) & 0o1000)} {
            error "cannot keep temporary files in $parent: others may write in\
                $prefix and it has no sticky bit, so they could replace them;\
                set TMPDIR to a directory of your own"
        }
    }
    return $real
}

# Fails unless path (not followed if a symlink) is of the type, the
# user's, and of the mode.
proc ::view::scratch::Check {path uid type mode} {
    file lstat $path info
    if {$info(type) ne $type || $info(uid) != $uid || ($info(mode) & 0o7777) != $mode} {
        error [format "%s is a %s of uid %d with mode %04o, not a %s of uid %d with mode %04o" \
            $path $info(type) $info(uid) [expr {$info(mode) & 0o7777}] $type $uid $mode]
    }
}

# Locks a new lock file in the fresh directory and keeps it open.
proc ::view::scratch::Lock {path} {
    variable lock
    variable lockName
    variable newLockName
    set new [file join $path $newLockName]
    set chan [open $new {RDONLY CREAT EXCL} 0600]
    if {![TryLock $chan]} {
        close $chan
        error "cannot lock $new"
    }
    file attributes $new -permissions 0600
    # Without -force the rename fails if the name is taken.
    file rename -- $new [file join $path $lockName]
    set lock $chan
}

# Takes the exclusive flock of an open file without waiting; 1 when taken.
# Tcl has no flock: flock(1) locks the open file it is given as stdin, and
# the lock stays with that open file when flock exits.
proc ::view::scratch::TryLock {chan} {
    expr {![catch {exec flock --nonblock --exclusive 0 <@ $chan}]}
}

proc ::view::scratch::NewName {suffix} {
    variable serial
    if {![regexp {^[A-Za-z0-9._-]*$} $suffix]} {
        error "bad suffix \"$suffix\" for a temporary file: use letters, digits, dots, dashes and underscores"
    }
    set dir [dir]
    file join $dir [incr serial]$suffix
}

# Removes the directories of viewers that are gone; see the top of the file
# for what it takes.
proc ::view::scratch::Sweep {parent uid} {
    variable pattern
    variable lockName
    foreach name [glob -nocomplain -tails -directory $parent phomat-view-*] {
        set path [file join $parent $name]
        if {![regexp $pattern $name]
                || [catch {Check $path $uid directory 0700}]
                || [catch {file lstat [file join $path $lockName] info}]
                || $info(type) ne "file" || $info(uid) != $uid
                || [catch {open [file join $path $lockName] {RDONLY NONBLOCK}} chan]} {
            continue
        }
        # Held: its viewer lives. Else the lock is ours until the close.
        if {[TryLock $chan]} {
            catch {RemoveTree $path $uid}
        }
        close $chan
    }
}

# Deletes the regular files and symlinks in a directory of the user's, then
# the directory if that emptied it.
proc ::view::scratch::RemoveTree {path uid} {
    Check $path $uid directory 0700
    foreach name [glob -nocomplain -tails -directory $path * .*] {
        set entry [file join $path $name]
        if {$name ni {. ..} && ![catch {file lstat $entry info}] && $info(type) in {file link}} {
            catch {file delete -- $entry}
        }
    }
    # Without -force this is rmdir: it fails on what is left inside.
    catch {file delete -- $path}
}
