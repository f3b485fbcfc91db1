#pragma once

#include <tcl.h>

// True when the calling thread is the one that owns the interpreter, the
// only thread that may use it. Reads no more than that owner.
bool PhomatOnInterpreterThread(Tcl_Interp* interp);
