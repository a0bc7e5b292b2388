#pragma once
// What the cine tests share: a delegate that records its calls, frame catalogues as the server writes them, and
// "CineFrameBatch" payloads built the way the server frames them (or damaged on purpose).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Zentile/Cine/ZTCinematicController.h"
#include "Zentile/Cine/ZTCinematicControllerDelegate.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Data.h"

namespace cinetest {

class RecordingCineDelegate : public zentile::ZTCinematicControllerDelegate {
public:
    void stateChanged() override { calls.push_back("stateChanged"); }
    void frameDeltaTChanged() override { calls.push_back("frameDeltaTChanged"); }
    void framePeriodChanged() override { calls.push_back("framePeriodChanged"); }
    void framePeriodFactorChanged() override { calls.push_back("framePeriodFactorChanged"); }
    void frameCountChanged(std::int64_t count) override { calls.push_back(fmt::format("frameCountChanged:{}", count)); }
    void maxFrameCountChanged() override { calls.push_back("maxFrameCountChanged"); }
    void validFramesChanged() override { calls.push_back("validFramesChanged"); }
    void framesReceived(std::int64_t count) override { calls.push_back(fmt::format("framesReceived:{}", count)); }
    void frameDiscarded() override { calls.push_back("frameDiscarded"); }
    void currentFrameIndexChanged() override { calls.push_back("currentFrameIndexChanged"); }
    void playbackStateChanged() override { calls.push_back("playbackStateChanged"); }
    void presentationFramesPerSecondChanged() override { calls.push_back("presentationFramesPerSecondChanged"); }

    std::vector<std::string> calls;
};

// A 36-character frame id of the form the server uses.
inline std::string frameId(int n) { return fmt::format("{:08x}-0000-4000-8000-{:012x}", 0xf0000000u + n, n); }

struct CatalogFrame {
    std::optional<std::string> id;
    std::optional<std::string> mimeType;
    std::optional<std::string> encodingQuality;
    std::optional<std::string> deltaT;
};

inline std::vector<CatalogFrame> framesWithIds(int count, const std::string& mimeType = "image/jpeg") {
    std::vector<CatalogFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back({frameId(i), mimeType, "90", "0.05"});
    return frames;
}

// The cine element the server writes at the cine path: Frames, FrameCount and (when given) MaxFrames.
inline zentile::ZTXmlElement::Ref catalogElement(const std::string& cinePath, const std::vector<CatalogFrame>& frames,
                                        const std::optional<std::string>& maxFrames) {
    auto cine = zentile::ZTXmlElement::elementWithName(cinePath.substr(cinePath.rfind('/') + 1));
    auto list = zentile::ZTXmlElement::elementWithName("Frames");
    for (const auto& frame : frames) {
        auto element = zentile::ZTXmlElement::elementWithName("Frame");
        if (frame.id) element->addChild(zentile::ZTXmlElement::elementWithName("Id", *frame.id));
        if (frame.mimeType) element->addChild(zentile::ZTXmlElement::elementWithName("MimeType", *frame.mimeType));
        if (frame.encodingQuality)
            element->addChild(zentile::ZTXmlElement::elementWithName("EncodingQuality", *frame.encodingQuality));
        if (frame.deltaT) element->addChild(zentile::ZTXmlElement::elementWithName("DeltaT", *frame.deltaT));
        list->addChild(element);
    }
    cine->addChild(list);
    cine->addChild(zentile::ZTXmlElement::elementWithName("FrameCount", std::to_string(frames.size())));
    if (maxFrames) cine->addChild(zentile::ZTXmlElement::elementWithName("MaxFrames", *maxFrames));
    return cine;
}

inline void putInt32(base::Data& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.append(bytes, 4);
}

struct FrameRecord {
    std::string id;  // padded or cut to 36 bytes
    base::Data data;
    std::optional<std::int32_t> claimedLength = std::nullopt;  // what the record says, when it lies
};

// A "CineFrameBatch" payload: the count (the records' number unless a claim is given), then the records.
inline base::Data frameBatch(const std::vector<FrameRecord>& records, std::optional<std::int32_t> claimedCount = {}) {
    base::Data out;
    putInt32(out, claimedCount.value_or(static_cast<std::int32_t>(records.size())));
    for (const auto& record : records) {
        std::string id = record.id;
        id.resize(36, ' ');
        out.append(id.data(), id.size());
        putInt32(out, 0);
        putInt32(out, record.claimedLength.value_or(static_cast<std::int32_t>(record.data.length())));
        out.append(record.data);
    }
    return out;
}

}  // namespace cinetest
