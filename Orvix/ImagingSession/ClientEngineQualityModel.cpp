/*
 * Gives typed access to the quality settings by pairing fixed state paths with the base model's
 * readers and writer. Numbers pass through without a range check in either direction, so callers
 * must keep them within sensible limits.
 */
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"

#include <string>

namespace orvix {

using namespace zentile;

std::shared_ptr<ClientEngineQualityModel> ClientEngineQualityModel::create(
    const std::shared_ptr<ZTFramework>& framework) {
    std::shared_ptr<ClientEngineQualityModel> model(new ClientEngineQualityModel());
    model->initWithFramework(framework);
    return model;
}

bool ClientEngineQualityModel::benchTestModeEnabled() const {
    return boolForAppStatePath(kBenchTestModeEnabledPath, false);
}

void ClientEngineQualityModel::setBenchTestModeEnabled(bool enabled) {
    setAppStatePathWithValue(std::string(kBenchTestModeEnabledPath), enabled ? "1" : "0");
}

std::int64_t ClientEngineQualityModel::interactiveQuality() const {
    return integerForAppStatePath(kInteractiveQualityPath);
}

void ClientEngineQualityModel::setInteractiveQuality(std::int64_t quality) {
    // The number is written as plain decimal text, for example 75 as "75", which
    // integerForAppStatePath can read back.
    setAppStatePathWithValue(std::string(kInteractiveQualityPath), std::to_string(quality));
}

std::int64_t ClientEngineQualityModel::fullQuality() const { return integerForAppStatePath(kFullQualityPath); }

void ClientEngineQualityModel::setFullQuality(std::int64_t quality) {
    setAppStatePathWithValue(std::string(kFullQualityPath), std::to_string(quality));
}

std::int64_t ClientEngineQualityModel::lowestJpegQuality() const {
    return integerForAppStatePath(kMinJpegQualityPath);
}

std::int64_t ClientEngineQualityModel::highestJpegQuality() const {
    const auto value = valueForAppStatePath(kMaxJpegQualityPath);
    // Empty text is tested here because the base reader's fallback covers missing text only;
    // passing 100 as that fallback would still turn an empty element into 0. Non-empty text
    // without a number goes on to the reader and gives 0.
    if (!value || value->empty()) return 100;
    return integerForAppStatePath(kMaxJpegQualityPath);
}

}  // namespace orvix
