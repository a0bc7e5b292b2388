/*
 * Loads the brand colour scheme from the style file and hands it to the appearance rules.
 * sharedInstance creates the one instance on first use and createColorDictionary fills its map,
 * raising unless each listed key holds a valid colour. The rule structs read the map through
 * brandColor, setBrandColor and brandText, and applyBrandStyle runs them all in turn.
 * destroySharedInstance empties the slot, after which the next use loads the file again.
 */
#include "Orvix/Appearance/TovAppearance.h"

#include <nlohmann/json.hpp>

#include "Orvix/Appearance/ActivityIndicatorAppearance.h"
#include "Orvix/Appearance/ButtonAppearance.h"
#include "Orvix/Appearance/CollectionHeaderFooterAppearance.h"
#include "Orvix/Appearance/CollectionViewAppearance.h"
#include "Orvix/Appearance/CollectionViewCellAppearance.h"
#include "Orvix/Appearance/HexColors.h"
#include "Orvix/Appearance/LabelAppearance.h"
#include "Orvix/Appearance/NavigationBarAppearance.h"
#include "Orvix/Appearance/ProgressBarAppearance.h"
#include "Orvix/Appearance/SegmentedControlAppearance.h"
#include "Orvix/Appearance/SliderAppearance.h"
#include "Orvix/Appearance/SwitchAppearance.h"
#include "Orvix/Appearance/TabBarAppearance.h"
#include "Orvix/Appearance/TabBarItemAppearance.h"
#include "Orvix/Appearance/TableHeaderFooterAppearance.h"
#include "Orvix/Appearance/TableViewAppearance.h"
#include "Orvix/Appearance/TableViewCellAppearance.h"
#include "Orvix/Appearance/TextFieldAppearance.h"
#include "Orvix/Appearance/TextViewAppearance.h"
#include "Orvix/Appearance/ToolbarAppearance.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/base/Files.h"

namespace orvix {

namespace {

// Returns the slot by reference so that it can be filled and emptied. It is never deleted, so it
// stays usable while static objects are destroyed at exit.
std::shared_ptr<TovAppearance>& shared() {
    static auto* instance = new std::shared_ptr<TovAppearance>;
    return *instance;
}

}  // namespace

// There is no lock, so calls must not overlap while the slot is being filled or emptied. If
// loading raises, the slot stays empty and the next call tries again.
std::shared_ptr<TovAppearance> TovAppearance::sharedInstance() {
    auto& instance = shared();
    if (!instance) {
        auto made = std::shared_ptr<TovAppearance>(new TovAppearance);
        made->createColorDictionary();  // raises before anything is kept
        instance = std::move(made);
    }
    return instance;
}

// Holders of the old pointer keep that instance alive.
void TovAppearance::destroySharedInstance() { shared().reset(); }

// These are the colours the file must supply. A key added here makes loading raise until the file
// has it; a key left out is never loaded, and brandColor finds nothing for it.
const std::vector<std::string>& TovAppearance::colorKeys() {
    static const std::vector<std::string> keys{ColorBrandTint,         ColorBrandTintHighlight,
                                               ColorViewBackground,    ColorLabelText,
                                               ColorTableSeparator,    ColorTableHeaderFooterBackground,
                                               ColorTableCellBackground, ColorTableCellText,
                                               ColorImageViewerMenuBackground};
    return keys;
}

std::string TovAppearance::brandStylePath() { return base::Bundle::mainBundle()->resourcePath() + "/json/brandstyle.json"; }

void TovAppearance::createColorDictionary() {
    const std::string path = brandStylePath();
    auto data = base::readFile(path);
    if (!data)
        throw base::Exception(base::NSInvalidArgumentException,
                              "data parameter is nil: the brand style file " + path + " cannot be read");
    // The false turns parse exceptions off, so broken text yields a discarded value. The scheme
    // then stays null and the first key is refused with the text "(null)".
    auto json = nlohmann::json::parse(data->view(), nullptr, false);
    // Points into json, which must therefore live until the loop below is done.
    const nlohmann::json* scheme = nullptr;
    if (!json.is_discarded() && json.is_object()) {
        auto it = json.find("brand-color-scheme");
        if (it != json.end() && it->is_object()) scheme = &*it;
    }
    BrandingColors colors;
    for (const auto& key : colorKeys()) {
        // A missing key or a value that is not a string leaves this absent, which
        // colorWithHexString refuses.
        std::optional<std::string> text;
        if (scheme)
            if (auto it = scheme->find(key); it != scheme->end() && it->is_string()) text = it->get<std::string>();
        try {
            colors[key] = colorWithHexString(text);
        } catch (const base::Exception& e) {
            // Adds the key and path to the reason but keeps the exception's name, so handlers that
            // look at the name still match.
            std::string where = " (\"" + key + "\" of \"brand-color-scheme\" in " + path + ")";
            throw base::Exception(e.name(), e.reason() + where);
        }
    }
    // Stored only once every key has been read, so a failure leaves no half-filled map.
    _brandingColors = std::move(colors);
}

// After a successful load the listed keys are all present, so nullopt means a key outside
// colorKeys. The colour is returned by value and does not depend on the instance afterwards.
std::optional<ui::Color> TovAppearance::brandColor(const std::string& key) {
    const auto& colors = sharedInstance()->brandingColors();
    auto it = colors.find(key);
    if (it == colors.end()) return std::nullopt;
    return it->second;
}

// Without a colour the attribute is not touched, rather than set to clear.
void TovAppearance::setBrandColor(ui::AppearanceProxy& proxy, const std::string& attribute, const std::string& key) {
    if (auto colour = brandColor(key)) proxy.set(attribute, *colour);
}

// Each part is optional: an absent size leaves the font unset, an absent key the colour.
ui::TextAttributes TovAppearance::brandText(std::optional<double> size, const std::optional<std::string>& key) {
    ui::TextAttributes attributes;
    if (size) attributes.font = brandFont(*size);
    if (key) attributes.foregroundColor = brandColor(*key);
    return attributes;
}

void TovAppearance::applyBrandStyle() {
    // Loading comes first so that an unusable file raises before any rule is set, whichever group
    // runs first.
    sharedInstance();
    UINavigationBarTovAppearance::applyStyling();
    UIButtonTovAppearance::applyStyling();
    UIToolbarTovAppearance::applyStyling();
    UITableViewTovAppearance::applyStyling();
    UITableViewCellTovAppearance::applyStyling();
    UILabelTovAppearance::applyGeneralLabelStyling();
    UILabelTovAppearance::applyCollectionViewStyling();
    UILabelTovAppearance::applyTableViewCellLabelStyling();
    UILabelTovAppearance::applyProgressSpinnerStyling();
    UISegmentedControlTovAppearance::applyStyling();
    UICollectionViewTovAppearance::applyStyling();
    UICollectionViewCellTovAppearance::applyStyling();
    UICollectionReusableViewTovAppearance::applyStyling();
    UIActivityIndicatorViewTovAppearance::applyStyling();
    UITabBarTovAppearance::applyStyling();
    UITabBarItemTovAppearance::applyStyling();
    UITextViewTovAppearance::applyStyling();
    UIProgressViewTovAppearance::applyStyling();
    UITextFieldTovAppearance::applyStyling();
    UISwitchTovAppearance::applyStyling();
    UISliderTovAppearance::applyStyling();
    UITableViewHeaderFooterViewTovAppearance::applyStyling();
}

}  // namespace orvix
