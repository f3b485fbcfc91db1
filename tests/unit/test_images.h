#pragma once

// Small images for the resampling tests, and grids of one channel that a
// failing check prints side by side with the expected one.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "image/pixel.h"
#include "image/pixel_accessor.h"

namespace testimages {

using Grid = std::vector<std::vector<int>>;

inline std::unique_ptr<PixelAccessor> AccessorOf(Image& image) {
    return std::unique_ptr<PixelAccessor>(image.NewAccessor());
}

// Fills every pixel of an I16 or ARGB image with pixelAt(x, y).
inline void Fill(Image& image, const std::function<Pixel(int, int)>& pixelAt) {
    auto acc = AccessorOf(image);
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x) acc->Set(int(x), int(y), pixelAt(int(x), int(y)));
}

inline std::unique_ptr<Image> I16Image(uint32_t w, uint32_t h, const std::function<int(int, int)>& valueAt) {
    auto image = std::make_unique<Image>(kPixelFormatI16, w, h);
    Fill(*image, [&](int x, int y) { return Pixel(static_cast<int16_t>(valueAt(x, y))); });
    return image;
}

// r = g = b = grayAt(x, y), alpha as given.
inline std::unique_ptr<Image> GrayArgbImage(uint32_t w, uint32_t h, const std::function<int(int, int)>& grayAt,
                                            uint8_t alpha = 255) {
    auto image = std::make_unique<Image>(kPixelFormatARGB, w, h);
    Fill(*image, [&](int x, int y) {
        const auto g = static_cast<uint8_t>(grayAt(x, y));
        return Pixel(alpha, g, g, g);
    });
    return image;
}

// One channel of every pixel, row by row.
inline Grid ReadGrid(Image& image, const std::function<int(const Pixel&)>& channel) {
    auto acc = AccessorOf(image);
    Grid grid(image.Height(), std::vector<int>(image.Width()));
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x) grid[y][x] = channel(acc->Get(int(x), int(y)));
    return grid;
}

// Reads through another accessor of the same image and records every
// position asked for; the cursor and Set must not be used by samplers.
class SpyAccessor final : public PixelAccessor {
public:
    explicit SpyAccessor(Image& image)
        : PixelAccessor(&image, Image::BytesPerPixel(image.Format())), inner_(image.NewAccessor()) {}

    void Set(int, int, const Pixel&) override { ADD_FAILURE() << "a sampler stored a pixel"; }
    Pixel Current() const override {
        ADD_FAILURE() << "a sampler read the cursor";
        return Pixel();
    }
    Pixel Get(int col, int row) const override {
        reads.emplace_back(col, row);
        return inner_->Get(col, row);
    }

    mutable std::vector<std::pair<int, int>> reads;  // every Get, in order

private:
    std::unique_ptr<PixelAccessor> inner_;
};

inline std::string Show(const Grid& grid) {
    std::ostringstream out;
    for (const auto& row : grid) {
        for (int v : row) out << ' ' << std::setw(6) << v;
        out << '\n';
    }
    return out.str();
}

inline void ExpectGrid(const Grid& actual, const Grid& expected) {
    EXPECT_EQ(actual, expected) << "actual:\n" << Show(actual) << "expected:\n" << Show(expected);
}

}  // namespace testimages
