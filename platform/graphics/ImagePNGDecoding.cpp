// PNG decoding with libpng's simplified reader (the classic API's longjmp would skip C++ destructors), and a
// reduced decode row by row with the classic reader, confined to one C-style function (see reduceRows).
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace ui {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// What the row-by-row reader works on. It is owned by the caller, whose frame longjmp never crosses, so its
// buffers are C++ objects; reduceRows itself holds nothing with a destructor.
struct RowReduction {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    std::size_t offset = 0;
    Image::PixelSize bound;
    // Filled in by reduceRows.
    png_uint_32 width = 0, height = 0;
    Image::PixelSize out;
    bool interlaced = false;
    std::unique_ptr<std::uint8_t[]> pixels;  // out.width x out.height premultiplied native ARGB words
    std::vector<std::uint8_t> row;           // one decoded row, RGBA
    std::vector<std::uint64_t> sums;         // one output row's premultiplied channel sums
    std::vector<std::uint32_t> columnOf;     // the output column of each input column
    std::vector<std::uint32_t> columnCount;  // the input columns of each output column
    char message[160] = "";
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<RowReduction*>(png_get_io_ptr(png));
    if (count > r->length - r->offset) png_error(png, "the data ends early");
    std::memcpy(out, r->bytes + r->offset, count);
    r->offset += count;
}

[[noreturn]] void failRead(png_structp png, png_const_charp message) {
    auto* r = static_cast<RowReduction*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The prepared buffers for a header that was read (a plain call: it returns before any row is read).
bool prepare(RowReduction& r) {
    r.out = fittedPixelSize(static_cast<int>(r.width), static_cast<int>(r.height), r.bound);
    r.pixels = allocatePixels(static_cast<std::size_t>(r.out.width) * static_cast<std::size_t>(r.out.height) * 4);
    if (!r.pixels) return false;
    r.row.resize(static_cast<std::size_t>(r.width) * 4);
    r.sums.assign(static_cast<std::size_t>(r.out.width) * 4, 0);
    r.columnOf.resize(r.width);
    r.columnCount.assign(static_cast<std::size_t>(r.out.width), 0);
    for (png_uint_32 x = 0; x < r.width; ++x) {
        r.columnOf[x] = static_cast<std::uint32_t>(std::uint64_t{x} * static_cast<std::uint64_t>(r.out.width) / r.width);
        ++r.columnCount[r.columnOf[x]];
    }
    return true;
}

// Adds one decoded row to the sums of its output row, premultiplied.
void addRow(RowReduction& r) {
    const std::uint8_t* p = r.row.data();
    for (png_uint_32 x = 0; x < r.width; ++x, p += 4) {
        const std::uint32_t a = p[3];
        std::uint64_t* sum = &r.sums[static_cast<std::size_t>(r.columnOf[x]) * 4];
        sum[0] += p[0] * a;
        sum[1] += p[1] * a;
        sum[2] += p[2] * a;
        sum[3] += a * 255;
    }
}

// Writes the averages of the sums as output row y (of rows input rows) and clears them.
void emitRow(RowReduction& r, int y, std::uint32_t rows) {
    std::uint8_t* out = r.pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.out.width) * 4;
    for (int x = 0; x < r.out.width; ++x) {
        std::uint64_t* sum = &r.sums[static_cast<std::size_t>(x) * 4];
        const std::uint64_t n = std::uint64_t{r.columnCount[static_cast<std::size_t>(x)]} * rows * 255;
        auto average = [&](std::uint64_t v) { return n ? static_cast<std::uint32_t>((v + n / 2) / n) : 0u; };
        const std::uint32_t pixel = average(sum[3]) << 24 | average(sum[0]) << 16 | average(sum[1]) << 8 | average(sum[2]);
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, 4);
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
}

// The classic reader, row by row, averaging each block of input pixels into one output pixel, so only one
// decoded row and one row of sums exist beside the reduced picture. libpng reports errors by longjmp back to the
// setjmp here: this function keeps no object with a destructor, and nothing it changes after the setjmp is read
// after a jump but through the caller's RowReduction.
bool reduceRows(RowReduction* r) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, failRead, ignoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, r, readBytes);
    png_read_info(png, info);
    r->width = png_get_image_width(png, info);
    r->height = png_get_image_height(png, info);
    r->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (r->interlaced || !isAcceptableImageSize(r->width, r->height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every layout to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(r->width) * 4 || !prepare(*r)) {
        std::snprintf(r->message, sizeof r->message, "%s", "no memory for the reduced picture");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    int outputRow = 0;
    std::uint32_t rows = 0;
    for (png_uint_32 y = 0; y < r->height; ++y) {
        const int target = static_cast<int>(std::uint64_t{y} * static_cast<std::uint64_t>(r->out.height) / r->height);
        if (target != outputRow) {
            emitRow(*r, outputRow, rows);
            outputRow = target;
            rows = 0;
        }
        png_read_row(png, r->row.data(), nullptr);
        addRow(*r);
        ++rows;
    }
    emitRow(*r, outputRow, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::shared_ptr<Image> Image::imageWithPNGData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                               std::string* error) {
    if (!bytes || length == 0) {
        setError(error, "no PNG data");
        return nullptr;
    }
    RowReduction reduction;
    reduction.bytes = bytes;
    reduction.length = length;
    reduction.bound = bound;
    if (reduceRows(&reduction)) {
        const int width = reduction.out.width, height = reduction.out.height;
        return create(width, height, static_cast<std::size_t>(width) * 4, std::move(reduction.pixels),
                      reductionOf({static_cast<int>(reduction.width), static_cast<int>(reduction.height)}, reduction.out));
    }
    if (!reduction.interlaced) {
        setError(error, std::string("PNG: ") + (reduction.message[0] ? reduction.message : "does not read"));
        return nullptr;
    }
    // Interlaced: its passes each cover the whole picture, so it is decoded whole, then reduced; one whose whole
    // picture is far beyond what is shown is refused instead.
    if (needsWholePictureFarBeyondShown(reduction.width, reduction.height, bound)) {
        setError(error, "PNG: an interlaced picture of " + std::to_string(reduction.width) + " x " +
                            std::to_string(reduction.height) + " is refused when shown far smaller");
        return nullptr;
    }
    auto full = imageWithPNGData(bytes, length, error);
    if (!full) return nullptr;
    const PixelSize size = fittedPixelSize(full->width(), full->height(), bound);
    return full->reducedTo(size.width, size.height);
}

std::shared_ptr<Image> Image::imageWithPNGData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    if (!bytes || length == 0) {
        setError(error, "no PNG data");
        return nullptr;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        setError(error, std::string("PNG header: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    if (!isAcceptableImageSize(image.width, image.height)) {
        setError(error, "PNG size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " refused");
        png_image_free(&image);
        return nullptr;
    }
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    auto pixels = allocatePixels(stride * static_cast<std::size_t>(height));
    if (!pixels) {
        setError(error, "out of memory for a PNG picture");
        png_image_free(&image);
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, pixels.get(), static_cast<png_int_32>(stride), nullptr)) {
        setError(error, std::string("PNG data: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    png_image_free(&image);
    premultiplyPixels(pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return create(width, height, stride, std::move(pixels));
}

}  // namespace ui
