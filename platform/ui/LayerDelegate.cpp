/*
 * Gives the delegate's operations defaults that do nothing, so a subclass overrides only those it
 * needs.
 */
#include "platform/ui/LayerDelegate.h"

namespace ui {

void LayerDelegate::drawLayer(Layer&, GraphicsContext&) {}
void LayerDelegate::displayLayer(Layer&) {}
void LayerDelegate::layoutSublayersOfLayer(Layer&) {}
std::optional<std::shared_ptr<Action>> LayerDelegate::actionForLayer(Layer&, const std::string&) { return std::nullopt; }

}  // namespace ui
