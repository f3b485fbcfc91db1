// Package entry point: creates ::phomat, registers and exports its two
// commands and provides the package.
#include <tcl.h>
#include <tk.h>

#include "phomat_version.h"
#include "tcl/phomat_commands.h"

namespace {

constexpr const char* kNamespace = "::phomat";
constexpr const char* kPackageName = "phomat";
constexpr const char* kPackageVersion = PHOMAT_VERSION;  // project(VERSION) in CMakeLists.txt

// Creates namespaceName::commandName and exports the simple name. An existing
// command of that name is returned as it is, neither replaced nor exported.
Tcl_Command PhomatRegisterCommand(Tcl_Interp* interp, const char* namespaceName, const char* commandName,
                                  Tcl_CmdProc* proc) {
    Tcl_DString fullName;
    Tcl_DStringInit(&fullName);
    Tcl_DStringAppend(&fullName, namespaceName, -1);
    Tcl_DStringAppend(&fullName, "::", -1);
    Tcl_DStringAppend(&fullName, commandName, -1);

    Tcl_Command existing = Tcl_FindCommand(interp, Tcl_DStringValue(&fullName), nullptr, 0);
    if (existing != nullptr) {
        Tcl_DStringFree(&fullName);
        return existing;
    }
    Tcl_Command token = Tcl_CreateCommand(interp, Tcl_DStringValue(&fullName), proc, nullptr, nullptr);
    Tcl_DStringFree(&fullName);

    Tcl_Namespace* ns = Tcl_FindNamespace(interp, namespaceName, nullptr, TCL_LEAVE_ERR_MSG);
    if (ns == nullptr) return nullptr;
    if (Tcl_Export(interp, ns, commandName, 0) != TCL_OK) return nullptr;
    return token;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Phomat_Init(Tcl_Interp* interp) {
    // Loading does not require Tk: the commands check for a main window
    // themselves. Without one Tk leaves a message that is no failure of ours.
    if (Tk_MainWindow(interp) == nullptr) Tcl_ResetResult(interp);

    if (Tcl_CreateNamespace(interp, kNamespace, nullptr, nullptr) == nullptr) return TCL_ERROR;
    PhomatRegisterCommand(interp, kNamespace, "raw2image", PhomatRaw2ImageCmd);
    PhomatRegisterCommand(interp, kNamespace, "transform", PhomatTransformCmd);
    return Tcl_PkgProvideEx(interp, kPackageName, kPackageVersion, nullptr);
}
