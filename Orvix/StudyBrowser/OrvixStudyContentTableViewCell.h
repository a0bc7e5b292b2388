#pragma once
// The row of a series, document or image stack: a thumbnail at the left (its width set by
// thumbnailViewWidthConstraint, 0 hides it), the key-object mark over the thumbnail's corner, and the date,
// institution, description, modality and image-count labels. The screens fill it; it has no behaviour of its own.
// Main thread only.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
class NavigationBar;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class View;
}  // namespace ui

namespace orvix {

inline constexpr const char* OrvixStudyContentTableViewCellIdentifier = "OrvixStudyContentTableViewCell";

class OrvixStudyContentTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 82;
    static constexpr double kThumbnailWidth = 64;
    static std::shared_ptr<OrvixStudyContentTableViewCell> create(
        const std::string& reuseIdentifier = OrvixStudyContentTableViewCellIdentifier);

    const std::shared_ptr<ui::Label>& dateLabel() const { return _dateLabel; }
    const std::shared_ptr<ui::Label>& institutionlabel() const { return _institutionlabel; }
    const std::shared_ptr<ui::Label>& descriptionLabel() const { return _descriptionLabel; }
    const std::shared_ptr<ui::Label>& modalityLabel() const { return _modalityLabel; }
    const std::shared_ptr<ui::Label>& imagesLabel() const { return _imagesLabel; }
    const std::shared_ptr<ui::ImageView>& koReferenceView() const { return _koReferenceView; }
    const std::shared_ptr<ui::ImageView>& thumbnailView() const { return _thumbnailView; }
    const std::shared_ptr<ui::LayoutConstraint>& thumbnailViewWidthConstraint() const {
        return _thumbnailViewWidthConstraint;
    }

    void prepareForReuse() override;
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixStudyContentTableViewCell() = default;

    std::shared_ptr<ui::Label> _dateLabel;
    std::shared_ptr<ui::Label> _institutionlabel;
    std::shared_ptr<ui::Label> _descriptionLabel;
    std::shared_ptr<ui::Label> _modalityLabel;
    std::shared_ptr<ui::Label> _imagesLabel;
    std::shared_ptr<ui::ImageView> _koReferenceView;
    std::shared_ptr<ui::ImageView> _thumbnailView;
    std::shared_ptr<ui::LayoutConstraint> _thumbnailViewWidthConstraint;
};

// The screens that list these rows (a study's content, a series' image stacks): a navigation bar of one item over a
// plain table that fills the rest, both following the width (the table the height too).
struct StudyContentScreenViews {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::NavigationBar> bar;
    std::shared_ptr<ui::TableView> table;
};
StudyContentScreenViews makeStudyContentScreenViews(const std::string& rootIdentifier);
// A label of the browser's cells in the brand's face at that size, added to the parent.
std::shared_ptr<ui::Label> addBrowserCellLabel(ui::View& parent, const char* identifier, double size);
// Their table: these cells, the screen as data source and delegate, several rows selected at once, the row height.
void configureStudyContentTable(ui::TableView& table, const std::shared_ptr<ui::TableViewDataSource>& dataSource,
                                const std::shared_ptr<ui::TableViewDelegate>& delegate, double rowHeight);

}  // namespace orvix
