#pragma once
// The delegate of a layer (a view is the delegate of its own layer). Every operation is optional: the responds
// queries tell the layer whether drawing or displaying is implemented.
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Action;
class GraphicsContext;
class Layer;

class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;

    // Draws the layer's new backing bitmap, in the layer's bounds coordinates.
    virtual bool respondsToDrawLayer() const { return false; }
    virtual void drawLayer(Layer& layer, GraphicsContext& context);
    // Sets the layer's contents itself, in place of drawing.
    virtual bool respondsToDisplayLayer() const { return false; }
    virtual void displayLayer(Layer& layer);
    // Called by the layout pass when the layer needs layout.
    virtual void layoutSublayersOfLayer(Layer& layer);
    // nullopt: no opinion, the layer looks further; a null action: nothing runs; otherwise the action to run.
    virtual std::optional<std::shared_ptr<Action>> actionForLayer(Layer& layer, const std::string& key);
};

}  // namespace ui
