/*
 * Redraws the artwork into a taller bitmap so that each frame gains room for two captions beneath
 * it. The frames are cut out of the one source image by clipping and shifting it, row by row, and
 * the words are taken from captions() by position. Input that does not fit the expected layout, or
 * a bitmap that cannot be made, gives back the original picture.
 */
#include "Orvix/Help/GestureInfoPicture.h"

#include <cmath>

#include "platform/base/Bundle.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Where the pictograms sit in the bundle's artwork (points).
constexpr double kArtworkWidth = 600, kArtworkHeight = 780;
// The steps run from one frame's origin to the next in the source artwork: columns start at 40 and
// 320, rows at 40, 290 and 540.
constexpr double kMargin = 40, kFrameWidth = 240, kFrameHeight = 200, kColumnStep = 280, kRowStep = 250;
constexpr int kRows = 3, kColumns = 2;
// Room for the words below each frame, and for the keys line at the bottom.
constexpr double kCaptionHeight = 80, kKeysHeight = 56;
// Comes to 296 points against the artwork's step of 250, which leaves 96 between one frame's
// bottom and the next frame's top for both captions.
constexpr double kRowHeight = kFrameHeight + kCaptionHeight + 16;

const ui::Color kArtworkBackground{32 / 255.0, 32 / 255.0, 32 / 255.0, 1};
const ui::Color kTouchText{0.85, 0.85, 0.85, 1};
const ui::Color kMouseText{1, 1, 1, 1};

// Returns the height the wrapped text took, so that the caller can place the next text under it.
// Only the origin and width of the box count; its height neither cuts nor limits the text.
double drawWrapped(ui::GraphicsContext& context, const std::string& text, const ui::Font& font, const ui::Rect& box,
                   const ui::Color& color) {
    ui::TextLayout layout(text, font);
    layout.setWidth(box.width());
    layout.setAlignment(ui::TextAlignment::Center);
    layout.draw(context, box.origin, color);
    return layout.size().height;
}

}  // namespace

std::vector<GestureInfoCaption> GestureInfoPicture::captions() {
    return {
        {localized("One finger drag: scroll slices"), localized("Drag: scroll slices")},
        {localized("Two fingers together: pan"), localized("Control + Shift drag: pan")},
        {localized("Tap, hold and drag: window, level"), localized("Double click, hold and drag")},
        {localized("Pinch: zoom"), localized("Control + wheel, or Control drag")},
        {localized("Tap top or bottom fifth: one slice"), localized("Click the top or bottom fifth")},
        {localized("Step through the slices"),
         localized("Wheel, Up, Down, Page Up, Page Down; Home, End: first, last")},
    };
}

std::string GestureInfoPicture::keysLine() {
    return localized("Escape closes the menu, the popover or the screen; Delete removes the measurement");
}

std::shared_ptr<ui::Image> GestureInfoPicture::pictureWithCaptions(const std::shared_ptr<ui::Image>& pictograms) {
    if (!pictograms) return nullptr;
    const ui::Size artwork = pictograms->size();
    // The frame positions are fixed numbers that hold only for artwork of 600 by 780, give or take
    // half a point.
    if (std::abs(artwork.width - kArtworkWidth) > 0.5 || std::abs(artwork.height - kArtworkHeight) > 0.5)
        return pictograms;
    // 40 + 3 * 296 + 56 = 984 points.
    const double height = kMargin + kRows * kRowHeight + kKeysHeight;
    auto context = ui::BitmapContext::create({kArtworkWidth, height}, pictograms->scale());
    if (!context) return pictograms;
    context->setFillColor(kArtworkBackground);
    context->fillRect({0, 0, kArtworkWidth, height});

    const auto words = captions();
    const ui::Font touchFont = ui::Font::fontWithName("brand", 14);
    const ui::Font mouseFont = ui::Font::fontWithName("brand-heavy", 15);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double x = kMargin + column * kColumnStep;
            const double y = kMargin + row * kRowHeight;
            // The frame as the artwork draws it: the whole artwork moved down so that this frame lands here, clipped
            // to the frame.
            context->saveGState();
            context->clipToRect({x - 2, y - 2, kFrameWidth + 4, kFrameHeight + 4});
            // For the last row y is 40 + 2 * 296 = 632 while its frame sits at 540 in the artwork,
            // so the whole image is drawn 92 points down. The clip hides the other frames, and
            // restoring the state lifts it again before the captions are drawn outside it.
            context->drawImage(*pictograms, {0, y - (kMargin + row * kRowStep), kArtworkWidth, kArtworkHeight});
            context->restoreGState();
            // Row 1, column 1 gives index 3, the pinch caption. captions() must hold at least
            // kRows * kColumns entries, as the index is not checked.
            const auto& caption = words[static_cast<std::size_t>(row * kColumns + column)];
            const double below = y + kFrameHeight + 6;
            const double used = drawWrapped(*context, caption.touch, touchFont, {x, below, kFrameWidth, 20}, kTouchText);
            drawWrapped(*context, caption.mouse, mouseFont, {x, below + used + 2, kFrameWidth, 40}, kMouseText);
        }
    }
    drawWrapped(*context, keysLine(), ui::Font::fontWithName("brand", 14),
                {kMargin, kMargin + kRows * kRowHeight, kArtworkWidth - 2 * kMargin, kKeysHeight}, kTouchText);
    return context->makeImage();
}

}  // namespace orvix
