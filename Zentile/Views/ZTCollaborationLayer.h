#pragma once
// The transparent sheet over one server-rendered view on which every participant's visible markup (cursors,
// strokes, whatever has a tool) is drawn, each in the participant's colour. The layer only finds the markup
// instances in the collaboration subtree; the view's toolset has the tool of each markup type draw them.
//
// It redraws when the view's "UpdateFlag" changes in the state (every participant's markup change replaces it),
// and also when anything changes below the view's "Sessions": the flag is one value that every participant
// writes, so a participant's new flag can be overwritten by another's that the server relays meanwhile, and the
// markup change that came with it would otherwise stay undrawn. It also redraws when the view's transforms or
// content frame change, and when the view resizes or refreshes. Drawing is done in
// full each time; nothing is kept between draws. Nothing is drawn before the view is connected and named, the
// layer has a toolset and the collaboration manager is initialised. Content of the state never stops the drawing:
// participants and instances whose names do not parse are skipped, and an instance whose tool raises (its values
// do not convert) is skipped and logged while the others are drawn.
//
// Threads: main thread only. Created and owned by its view, which it holds weakly; the framework is held weakly
// and followed when the view's framework changes. The markup layer is a sublayer of the view's layer whose frame
// is the view's own size, so its points are the view's local points; its changes never animate.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LayerDelegate.h"

namespace ui {
class GraphicsContext;
class Layer;
}  // namespace ui

namespace zentile {

class ZTAcetateToolset;
class ZTCollaborationManager;
class ZTFramework;
class ZTValueChangedEventArgs;
class ZTView;
class ZTXmlStateManager;

class ZTCollaborationLayer : public base::Object, public ui::LayerDelegate {
public:
    // initWithView:
    static std::shared_ptr<ZTCollaborationLayer> create(const std::shared_ptr<ZTView>& view);
    ~ZTCollaborationLayer() override;

    // The view's sourceToLocal of its normalizedToLocal of (x, y).
    ui::Point normalizedCoordinatesToSurface(double x, double y) const;
    // Removes the local participant's markup on this view.
    void clear();
    void setNeedsDisplay();
    // The view's conversions; without the view, the point unchanged (local-source) or (0, 0) (normalised).
    ui::Point localToSource(ui::Point point) const;
    ui::Point sourceToLocal(ui::Point point) const;
    ui::Point localToNormalized(ui::Point point) const;
    ui::Point normalizedToLocal(ui::Point point) const;

    void observeValueForKeyPath(const std::string& keyPath, base::Object& object);
    void subscribeForCollaborationUpdates();
    void unsubscribeForCollaborationUpdates();
    // Draws every instance of one participant's element (the view name is not used).
    void renderSessionMarkup(const std::string& viewName, const ZTXmlElement::Ref& root, ui::GraphicsContext& context);
    void drawMarkup();
    void drawMarkupInContext(ui::GraphicsContext& context);
    void onViewUpdated(std::shared_ptr<ZTValueChangedEventArgs> args);
    void updateSubscriptions();
    void onViewNameChanged();
    void onImageSizeChanged();
    void onViewTransformsChanged();
    // The view, as it goes: ends the observation of its properties and the update-flag handler.
    void stopObservingView(ZTView& view);

    // ui::LayerDelegate: the platform's drawing call for the markup layer.
    bool respondsToDrawLayer() const override { return true; }
    void drawLayer(ui::Layer& layer, ui::GraphicsContext& context) override;

    std::shared_ptr<ZTFramework> framework() const { return _framework.lock(); }
    void setFramework(const std::shared_ptr<ZTFramework>& framework) { _framework = framework; }
    const std::optional<std::string>& viewUpdateFlagPath() const { return _viewUpdateFlagPath; }
    void setViewUpdateFlagPath(std::optional<std::string> path) { _viewUpdateFlagPath = std::move(path); }
    std::shared_ptr<ZTView> view() const { return _view.lock(); }
    const std::shared_ptr<ZTAcetateToolset>& toolset() const { return _toolset; }
    void setToolset(std::shared_ptr<ZTAcetateToolset> toolset) { _toolset = std::move(toolset); }
    const std::shared_ptr<ui::Layer>& markupLayer() const { return _markupLayer; }

private:
    ZTCollaborationLayer() = default;
    void initWithView(const std::shared_ptr<ZTView>& view);
    std::shared_ptr<ZTCollaborationManager> collaborationManager() const;
    void fitToView(const ZTView& view);

    std::weak_ptr<ZTView> _view;
    std::shared_ptr<ui::Layer> _markupLayer;
    std::shared_ptr<ZTAcetateToolset> _toolset;
    std::optional<std::string> _viewUpdateFlagPath;
    std::weak_ptr<ZTFramework> _framework;

    // The state manager the handlers were registered with, so they are removed from that one, and the path of the
    // view's markup whose changes redraw too.
    std::weak_ptr<ZTXmlStateManager> _handlerStateManager;
    std::optional<std::string> _viewMarkupPath;
};

}  // namespace zentile
