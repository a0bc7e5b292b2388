#pragma once
// The pictures that content lists show for an item: the type icons of the application bundle, and the
// thumbnails that the application's thumbnail cache holds. Main thread, where the cache is read and written.
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace orvix {

class StudyContentIcons {
public:
    static constexpr const char* KOSeries = "KOSeries-icon";
    static constexpr const char* StructuredReport = "StructuredReport-icon";
    static constexpr const char* RIS = "RIS-icon";
    static constexpr const char* PdfReport = "PdfReport-icon";
    static constexpr const char* Stack = "Stack-icon";
    static constexpr const char* Mpg = "Mpg-icon";
    static constexpr const char* Mov = "Mov-icon";
    static constexpr const char* Avi = "Avi-icon";
    static constexpr const char* Unsupported = "Unsupported-icon";

    // The main bundle's picture of that name (ui::Image::imageNamed), decoded once per bundle and then shared by
    // every row; none when the bundle lacks it.
    static std::shared_ptr<ui::Image> iconNamed(const std::string& name);
    // The thumbnail cache's picture for the UID; none without a UID, an application delegate or an entry.
    static std::shared_ptr<ui::Image> cachedThumbnail(const std::optional<std::string>& uid);

private:
    StudyContentIcons() = default;
};

}  // namespace orvix
