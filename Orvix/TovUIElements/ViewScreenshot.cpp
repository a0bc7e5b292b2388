/*
 * Renders a view's layer into an off-screen bitmap with one pixel per point, so a view of 320 by
 * 480 gives an image of 320 by 480 on a denser screen too.
 */
#include "Orvix/TovUIElements/ViewScreenshot.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

std::shared_ptr<ui::Image> screenshotOfView(const ui::View& view) {
    auto context = ui::BitmapContext::create(view.bounds().size, 1.0);
    if (!context) return nullptr;
    view.layer()->renderInContext(*context);
    return context->makeImage();
}

}  // namespace orvix
