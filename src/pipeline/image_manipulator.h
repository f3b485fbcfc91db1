#pragma once

#include <memory>

#include "geometry/affine.h"
#include "image/image.h"
#include "interpolation/interpolation.h"
#include "lut/lut.h"
#include "pipeline/run_path.h"

// The processing pipeline of one command call: maps every destination pixel to
// the source (Affine), samples there (Interpolation), passes the sample through
// the table (Lut) and stores it. Owns its Affine, Interpolation and Lut; borrows
// both images.
class ImageManipulator {
public:
    ImageManipulator();
    ~ImageManipulator();
    ImageManipulator(const ImageManipulator&) = delete;
    ImageManipulator& operator=(const ImageManipulator&) = delete;

    // Factories: the objects belong to the caller until handed to a setter.
    Affine* NewAffine() const;
    Interpolation* NewInterpolation(int method) const;  // null for an unknown code
    Lut* NewLut(int format) const;

    // Each setter takes ownership and frees the object it replaces; handing
    // over the object already held keeps it.
    void SetAffine(Affine* affine);
    void Load(Interpolation* interpolation);
    void SetLut(Lut* lut);
    void SetSource(Image* image) { source_ = image; }
    void SetDestination(Image* image) { destination_ = image; }

    Affine* GetAffine() const { return affine_.get(); }
    Interpolation* GetInterpolation() const { return interpolation_.get(); }
    Lut* GetLut() const { return lut_.get(); }
    Image* Source() const { return source_; }
    Image* Destination() const { return destination_; }

    // Fills every destination pixel once, row-major from the top-left. The
    // pixel loop is chosen once per run: the fastest path up to fastest that
    // exists for the exact classes of the source accessor and the
    // interpolation (same bytes, see specialised_run.h), the generic
    // per-pixel calls otherwise. Returns the path taken.
    RunPath Run(RunPath fastest = RunPath::kVector);

private:
    std::unique_ptr<Affine> affine_;                // owned
    std::unique_ptr<Interpolation> interpolation_;  // owned
    std::unique_ptr<Lut> lut_;                      // owned
    Image* source_ = nullptr;                       // borrowed
    Image* destination_ = nullptr;                  // borrowed
};
