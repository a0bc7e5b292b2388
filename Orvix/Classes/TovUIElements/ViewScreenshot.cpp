/*
 * Renders a view's layer into an off-screen bitmap and returns the image, or null if no bitmap
 * could be created.
 */
#include "TovUIElements/ViewScreenshot.h"

#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "ui/Layer.h"
#include "ui/View.h"

std::shared_ptr<ui::Image> screenshotOfView(const ui::View& view) {
    // Scale 1 gives one pixel per point, whatever the screen's density: 320 by 480 points become
    // 320 by 480 pixels.
    auto context = ui::BitmapContext::create(view.bounds().size, 1.0);
    if (!context) return nullptr;
    view.layer()->renderInContext(*context);
    return context->makeImage();
}
