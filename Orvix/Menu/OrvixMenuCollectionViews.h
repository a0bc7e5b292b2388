#pragma once
// The menu panel's layout and views: the flow layout (75 x 75 point tiles, vertical, headers and footers of
// 60 x 30 points unless the panel's delegate says otherwise), the tile with its icon and its title (on up to two
// lines, in a smaller face where a word would not fit the tile's width), the section header
// with its heading and the section footer with its separator line. Each registers under its reuse identifier.
// Main thread only.
#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}

namespace orvix {

inline constexpr const char* OrvixMenuCollectionViewCellIdentifier = "OrvixMenuCollectionViewCellIdentifier";
inline constexpr const char* OrvixMenuHeaderCollectionReusableViewIdentifier = "OrvixMenuHeaderCollectionReusableView";
inline constexpr const char* OrvixMenuFooterCollectionReusableViewIdentifier = "OrvixMenuFooterCollectionReusableView";

struct OrvixMenuCollectionViewLayout : ui::CollectionViewFlowLayout {
    OrvixMenuCollectionViewLayout();
};

class OrvixMenuCollectionViewCell : public ui::CollectionViewCell {
public:
    static std::shared_ptr<OrvixMenuCollectionViewCell> create(const ui::Rect& frame = {0, 0, 75, 75});
    std::shared_ptr<ui::Label> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<ui::ImageView> menuIcon() const { return _menuIcon.lock(); }
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixMenuCollectionViewCell() = default;
    std::weak_ptr<ui::Label> _titleLabel;
    std::weak_ptr<ui::ImageView> _menuIcon;
};

class OrvixMenuHeaderCollectionReusableView : public ui::CollectionReusableView {
public:
    static std::shared_ptr<OrvixMenuHeaderCollectionReusableView> create(const ui::Rect& frame = {0, 0, 320, 30});
    std::shared_ptr<ui::Label> titleLabel() const { return _titleLabel.lock(); }
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixMenuHeaderCollectionReusableView() = default;
    std::weak_ptr<ui::Label> _titleLabel;
};

class OrvixMenuFooterCollectionReusableView : public ui::CollectionReusableView {
public:
    static std::shared_ptr<OrvixMenuFooterCollectionReusableView> create(const ui::Rect& frame = {0, 0, 320, 5});
    std::shared_ptr<ui::View> separatorView() const { return _separatorView.lock(); }
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixMenuFooterCollectionReusableView() = default;
    std::weak_ptr<ui::View> _separatorView;
};

}  // namespace orvix
