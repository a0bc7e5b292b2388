#pragma once
// A row of equally wide segments with titles or images, at most one selected (selectedSegmentIndex, NoSegment = -1).
// Drawn with a border and dividers in the tint; the selected segment is filled with the tint. Titles use the
// title text attributes of the state (normal; the selected segment takes selected, else highlighted), falling
// back to 13-point system type in the tint (normal) or in the background colour, white when clear (selected).
// A tap on an enabled segment other than the selected one selects it and sends the value-changed actions;
// setting selectedSegmentIndex sends nothing. 29 points high. A segment's image is drawn centred at its own size
// instead of the title (the two are exclusive, as on the platform).
//
// Appearance attributes: "titleTextAttributes[normal]", "titleTextAttributes[highlighted]",
// "titleTextAttributes[selected]", besides View's. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/graphics/TextAttributes.h"

namespace ui {

class Image;

class SegmentedControl : public Control {
public:
    static constexpr long NoSegment = -1;
    static std::shared_ptr<SegmentedControl> create(std::vector<std::string> titles = {}, const Rect& frame = {});
    // One segment per image; a missing image makes an empty segment.
    static std::shared_ptr<SegmentedControl> createWithImages(std::vector<std::shared_ptr<Image>> images,
                                                              const Rect& frame = {});

    long numberOfSegments() const { return static_cast<long>(_segments.size()); }
    // An index past the end appends.
    void insertSegmentWithTitle(const std::string& title, long index, bool animated = false);
    void removeSegmentAtIndex(long index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(long index) const;
    void setTitle(const std::string& title, long index);
    void insertSegmentWithImage(std::shared_ptr<Image> image, long index, bool animated = false);
    std::shared_ptr<Image> imageForSegmentAtIndex(long index) const;
    void setImage(std::shared_ptr<Image> image, long index);
    bool isEnabledForSegmentAtIndex(long index) const;
    void setEnabled(bool enabled, long index);
    using Control::setEnabled;
    long selectedSegmentIndex() const { return _selected; }
    // An index out of range selects none.
    void setSelectedSegmentIndex(long index);
    void setTitleTextAttributes(TextAttributes attributes, unsigned state);
    TextAttributes titleTextAttributesForState(unsigned state) const;

    // The segment's rectangle in the control's coordinates.
    Rect rectForSegmentAtIndex(long index) const;

    Size sizeThatFits(Size size) const override;
    void endTracking(Point location) override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    SegmentedControl() = default;
    struct Segment {
        std::string title;
        bool enabled = true;
        std::shared_ptr<Image> image;
    };

    std::vector<Segment> _segments;
    long _selected = NoSegment;
    std::map<unsigned, TextAttributes> _attributes;
};

}  // namespace ui
