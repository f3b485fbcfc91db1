#include "python/interp_thread.h"

// Tcl 8.6 keeps an interpreter's owner in its private record (tclInt.h,
// shipped with tcl8.6-dev), set when the interpreter is made and never
// changed: reading it from any thread is safe, and it is what tkinter
// compares with before it carries a call to the interpreter's thread.
#include <tclInt.h>

bool PhomatOnInterpreterThread(Tcl_Interp* interp) {
    return reinterpret_cast<Interp*>(interp)->threadId == Tcl_GetCurrentThread();
}
