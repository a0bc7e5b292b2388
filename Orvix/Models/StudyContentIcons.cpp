/*
 * Looks up pictures by name or UID, keeping icons in a table of its own and reading thumbnails
 * from the application delegate's cache.
 */
#include "Orvix/Models/StudyContentIcons.h"

#include <map>
#include <mutex>
#include <utility>

#include "Orvix/Services/AppServices.h"
#include "platform/base/Bundle.h"
#include "platform/graphics/Image.h"

namespace orvix {

std::shared_ptr<ui::Image> StudyContentIcons::iconNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, std::shared_ptr<ui::Image>> icons;
    auto bundle = base::Bundle::mainBundle();
    std::lock_guard<std::mutex> guard(lock);
    // The guard covers lookup and load together, so two callers cannot load the same icon twice.
    // An icon that was not found stays as a null entry, and the next call tries it again.
    auto& icon = icons[{bundle->bundlePath(), name}];
    if (!icon) icon = ui::Image::imageNamed(name);
    return icon;
}

std::shared_ptr<ui::Image> StudyContentIcons::cachedThumbnail(const std::optional<std::string>& uid) {
    if (!uid) return nullptr;
    auto services = AppServices::applicationDelegate();
    if (!services) return nullptr;
    auto& cache = services->thumbnailCache();
    auto found = cache.find(*uid);
    return found == cache.end() ? nullptr : found->second;
}

}  // namespace orvix
