#pragma once
// One item of the viewer's menu: a tile (or a root that is never shown) with its title, icon, what it does (tag),
// its place in a generated list (index), its section (group) and its sub-items. A plain record; trees of them are
// built afresh for every showing and owned by whoever asked for them. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"

namespace orvix {

// The sections a tile is shown in; a root carries TovMenuGroupRoot and is never shown.
enum TovMenuGroup : std::int64_t {
    TovMenuGroupView = 0,
    TovMenuGroupTools = 1,
    TovMenuGroupOther = 2,
    TovMenuGroupRoot = 3,
};

// What a tile does.
enum TovMenuTag : std::int64_t {
    TovMenuTagViewMode = 0,
    TovMenuTagLayouts = 1,
    TovMenuTagLinkedScrolling = 2,
    TovMenuTagLinkedScrollingBySliceNumber = 3,
    TovMenuTagPresets = 4,
    TovMenuTagSlabThickness = 5,
    TovMenuTagMeasure = 6,
    TovMenuTagCine = 7,
    TovMenuTagLens = 8,
    TovMenuTagCollaboration = 9,
    TovMenuTagJpegQuality = 11,
    TovMenuTagGsps = 12,
    TovMenuTagReset = 13,
    TovMenuTagHelp = 14,
    TovMenuTagAppStateViewer = 15,
    TovMenuTagLogout = 16,
    TovMenuTagShareStudy = 18,
    TovMenuTagDictation = 19,
    TovMenuTag2D = 20,
    TovMenuTag3D = 21,
    TovMenuTagMipMpr = 22,
    TovMenuTagSingleView = 23,
    TovMenuTagSplitView = 24,
    TovMenuTagLinkOnPosition = 25,
    TovMenuTagLinkOffPosition = 26,
    TovMenuTagLinkOnNumber = 27,
    TovMenuTagLinkOffNumber = 28,
    TovMenuTagGspsOn = 29,
    TovMenuTagGspsOff = 30,
    TovMenuTagMetadataOff = 31,
    TovMenuTagMetadataLimited = 32,
    TovMenuTagMetadataFull = 33,
};

class TovMenuModel : public base::Object {
public:
    using Ref = std::shared_ptr<TovMenuModel>;

    // initWithTitle:tag:enabled:group:
    static Ref create(const std::string& title, std::int64_t tag, bool enabled, std::int64_t group);
    // initWithTitle:andImage:tag:enabled:group:
    static Ref create(const std::string& title, const std::optional<std::string>& imageName, std::int64_t tag,
                      bool enabled, std::int64_t group);

    // The localised heading of a section, as asked of the section's first item: "View Mode" (0), "Presets" or
    // "Slab Thickness" for the tools section of those submenus and "Tools" otherwise (1), "Other" (2), and the
    // empty text for any other group.
    std::string stringNameForGroup(std::int64_t group) const;

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool selected() const { return _selected; }
    void setSelected(bool selected) { _selected = selected; }
    const std::string& title() const { return _title; }
    void setTitle(std::string title) { _title = std::move(title); }
    // None means the generic "Menu" icon.
    const std::optional<std::string>& imageName() const { return _imageName; }
    void setImageName(std::optional<std::string> name) { _imageName = std::move(name); }
    std::int64_t tag() const { return _tag; }
    void setTag(std::int64_t tag) { _tag = tag; }
    std::int64_t index() const { return _index; }
    void setIndex(std::int64_t index) { _index = index; }
    const std::vector<Ref>& childMenus() const { return _childMenus; }
    std::vector<Ref>& childMenus() { return _childMenus; }
    void setChildMenus(std::vector<Ref> children) { _childMenus = std::move(children); }
    std::int64_t group() const { return _group; }
    void setGroup(std::int64_t group) { _group = group; }

    std::string description() const override;

private:
    TovMenuModel() = default;

    bool _enabled = false;
    bool _selected = false;
    std::string _title;
    std::optional<std::string> _imageName;
    std::int64_t _tag = 0;
    std::int64_t _index = 0;
    std::vector<Ref> _childMenus;
    std::int64_t _group = 0;
};

}  // namespace orvix
