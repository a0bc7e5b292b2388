#pragma once
// The brand's colours and the appearance defaults made from them.
//
// The shared instance reads the colour scheme ("brand-color-scheme") of the brand style file, "json/brandstyle.json"
// under the main bundle's resource path, into nine named colours when it is made. applyBrandStyle then sets the
// appearance rules of every standard control class from them (the application's entry runs it once, before any
// window exists, so every control made later is branded).
//
// The brand style is part of the product and must be complete. A file that cannot be read raises
// NSInvalidArgumentException, a scheme that lacks a colour (or a file that is no JSON object with a scheme) or a
// colour text of the wrong form raises "Invalid color value"; each reason names the file, and the key where one is
// at fault, so the program stops at its start with a message that says what to mend.
//
// Main thread only; the shared instance is made without a lock.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/ui/Appearance.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace orvix {

using BrandingColors = std::map<std::string, ui::Color>;

inline constexpr const char* ColorBrandTint = "color-brand-tint";
inline constexpr const char* ColorBrandTintHighlight = "color-brand-tint-highlight";
inline constexpr const char* ColorViewBackground = "color-view-bg";
inline constexpr const char* ColorLabelText = "color-label-text";
inline constexpr const char* ColorTableSeparator = "color-table-separator";
inline constexpr const char* ColorTableHeaderFooterBackground = "color-table-header-footer-bg";
inline constexpr const char* ColorTableCellBackground = "color-table-cell-bg";
inline constexpr const char* ColorTableCellText = "color-table-cell-text";
inline constexpr const char* ColorImageViewerMenuBackground = "color-iv-menu-bg";

class TovAppearance : public base::Object {
public:
    // Made (and its colours read) on first use.
    static std::shared_ptr<TovAppearance> sharedInstance();
    // The next sharedInstance reads the file again.
    static void destroySharedInstance();
    // Reads the brand style file's colours into brandingColors (see above for what it raises).
    void createColorDictionary();
    // The shared instance's colours as the appearance defaults of every standard control, in a fixed order.
    static void applyBrandStyle();

    const BrandingColors& brandingColors() const { return _brandingColors; }
    void setBrandingColors(BrandingColors colors) { _brandingColors = std::move(colors); }
    // The named colour of the shared instance; nullopt when the scheme lacks it.
    static std::optional<ui::Color> brandColor(const std::string& key);
    // The nine keys of the scheme, in the order they are read.
    static const std::vector<std::string>& colorKeys();
    // Where the brand style file is looked for.
    static std::string brandStylePath();

    // For the appearance categories: the rule's attribute becomes the brand colour of the key (no rule when the
    // scheme lacks it); text attributes of a size of the brand's type face and a brand colour; that type face.
    static void setBrandColor(ui::AppearanceProxy& proxy, const std::string& attribute, const std::string& key);
    static ui::TextAttributes brandText(std::optional<double> size, const std::optional<std::string>& key);
    static ui::Font brandFont(double size) { return ui::Font::fontWithName("brand", size); }

private:
    TovAppearance() = default;

    BrandingColors _brandingColors;
};

}  // namespace orvix
