# A directory for a benchmark's fixtures that is this run's alone: mktemp
# makes it under $TMPDIR (or /tmp) with mode 0700 and a name that did not
# exist, so no path another user prepared is written, followed or deleted.
proc privateDirectory {stem} {
    exec mktemp -d --tmpdir $stem-XXXXXXXXXX
}
