// Preloaded into a child tclsh by the photo tests: refuses large allocations
// that Tcl's allocator makes (Tk reaches it through the stubs table, and Tcl
// hands big blocks straight to malloc/realloc), so that Tk's own allocation
// failures can be provoked and counted. phomat's buffers come from libphomat
// and the C++ runtime and are left alone.
//
//     LD_PRELOAD=libfail_alloc_shim.so tclsh script
//     load libfail_alloc_shim.so Failalloc   ;# the commands below
//     failalloc::arm BYTES   ;# refuse Tcl's allocations of BYTES or more
//     failalloc::disarm
//     failalloc::refused     ;# allocations refused since the last arm

#include <dlfcn.h>
#include <tcl.h>

#include <atomic>
#include <cstddef>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace {

std::atomic<size_t> armedFrom{0};  // 0: disarmed
std::atomic<long> refusals{0};

// True when the allocation should fail: armed, large enough, and asked for by
// Tcl's library.
bool Refuse(size_t size, void* caller) {
    const size_t from = armedFrom.load();
    if (from == 0 || size < from) return false;
    Dl_info info;
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
    if (std::strstr(info.dli_fname, "libtcl") == nullptr) return false;
    ++refusals;
    return true;
}

int Arm(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt bytes;
    if (objc != 2 || Tcl_GetWideIntFromObj(interp, objv[1], &bytes) != TCL_OK || bytes <= 0) {
        Tcl_AppendResult(interp, "usage: failalloc::arm bytes", nullptr);
        return TCL_ERROR;
    }
    refusals = 0;
    armedFrom = static_cast<size_t>(bytes);
    return TCL_OK;
}

int Disarm(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
    armedFrom = 0;
    return TCL_OK;
}

int Refused(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    Tcl_SetObjResult(interp, Tcl_NewLongObj(refusals.load()));
    return TCL_OK;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    if (Refuse(size, __builtin_return_address(0))) return nullptr;
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    if (Refuse(size, __builtin_return_address(0))) return nullptr;
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) int Failalloc_Init(Tcl_Interp* interp) {
    Tcl_CreateObjCommand(interp, "failalloc::arm", Arm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "failalloc::disarm", Disarm, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "failalloc::refused", Refused, nullptr, nullptr);
    return TCL_OK;
}

}  // extern "C"
