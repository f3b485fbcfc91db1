// The tclsh of the sanitizer build. The sanitizer runtime is linked into
// this program rather than preloaded, so that the library finds it while
// the programs a script starts (mktemp, flock, Xvfb) run without it: a
// preloaded runtime is inherited by every child and fails some of them.

#include <tcl.h>

// Tk's fonts leave fontconfig's cache behind at exit; nothing else is
// suppressed, so leaks of Tcl, Tk and phomat are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Quiet about the suppression, since a test reads a child's stderr as failure.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

static int AppInit(Tcl_Interp* interp) { return Tcl_Init(interp); }

int main(int argc, char** argv) {
    Tcl_Main(argc, argv, AppInit);
    return 0;
}
