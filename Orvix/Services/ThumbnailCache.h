#pragma once
// Thumbnails by item UID (series instance UID of a series, document UID of a non-DICOM document), bounded by the
// bytes of their pixels. A thumbnail that would take the cache past its bound empties the cache first, as a memory
// warning does: the screens fetch again what they miss. One larger than the bound is not kept.
//
// Main thread only, like the screens that fill and read it.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace ui {
class Image;
}

namespace orvix {

class ThumbnailCache {
public:
    using Map = std::unordered_map<std::string, std::shared_ptr<ui::Image>>;
    static constexpr std::size_t kDefaultByteLimit = 32 * 1024 * 1024;

    explicit ThumbnailCache(std::size_t byteLimit = kDefaultByteLimit) : _byteLimit(byteLimit) {}

    void reserve(std::size_t count) { _entries.reserve(count); }
    void insert(const std::string& uid, std::shared_ptr<ui::Image> image);
    // The thumbnail, or nullptr.
    std::shared_ptr<ui::Image> lookup(const std::string& uid) const;
    std::size_t count(const std::string& uid) const { return _entries.count(uid); }
    Map::const_iterator find(const std::string& uid) const { return _entries.find(uid); }
    Map::const_iterator begin() const { return _entries.begin(); }
    Map::const_iterator end() const { return _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear();

    std::size_t byteCount() const { return _byteCount; }
    std::size_t byteLimit() const { return _byteLimit; }

private:
    Map _entries;
    std::size_t _byteCount = 0;
    std::size_t _byteLimit;
};

}  // namespace orvix
