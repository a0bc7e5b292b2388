// The facade's parts that build the renderers, the collaboration manager and the external display, each one
// function called by init in its place.
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Display/ZTExternalDisplayManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "platform/ui/Layer.h"

namespace zentile {

void ZTFramework::registerBuiltInRenderers() {
    // The cast gives the lambda the base type in which renderers are handed out, whatever their
    // concrete class.
    registerViewRenderer(kSupportedEncoderMimeTypeTiles, [](const std::shared_ptr<ui::Layer>& layer) {
        return std::static_pointer_cast<ZTViewRenderer>(ZTTileRenderer::rendererWithView(layer));
    });
    // One factory serves both JPEG and PNG; registerViewRenderer takes it by value, so each mime
    // type stores its own copy.
    auto image = [](const std::shared_ptr<ui::Layer>& layer) {
        return std::static_pointer_cast<ZTViewRenderer>(ZTImageRenderer::rendererWithView(layer));
    };
    registerViewRenderer(kSupportedEncoderMimeTypeJpeg, image);
    registerViewRenderer(kSupportedEncoderMimeTypePng, image);
}

std::shared_ptr<ZTCollaborationManager> ZTFramework::newCollaborationManager() {
    // Needs an owning shared_ptr to exist already. That holds in init, which create calls after
    // making the pointer, but would not hold in the constructor.
    return ZTCollaborationManager::create(std::static_pointer_cast<ZTFramework>(shared_from_this()));
}

std::shared_ptr<ZTExternalDisplayManager> ZTFramework::sharedExternalDisplay() {
    return ZTExternalDisplayManager::sharedInstance();
}

void ZTFramework::enableExternalDisplay() {
    // The display manager is set in step 6 of init; until then this call does nothing.
    if (_externalDisplay) _externalDisplay->enableOutput();
}

void ZTFramework::disableExternalDisplay() {
    if (_externalDisplay) _externalDisplay->disableOutput();
}

}  // namespace zentile
