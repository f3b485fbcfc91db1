#include "tcl/phomat_commands.h"

int PhomatRaw2ImageCmd(ClientData, Tcl_Interp* interp, int, const char*[]) {
    Tcl_AppendResult(interp, "::phomat::raw2image is not built yet.", nullptr);
    return TCL_ERROR;
}
