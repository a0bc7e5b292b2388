#pragma once
// The brand's text variables: the member "brand-variables" of the brand style file (the main bundle's resource
// "brandstyle.json" in "json"), read once when the shared instance is made. A missing, unreadable or broken file
// leaves them absent after one logged error.
//
// The shared instance is made once under a once-only guard and read-only afterwards: safe on any thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class BrandVariables : public base::Object {
public:
    static std::shared_ptr<BrandVariables> sharedInstance();
    // A product name for the ambient-light test; the empty string (and an error line) when there is none.
    static std::string getAmbientLightTestBrandName();

    const std::optional<base::Dictionary>& brandVariablesConfig() const { return _brandVariablesConfig; }
    // This instance's product name for the ambient-light test, as above.
    std::string ambientLightTestBrandName() const;

    // Reads the file at the path now (the shared instance does this with the bundle's file).
    static std::shared_ptr<BrandVariables> createFromFile(const std::optional<std::string>& path);

private:
    BrandVariables() = default;

    std::optional<base::Dictionary> _brandVariablesConfig;
};

}  // namespace orvix
