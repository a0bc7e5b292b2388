/*
 * Makes the JPEG frames, their ids and the binary batch that carries them, and feeds them to a
 * cinematic controller. bufferEveryFrame works in two steps: it puts the catalogue in the state
 * tree and runs the main loop until the controller counts the frames, then hands over the batch.
 * The encoded frames are made once and shared by every caller in the program.
 */
#pragma once
// The cine benchmarks' buffered cine: 60 frames of 512 x 512 JPEG in a catalogue under a controller's cine path,
// every frame delivered in one "CineFrameBatch", as after buffering.
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SlicePicture.h"
#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicController.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"

namespace cinebench {

using bench::kSide;
constexpr int kFrames = 60;

// Every frame is its own JPEG.
inline base::Data frameJpeg(int index) { return bench::pictureJpeg(index, false); }

// The pictures are encoded on the first call, so that call bears the cost of all 60; a timed
// section should come after it.
inline const std::vector<base::Data>& frames() {
    static const std::vector<base::Data> all = [] {
        std::vector<base::Data> out;
        for (int i = 0; i < kFrames; ++i) out.push_back(frameJpeg(i));
        return out;
    }();
    return all;
}

// The result is always 36 characters for the indexes used here, and 7 ends in "000000000007". The
// batch stores ids without a length, so this width must not vary.
inline std::string frameId(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

// Appends the lowest byte first whatever the host's byte order: 60 becomes 3C 00 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
inline void putInt32(base::Data& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    out.append(b, 4);
}

// Gives the controller (made on the framework) the catalogue of the 60 frames and every one of them.
inline void bufferEveryFrame(zentile::ZTFramework& framework, zentile::ZTCinematicController& controller) {
    const std::string path = controller.cinematicPath();
    // The tree's root takes the last component of the path it is stored under: "/A/B" gives "B".
    auto cine = zentile::ZTXmlElement::elementWithName(path.substr(path.rfind('/') + 1));
    auto list = zentile::ZTXmlElement::elementWithName("Frames");
    for (int i = 0; i < kFrames; ++i) {
        auto frame = zentile::ZTXmlElement::elementWithName("Frame");
        frame->addChild(zentile::ZTXmlElement::elementWithName("Id", frameId(i)));
        frame->addChild(zentile::ZTXmlElement::elementWithName("MimeType", "image/jpeg"));
        list->addChild(frame);
    }
    cine->addChild(list);
    cine->addChild(zentile::ZTXmlElement::elementWithName("FrameCount", std::to_string(kFrames)));
    cine->addChild(zentile::ZTXmlElement::elementWithName("MaxFrames", std::to_string(kFrames)));
    framework.state()->stateManager()->setTree(path, cine);
    base::RunLoop::main().runUntil([&] { return controller.frameCount() == kFrames; }, 10);

    base::Data batch;
    // The batch opens with the frame count. Each frame follows as its 36-character id, its index,
    // its JPEG length and the JPEG bytes, so an image of n bytes takes 44 + n.
    putInt32(batch, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const std::string id = frameId(i);
        batch.append(id.data(), id.size());
        putInt32(batch, i);
        putInt32(batch, static_cast<std::int32_t>(frames()[static_cast<std::size_t>(i)].length()));
        batch.append(frames()[static_cast<std::size_t>(i)]);
    }
    auto part = zentile::ZTMimePart::create();
    part->setContentDescription(controller.cinematicId());
    part->setData(batch);
    controller.onMimePartReceived(part);
    framework.client()->clearCommands();
}

}  // namespace cinebench
