// Another participant's markup, as the state holds it, drawn by the cursor and polyline tools on a view of
// 128 x 128 points: whatever the bytes, drawing completes or raises a base::Exception (which the layer logs,
// skipping that instance).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Zentile/Markup/ZTPolylineTool.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/graphics/BitmapContext.h"

using namespace zentile;

namespace {

struct Scene {
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTView> view;
    std::shared_ptr<ZTViewRenderer> renderer;
    std::shared_ptr<ZTCursorPositionTool> cursor = ZTCursorPositionTool::create();
    std::shared_ptr<ZTPolylineTool> polyline = ZTPolylineTool::create();
    ZTGuid::Ref other = ZTWebClient::makeSessionId(2);

    Scene() {
        framework = ZTFramework::create();
        auto local = ZTWebClient::makeSessionId(1);
        framework->client()->setSessionId(local);
        framework->collaborationManager()->clientConnectedChanged();
        framework->clientStateManager()->_parseApplicationStateData(
            base::Data("<Session><SessionID>" + local->stringValue() +
                       "</SessionID><ApplicationState><Zentile><Collaboration><Sessions/></Collaboration></Zentile>"
                       "</ApplicationState></Session>"));
        view = ZTView::create(framework, {0, 0, 128, 128});
        view->setViewName("Main");
        renderer = ZTImageRenderer::rendererWithView(view->contentLayer());
        renderer->setSourceSize(ZTRectangle(0, 0, 512, 256));
        view->setActiveRenderer(std::string("image/jpeg"), renderer);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene* scene = new Scene();  // kept for the process: the framework's teardown is not under test
    auto markup = ZTXmlElement::createWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!markup) return 0;
    auto bitmap = ui::BitmapContext::create({32, 32});
    auto& layer = *scene->view->collaborationLayer();
    const ZTColor color = ZTColor::colorWithRgb(10, 200, 30);
    for (ZTAcetateToolBase* tool : {static_cast<ZTAcetateToolBase*>(scene->cursor.get()),
                                    static_cast<ZTAcetateToolBase*>(scene->polyline.get())}) {
        try {
            tool->draw(layer, *scene->other, *scene->other, markup, color, *bitmap);
        } catch (const base::Exception&) {
            // A value that does not convert: the layer logs and skips the instance.
        }
    }
    return 0;
}
