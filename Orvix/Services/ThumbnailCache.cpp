/*
 * Stores thumbnails by UID and keeps a running byte total, which must equal the summed sizes of
 * the stored images; a null image counts as 0.
 */
#include "Orvix/Services/ThumbnailCache.h"

#include "platform/graphics/Image.h"

namespace orvix {

namespace {

std::size_t bytesOf(const std::shared_ptr<ui::Image>& image) {
    return image ? image->bytesPerRow() * static_cast<std::size_t>(image->height()) : 0;
}

}  // namespace

void ThumbnailCache::insert(const std::string& uid, std::shared_ptr<ui::Image> image) {
    // The old image goes first, so a replacement is not counted twice.
    if (auto found = _entries.find(uid); found != _entries.end()) {
        _byteCount -= bytesOf(found->second);
        _entries.erase(found);
    }
    const std::size_t bytes = bytesOf(image);
    if (bytes > _byteLimit) return;
    // With a limit of 100 and 80 held, adding 30 empties the cache and leaves 30.
    if (_byteCount + bytes > _byteLimit) clear();
    _byteCount += bytes;
    _entries.emplace(uid, std::move(image));
}

std::shared_ptr<ui::Image> ThumbnailCache::lookup(const std::string& uid) const {
    auto found = _entries.find(uid);
    return found == _entries.end() ? nullptr : found->second;
}

void ThumbnailCache::clear() {
    _entries.clear();
    _byteCount = 0;
}

}  // namespace orvix
