#pragma once
// The views a collection view lays out: a reusable view (a section's header or footer, kept for reuse under its
// identifier) and a cell, which adds a content view (the cell's own parts go into it), the selected and
// highlighted states, and a background view. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class CollectionReusableView : public View {
public:
    static std::shared_ptr<CollectionReusableView> create(const Rect& frame = {});

    const std::string& reuseIdentifier() const { return _reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { _reuseIdentifier = std::move(identifier); }
    // Before a collection view hands the view out again.
    virtual void prepareForReuse() {}
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    CollectionReusableView() = default;

private:
    std::string _reuseIdentifier;
};

class CollectionViewCell : public CollectionReusableView {
public:
    static std::shared_ptr<CollectionViewCell> create(const Rect& frame = {});

    // Fills the cell and follows its size.
    std::shared_ptr<View> contentView() const { return _contentView; }
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected) { _selected = selected; }
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    void prepareForReuse() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    CollectionViewCell() = default;
    // For subclasses' create: the frame and the content view.
    void initCell(const Rect& frame);

private:
    std::shared_ptr<View> _contentView;
    bool _selected = false;
    bool _highlighted = false;
};

}  // namespace ui
