#pragma once

#include <tcl.h>

#include "python/python_api.h"

// show_array's whole call on the interpreter's thread: raw2image's pipeline
// (fit scale, point sampling, the photo exchange) on an image that borrows
// the samples where their layout is an image's, else on one converted from
// them. Returns a PhomatPyStatus; on kPhomatPyTclError the interpreter's
// result holds the message.
int PhomatPyShowSamples(Tcl_Interp* interp, const char* name, const PhomatPySamples& samples,
                        const PhomatPyWindow& window);
