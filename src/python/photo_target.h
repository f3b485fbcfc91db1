#pragma once

#include <tcl.h>
#include <tk.h>

#include "python/python_api.h"

// Putting a target buffer into a photo and reading a photo's pixels, with
// the photo found by name. The functions return a PhomatPyStatus; on
// kPhomatPyTclError the interpreter's result holds Tk's message.

// The photo of that name, or null (kPhomatPyNoPhoto); the interpreter's
// result is left empty either way.
Tk_PhotoHandle PhomatPyFindPhoto(Tcl_Interp* interp, const char* name);

// The photo of that name and its block: kPhomatPyNoPhoto when there is none,
// kPhomatPyTclError with "image[name] is too large." for a photo of 2^31
// bytes or more, as the commands refuse it.
int PhomatPyPhotoBlock(Tcl_Interp* interp, const char* name, Tk_PhotoHandle& photo, Tk_PhotoImageBlock& block);

// The whole target as the photo's contents, in one block: gray bytes, or
// RGBA words with or without their alpha.
int PhomatPyPutTarget(Tcl_Interp* interp, Tk_PhotoHandle photo, const PhomatPyTarget& target);

// The photo's pixels as R, G, B, A bytes, rows without gaps.
void PhomatPyCopyPixels(const Tk_PhotoImageBlock& block, uint8_t* out);
