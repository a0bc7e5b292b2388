/*
 * Loads the "brand-variables" member of a JSON file into a platform dictionary and looks up the
 * ambient-light product name in it. createFromFile parses the text and toValue converts the tree;
 * sharedInstance does this once for the bundle's file and keeps the result. Load problems handled
 * here are logged, not raised, and leave an instance without a config, for which the name lookup
 * gives an empty string.
 */
#include "Orvix/Appearance/BrandVariables.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Orvix/Logging/Logger.h"
#include "platform/base/Bundle.h"
#include "platform/base/Files.h"

namespace orvix {

namespace {

// Recurses through arrays and objects. The parser types 7 as unsigned and -7 as signed, so 7
// arrives as the double 7.0 and -7 as a 64-bit integer; readers of numbers must expect both.
base::Value toValue(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean: return json.get<bool>();
        case nlohmann::json::value_t::number_integer: return json.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: return static_cast<double>(json.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return json.get<double>();
        case nlohmann::json::value_t::string: return json.get<std::string>();
        case nlohmann::json::value_t::array: {
            base::Array array;
            for (const auto& item : json) array.push_back(toValue(item));
            return array;
        }
        case nlohmann::json::value_t::object: {
            base::Dictionary dictionary;
            for (const auto& [key, item] : json.items()) dictionary.set(key, toValue(item));
            return dictionary;
        }
        // JSON null ends here and becomes an empty value.
        default: return {};
    }
}

}  // namespace

std::shared_ptr<BrandVariables> BrandVariables::createFromFile(const std::optional<std::string>& path) {
    // The constructor is private, so std::make_shared cannot reach it.
    auto variables = std::shared_ptr<BrandVariables>(new BrandVariables);
    if (!path) {
        Logger::logError("Unable to get resource path for brandstyle file");
        return variables;
    }
    auto data = base::readFile(*path);
    if (!data) {
        Logger::logError("Unable to read contents of brandstyle file");
        return variables;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(data->view());
    } catch (const nlohmann::json::parse_error& e) {
        Logger::logError(std::string("Unable to retrieve brand variables - ") + e.what());
        return variables;
    }
    // A root or member that is not an object leaves the config absent, with no line logged at this
    // point.
    if (json.is_object()) {
        auto it = json.find("brand-variables");
        if (it != json.end() && it->is_object()) variables->_brandVariablesConfig = *toValue(*it).dictionary();
    }
    return variables;
}

std::shared_ptr<BrandVariables> BrandVariables::sharedInstance() {
    static std::once_flag once;
    // The held pointer is never deleted, so the instance outlives the destruction of static
    // objects at exit.
    static std::shared_ptr<BrandVariables>* instance = nullptr;
    std::call_once(once, [] {
        instance = new std::shared_ptr<BrandVariables>(
            createFromFile(base::Bundle::mainBundle()->pathForResource("brandstyle", "json", "json")));
    });
    return *instance;
}

std::string BrandVariables::getAmbientLightTestBrandName() { return sharedInstance()->ambientLightTestBrandName(); }

// The error is logged on each call that finds no name, not just the first.
std::string BrandVariables::ambientLightTestBrandName() const {
    if (_brandVariablesConfig)
        if (auto name = (*_brandVariablesConfig)["ambient-light-product-name"].text()) return *name;
    Logger::logError("Missing product name for ambient light test");
    return "";
}

}  // namespace orvix
