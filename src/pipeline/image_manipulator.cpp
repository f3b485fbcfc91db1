/*
 * Renders a destination image by mapping each of its pixels to a source position, sampling there
 * and passing the sample through the window table. The setters take ownership of the part they are
 * given and release the one before. Run prepares the parts, offers the work to RunSpecialised, and
 * loops over the pixels itself when that answers kGeneric.
 */
#include "pipeline/image_manipulator.h"

#include "diag/scope_trace.h"
#include "interpolation/bicubic.h"
#include "pipeline/specialised_run.h"

// The default Lut passes ARGB through but has an all-zero palette, so I16 samples come out opaque
// black until SetLut supplies a real table.
ImageManipulator::ImageManipulator()
    : affine_(new Affine()), interpolation_(new InterpolationPoint()), lut_(new Lut()) {}

ImageManipulator::~ImageManipulator() = default;

Affine* ImageManipulator::NewAffine() const { return new Affine(); }

// The caller owns the result. Handing the nullptr of an unknown code on to Load leaves no
// interpolation, and Run then stops early.
Interpolation* ImageManipulator::NewInterpolation(int method) const {
    ScopeTrace trace("ImageManipulator::NewInterpolation", true);
    switch (method) {
    case kInterpolationPoint: return new InterpolationPoint();
    case kInterpolationBilinear: return new InterpolationBilinear();
    case kInterpolationBicubicA: return new InterpolationBicubicA();
    case kInterpolationBicubicB: return new InterpolationBicubicB();
    case kInterpolationBicubicC: return new InterpolationBicubicC();
    default: trace.Warn("unknown interpolation method.\n"); return nullptr;
    }
}

Lut* ImageManipulator::NewLut(int format) const { return new Lut(static_cast<PixelFormat>(format)); }

void ImageManipulator::SetAffine(Affine* affine) {
    // Resetting to the pointer already held would delete the object and keep its address.
    if (affine != affine_.get()) affine_.reset(affine);
}

void ImageManipulator::Load(Interpolation* interpolation) {
    ScopeTrace trace("ImageManipulator::Load", true);
    if (interpolation == interpolation_.get()) return;
    // The destructor is virtual, so an interpolation of any code is released
    // whole; an unknown code is still worth a warning.
    if (interpolation_) {
        // Read before the reset below, which destroys the old object.
        const int32_t method = interpolation_->Method();
        if (method < kInterpolationPoint || method > kInterpolationBicubicC)
            trace.Warn("unknown interpolation method.\n");
    }
    interpolation_.reset(interpolation);
}

void ImageManipulator::SetLut(Lut* lut) {
    if (lut != lut_.get()) lut_.reset(lut);
}

// kGeneric also comes back when a part or accessor is absent, so it does not prove that pixels
// were written.
RunPath ImageManipulator::Run(RunPath fastest) {
    ScopeTrace trace("ImageManipulator::Run", true);
    if (!affine_) trace.Error("affine is not defined.\n");
    if (!interpolation_) trace.Error("interpolation is not defined.\n");
    if (!lut_) trace.Error("lut is not defined.\n");
    // Nothing can be mapped, sampled or stored without every part.
    if (!affine_ || !interpolation_ || !lut_ || !source_ || !destination_) return RunPath::kGeneric;

    affine_->Load(*destination_, *source_);
    std::unique_ptr<PixelAccessor> sourceAccessor(source_->NewAccessor());
    if (!sourceAccessor) return RunPath::kGeneric;
    // Only borrowed: the pointer must be cleared again before Run returns, because the accessor
    // dies with this call.
    interpolation_->SetAccessor(sourceAccessor.get());
    // Lookup never builds the table, so a changed level or width takes effect only through this
    // call.
    lut_->Load();
    std::unique_ptr<PixelAccessor> destinationAccessor(destination_->NewAccessor());
    RunPath path = RunPath::kGeneric;
    if (destinationAccessor) {
        path = RunSpecialised(affine_->Matrix(), *interpolation_, *lut_, *sourceAccessor, *destinationAccessor,
                              *destination_, fastest);
    }
    if (destinationAccessor && path == RunPath::kGeneric) {
        const uint32_t width = destination_->Width();
        const uint32_t height = destination_->Height();
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                Point2D out(0, 0);
                affine_->Transform(Point2D(col, row), out);
                const Pixel sample = interpolation_->Get(out.X(), out.Y());
                // With an I16 table at level 0 and width 1024, the ramp starts at -512; sample 100
                // is 612 steps in, and 612 * 255 / 1024 truncates to gray 152.
                destinationAccessor->Set(static_cast<int>(col), static_cast<int>(row), lut_->Lookup(sample));
            }
        }
    }
    // The destination accessor goes first, then the source one it was read from.
    destinationAccessor.reset();
    sourceAccessor.reset();
    // A later Get then finds null and reports it instead of reading a destroyed accessor.
    interpolation_->SetAccessor(nullptr);
    return path;
}
