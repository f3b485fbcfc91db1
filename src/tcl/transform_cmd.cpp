#include "tcl/phomat_commands.h"

int PhomatTransformCmd(ClientData, Tcl_Interp* interp, int, const char*[]) {
    Tcl_AppendResult(interp, "::phomat::transform is not built yet.", nullptr);
    return TCL_ERROR;
}
