#pragma once

#include <tcl.h>

#include <exception>
#include <new>

// Runs the body of a command procedure so that no C++ exception unwinds into
// Tcl's C frames: any that escapes becomes a Tcl error naming the command.
template <class Body>
int PhomatGuardedCommand(Tcl_Interp* interp, const char* command, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "not enough memory for ", command, ".", nullptr);
    } catch (const std::exception& e) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, command, " failed: ", e.what(), nullptr);
    } catch (...) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, command, " failed.", nullptr);
    }
    return TCL_ERROR;
}
