#pragma once
// The image-quality settings of the imaging session, read from and written to the application-state tree on every
// call (no stored fields). Each setter writes the formatted value and queues a state update, so every change reaches
// the server with the next batch.
#include <cstdint>
#include <memory>

#include "Orvix/ImagingSession/ClientEngineBaseModel.h"

namespace orvix {

inline constexpr const char* kBenchTestModeEnabledPath = "/BenchTestMode/Enabled";
inline constexpr const char* kInteractiveQualityPath = "/Zentile/InteractiveQuality";
inline constexpr const char* kFullQualityPath = "/Zentile/FullQuality";
inline constexpr const char* kMinJpegQualityPath = "/MinJpegQuality";
inline constexpr const char* kMaxJpegQualityPath = "/MaxJpegQuality";

class ClientEngineQualityModel : public ClientEngineBaseModel {
public:
    // initWithFramework:
    static std::shared_ptr<ClientEngineQualityModel> create(const std::shared_ptr<zentile::ZTFramework>& framework);

    // False without a value; written "1" or "0".
    bool benchTestModeEnabled() const;
    void setBenchTestModeEnabled(bool enabled);
    // 0 without a value.
    std::int64_t interactiveQuality() const;
    void setInteractiveQuality(std::int64_t quality);
    std::int64_t fullQuality() const;
    void setFullQuality(std::int64_t quality);
    // 0 without a value.
    std::int64_t lowestJpegQuality() const;
    // 100 without a value or with an empty text.
    std::int64_t highestJpegQuality() const;

private:
    ClientEngineQualityModel() = default;
};

}  // namespace orvix
