#pragma once

#include <tcl.h>

// The command procedures of ::phomat. They use Tcl's string interface: the
// words arrive as strings, the command name first, with a null after the last.
int PhomatRaw2ImageCmd(ClientData clientData, Tcl_Interp* interp, int argc, const char* argv[]);
int PhomatTransformCmd(ClientData clientData, Tcl_Interp* interp, int argc, const char* argv[]);
