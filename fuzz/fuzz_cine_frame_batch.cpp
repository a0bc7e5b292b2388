// A "CineFrameBatch" part from arbitrary bytes, handed to a cine controller that knows a catalogue of four frames
// (ids "00000000-0000-0000-0000-00000000000N"): the record walk, the frame store and the decoding of the frame
// shown at the position.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicController.h"
#include "Zentile/Cine/ZTFrame.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"

using namespace zentile;

namespace {

// Sets the Frame elements, the FrameCount text and the checks below together. Ids append the index
// to eleven zeros, so they keep their twelve-digit last group only up to 10 frames.
constexpr int kFrames = 4;

struct Cine {
    // Declared before the controller, whose initializer uses it: members are initialized in
    // declaration order.
    std::shared_ptr<ZTFramework> framework = ZTFramework::create();
    std::shared_ptr<ZTCinematicController> controller =
        ZTCinematicController::create(ZTCineView::create({0, 0, 64, 64}), framework);

    Cine() {
        const std::string path = controller->cinematicPath();
        // The root is named after the path's last component: "A/B" would give "B", and a path
        // without a slash gives the whole path, since npos + 1 is 0.
        auto cine = ZTXmlElement::elementWithName(path.substr(path.rfind('/') + 1));
        auto frames = ZTXmlElement::elementWithName("Frames");
        for (int i = 0; i < kFrames; ++i) {
            auto frame = ZTXmlElement::elementWithName("Frame");
            frame->addChild(ZTXmlElement::elementWithName("Id", "00000000-0000-0000-0000-00000000000" + std::to_string(i)));
            frames->addChild(frame);
        }
        cine->addChild(frames);
        cine->addChild(ZTXmlElement::elementWithName("FrameCount", std::to_string(kFrames)));
        cine->addChild(ZTXmlElement::elementWithName("MaxFrames", "1000"));
        framework->state()->stateManager()->setTree(path, cine);
        // The controller's count is awaited on the main run loop; without four frames the checks
        // on each input would mean nothing, so setup traps.
        base::RunLoop::main().runUntil([this] { return controller->frameCount() == kFrames; }, 10);
        if (controller->frameCount() != kFrames) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built at the first input and kept, so state one batch leaves in the controller meets the
    // next.
    static Cine cine;
    auto part = ZTMimePart::create();
    part->setContentDescription(cine.controller->cinematicId());
    part->setContentType("application/octet-stream");
    part->setData(base::Data(data, size));
    cine.controller->onMimePartReceived(part);
    cine.framework->client()->clearCommands();  // the unconnected client would keep every request
    // Unknown or repeated ids must not push the count past the catalogue.
    if (cine.controller->fetchedFrameCount() > static_cast<std::size_t>(kFrames)) __builtin_trap();
    // Indexes 0 to 3 must give a frame even when the batch brought no usable data.
    for (int i = 0; i < kFrames; ++i)
        if (!cine.controller->frameAtIndex(i)) __builtin_trap();
    return 0;
}
