#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstdint>
#include <memory>

#include "image/image.h"

class ImageManipulator;

// Exchange of pixels between Tk photo images and the pipeline. Tk 8.6 stores
// a photo as R, G, B, A bytes, rows without gaps: the pipeline reads a source
// photo's storage in place (an RGBA view) and writes its result into a buffer
// of its own in that layout, which Tk then takes with one copy. Nothing is
// written into a photo's storage but by Tk itself, so a put that Tk refuses
// leaves the photo as it was.

// The photo of that name, or null with "could not get image[name]
// information." as the whole result. An interpreter without a Tk main window
// has no photos; it is asked before Tk, which would need that window.
Tk_PhotoHandle PhomatFindPhoto(Tcl_Interp* interp, const char* name);

// Reads the photo's block and checks that its storage fits an image;
// otherwise leaves "image[name] is too large." and returns TCL_ERROR.
int PhomatGetPhotoBlock(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name, Tk_PhotoImageBlock& block);

// A new image, or null with "not enough memory for a W x H image." appended
// when its buffer cannot be allocated.
std::unique_ptr<Image> PhomatNewImage(Tcl_Interp* interp, PixelFormat format, uint32_t width, uint32_t height);

// The photo's storage as an RGBA image that borrows it: valid while the
// block is, and read only.
std::unique_ptr<Image> PhomatPhotoView(const Tk_PhotoImageBlock& block);

// The tail both commands share: runs the configured manipulator from source
// into a new image of the photo's size and hands that to Tk as the photo's
// whole contents. The result is RGBA, or Gray for I16 results (one byte a
// pixel, for Tk to write and read a quarter of the bytes). With opaque set
// every result pixel is known to be opaque, and Tk is told so instead of
// scanning the alpha bytes. Returns TCL_ERROR with the message in the result
// when the image cannot be allocated or Tk refuses the block; the photo is
// unchanged then.
int PhomatRunIntoPhoto(Tcl_Interp* interp, std::unique_ptr<ImageManipulator> manipulator, std::unique_ptr<Image> source,
                       Tk_PhotoHandle photo, const char* name, const Tk_PhotoImageBlock& block,
                       PixelFormat resultFormat, bool opaque);
