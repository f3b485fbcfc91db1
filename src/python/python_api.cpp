// The C entry points (python_api.h): each checks the thread, then runs its
// body so that no C++ exception crosses into ctypes.

#include "python/python_api.h"

#include <tcl.h>
#include <tk.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "image/image.h"
#include "python/interp_thread.h"
#include "python/photo_target.h"
#include "python/region_render.h"
#include "python/resample_i16.h"
#include "python/sample_conversion.h"
#include "python/sample_grid.h"
#include "python/show_samples.h"

namespace {

// The caller's message buffer, always ended by a null when it has room.
class Message {
public:
    // The buffer belongs to the caller and must outlive this object. It is emptied at once, so a
    // call that sets no text leaves an empty string instead of the last call's message.
    Message(char* buffer, size_t size) : buffer_(buffer), size_(size) {
        if (size_ > 0) buffer_[0] = '\0';
    }
    void Set(const std::string& text) {
        if (size_ == 0) return;
        // Text that is too long is cut to leave a byte for the null: with a size of 8, a text of
        // 20 bytes keeps 7 and the null goes to index 7. The return above also keeps size_ - 1
        // from wrapping round when the size is 0.
        const size_t count = text.size() < size_ - 1 ? text.size() : size_ - 1;
        std::memcpy(buffer_, text.data(), count);
        buffer_[count] = '\0';
    }

private:
    char* buffer_;
    // Counts the terminating null, so the longest message is one byte shorter.
    size_t size_;
};

// Runs body() (which returns a PhomatPyStatus) and turns any exception into
// a status; a Tcl error's message moves from the interpreter into message.
template <class Body>
int Guarded(Tcl_Interp* interp, Message& message, Body body) noexcept {
    int status = kPhomatPyInternal;
    try {
        std::string text;
        status = body(text);
        // An empty text leaves the buffer as the constructor set it, so a body writes text only
        // when it has something to say.
        if (!text.empty()) message.Set(text);
    } catch (const std::bad_alloc&) {
        // No message here: building one could need memory again. The status alone tells the
        // caller.
        status = kPhomatPyNoMemory;
    } catch (const std::exception& e) {
        message.Set(std::string("phomat: ") + e.what());
        status = kPhomatPyInternal;
    } catch (...) {
        message.Set("phomat: an unknown failure");
        status = kPhomatPyInternal;
    }
    // Runs after the try block, so Tk's message replaces any text the body gave. Calls that work
    // without an interpreter pass null and skip this step.
    if (interp != nullptr && status == kPhomatPyTclError) {
        // Copied before the reset, since the string belongs to the interpreter's result.
        message.Set(Tcl_GetStringResult(interp));
        Tcl_ResetResult(interp);
    }
    return status;
}

// The limits every picture meets before it reaches an image: at least one
// pixel, sizes of 32 bits, fewer than 2^31 bytes as the image that gray
// samples become (grayFormat) or as their colour image (the package's
// Python side refuses larger ones with its own message).
bool PictureInRange(const PhomatPySamples& s, PixelFormat grayFormat) {
    // Must come before the casts below: 2^32 + 1 rows would narrow to 1 and pass the size limit.
    if (s.rows < 1 || s.columns < 1 || s.rows > INT32_MAX || s.columns > INT32_MAX) return false;
    const auto width = static_cast<uint32_t>(s.columns);
    const auto height = static_cast<uint32_t>(s.rows);
    if (s.channels == 1) return KnownSampleType(s.type) && Image::WithinLimit(grayFormat, width, height);
    // Colour is measured by its own format, not grayFormat: 30000 x 30000 is 1.8e9 bytes as int16
    // gray and passes, but 2.7e9 bytes as RGB and is refused.
    return (s.channels == 3 || s.channels == 4) && IsPackedColour(s) &&
           Image::WithinLimit(s.channels == 3 ? kPixelFormatRGB : kPixelFormatRGBA, width, height);
}

constexpr char kOutOfRange[] = "phomat: samples out of the range the package checks for";

}  // namespace

extern "C" {

int phomat_py_show(void* interpreter, const char* photo, const PhomatPySamples* samples, const PhomatPyWindow* window,
                   char* messageBuffer, size_t messageSize) {
    auto* interp = static_cast<Tcl_Interp*>(interpreter);
    Message message(messageBuffer, messageSize);
    // Stands outside Guarded, which may read and reset the interpreter's result. On the wrong
    // thread the call returns with the message empty and the interpreter unused.
    if (!PhomatOnInterpreterThread(interp)) return kPhomatPyWrongThread;
    return Guarded(interp, message, [&](std::string& text) {
        if (!PictureInRange(*samples, kPixelFormatI16)) {
            text = kOutOfRange;
            // The lambda's returns must all deduce one type, hence the cast from the status enum
            // to int here and in the bodies below.
            return static_cast<int>(kPhomatPyInternal);
        }
        return PhomatPyShowSamples(interp, photo, *samples, *window);
    });
}

int phomat_py_prepare(const PhomatPySamples* samples, const PhomatPyWindow* window, int32_t prepared, void* out,
                      char* messageBuffer, size_t messageSize) {
    Message message(messageBuffer, messageSize);
    // No interpreter takes part, so there is no thread to check and no Tcl result to collect.
    return Guarded(nullptr, message, [&](std::string& text) {
        // The table takes int16 samples only.
        const bool tableNeedsI16 = prepared != kPhomatPyPrepareI16 && window->exact && samples->type != kPhomatPyInt16;
        if (!PictureInRange(*samples, kPixelFormatI16) || samples->channels != 1 || tableNeedsI16) {
            text = kOutOfRange;
            return static_cast<int>(kPhomatPyInternal);
        }
        auto* values = static_cast<int16_t*>(out);
        switch (prepared) {
        case kPhomatPyPrepareI16:
            // A sample that does not fit is an ordinary answer here, not a failure: the status
            // comes back without a message.
            return static_cast<int>(ConvertToI16(*samples, values, samples->columns) ? kPhomatPyOk : kPhomatPyNotExact);
        case kPhomatPyPrepareGrayI16: WindowToI16(*samples, *window, values, samples->columns); break;
        default:
            text = "phomat: unknown preparation " + std::to_string(prepared);
            return static_cast<int>(kPhomatPyInternal);
        }
        return static_cast<int>(kPhomatPyOk);
    });
}

int phomat_py_resample(const PhomatPySource* source, const PhomatPyMapping* mapping, int16_t* out, int32_t outWidth,
                       int32_t outHeight, char* messageBuffer, size_t messageSize) {
    Message message(messageBuffer, messageSize);
    return Guarded(nullptr, message, [&](std::string& text) {
        const int32_t width = mapping->x1 - mapping->x0;
        const int32_t height = mapping->y1 - mapping->y0;
        // Equal edges pass: x0 == x1 gives a width of 0, an empty region rather than an error.
        if (source->format != kPhomatPySourceI16 || source->width < 1 || source->height < 1 ||
            !Image::WithinLimit(kPixelFormatI16, source->width, source->height) || mapping->x0 < 0 || mapping->y0 < 0 ||
            width < 0 || height < 0 || mapping->x1 > outWidth || mapping->y1 > outHeight) {
            text = "phomat: a source or region out of range";
            return static_cast<int>(kPhomatPyInternal);
        }
        const Matrix3 m = PhomatPyRegionMatrix(*mapping);
        // First value of the region in out: with outWidth 100, x0 5 and y0 2 it is 2 * 100 + 5 =
        // 205 values in. The product is formed in 64 bits, as it may exceed int32_t.
        int16_t* first = out + int64_t{mapping->y0} * outWidth + mapping->x0;
        // Rows step by outWidth, not by the region's width, so the region lands in its place
        // within the larger buffer.
        if (!ResampleI16(static_cast<const int16_t*>(source->data), source->width, source->height, m, mapping->method,
                         first, width, height, outWidth)) {
            text = "phomat: unknown interpolation code " + std::to_string(mapping->method);
            return static_cast<int>(kPhomatPyInternal);
        }
        return static_cast<int>(kPhomatPyOk);
    });
}

int phomat_py_render(void* interpreter, const char* photo, const PhomatPySource* source, const PhomatPyMapping* mapping,
                     const PhomatPyTarget* target, int32_t put, char* messageBuffer, size_t messageSize) {
    auto* interp = static_cast<Tcl_Interp*>(interpreter);
    Message message(messageBuffer, messageSize);
    if (!PhomatOnInterpreterThread(interp)) return kPhomatPyWrongThread;
    return Guarded(interp, message, [&](std::string& text) {
        Tk_PhotoHandle handle;
        Tk_PhotoImageBlock block;
        // Looks the photo up before any drawing, so a missing or oversized photo costs no
        // rendering. The block serves only for the size test; the handle is kept for the put.
        if (const int status = PhomatPyPhotoBlock(interp, photo, handle, block); status != kPhomatPyOk) return status;
        // Someone else resized the photo since the target was made for it.
        if (block.width != target->width || block.height != target->height)
            return static_cast<int>(kPhomatPyPhotoResized);
        const int status = PhomatPyRenderRegion(*source, *mapping, *target, text);
        // A failed render never reaches the photo. With put 0 the pixels stay in the target
        // buffer, and a later call with put set hands over the whole buffer, earlier regions
        // included.
        if (status != kPhomatPyOk || !put) return status;
        return PhomatPyPutTarget(interp, handle, *target);
    });
}

int phomat_py_photo_size(void* interpreter, const char* photo, int32_t* width, int32_t* height, char* messageBuffer,
                         size_t messageSize) {
    auto* interp = static_cast<Tcl_Interp*>(interpreter);
    Message message(messageBuffer, messageSize);
    if (!PhomatOnInterpreterThread(interp)) return kPhomatPyWrongThread;
    return Guarded(interp, message, [&](std::string&) {
        Tk_PhotoHandle handle;
        Tk_PhotoImageBlock block;
        // On failure width and height are left unwritten, so the caller may read them only after
        // kPhomatPyOk.
        if (const int status = PhomatPyPhotoBlock(interp, photo, handle, block); status != kPhomatPyOk) return status;
        *width = block.width;
        *height = block.height;
        return static_cast<int>(kPhomatPyOk);
    });
}

int phomat_py_read(void* interpreter, const char* photo, uint8_t* out, int32_t width, int32_t height,
                   char* messageBuffer, size_t messageSize) {
    auto* interp = static_cast<Tcl_Interp*>(interpreter);
    Message message(messageBuffer, messageSize);
    if (!PhomatOnInterpreterThread(interp)) return kPhomatPyWrongThread;
    return Guarded(interp, message, [&](std::string&) {
        // Takes the handle alone instead of PhomatPyPhotoBlock, so that function's refusal of
        // large photos does not apply here.
        Tk_PhotoHandle handle = PhomatPyFindPhoto(interp, photo);
        if (handle == nullptr) return static_cast<int>(kPhomatPyNoPhoto);
        Tk_PhotoImageBlock block;
        Tk_PhotoGetImage(handle, &block);
        // Must precede the copy, which goes by the block's size and knows nothing of out's: a
        // photo that grew since the caller allocated out would be written past its end.
        if (block.width != width || block.height != height) return static_cast<int>(kPhomatPyPhotoResized);
        PhomatPyCopyPixels(block, out);
        return static_cast<int>(kPhomatPyOk);
    });
}

}  // extern "C"
