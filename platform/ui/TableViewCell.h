#pragma once
// A row of a table: a content view holding a text label, an optional detail label (value-1 and subtitle styles)
// and an image view; a background view and a selected-background view (shown while selected or highlighted);
// an accessory; and, while the table edits, the delete control at the left, the reorder control at the right
// (when the table allows moving the row and showsReorderControl is on) and, after a tap on the delete control,
// the "Delete" confirmation button. A separator line is drawn at the bottom in the table's colour.
//
// The labels, image view and content view are the cell's own parts: appearance rules for labels in table cells
// apply to them. A template image in the image view takes the cell's tint. Reuse: a table hands a cell out
// again for its reuse identifier after prepareForReuse. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class Button;
class ImageView;
class Label;

enum class TableViewCellStyle : long { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellEditingStyle : long { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellAccessoryType : long { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class TableViewCellSelectionStyle : long { None = 0, Blue = 1, Gray = 2, Default = 3 };

class TableViewCell : public View {
public:
    static constexpr double kEditingControlWidth = 38;
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style = TableViewCellStyle::Default,
                                                 const std::string& reuseIdentifier = {});

    TableViewCellStyle style() const { return _style; }
    const std::string& reuseIdentifier() const { return _reuseIdentifier; }
    virtual void prepareForReuse();

    const std::shared_ptr<View>& contentView() const { return _contentView; }
    const std::shared_ptr<Label>& textLabel() const { return _textLabel; }
    // nullptr in the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return _detailTextLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return _imageView; }

    const std::shared_ptr<View>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return _selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return _selected; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted, bool animated = false);
    TableViewCellSelectionStyle selectionStyle() const { return _selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    TableViewCellAccessoryType accessoryType() const { return _accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return _accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isEditing() const { return _editing; }
    // The table sets what the row allows; animated moves the content over 0.3 s.
    void setEditing(bool editing, bool animated = false);
    bool showsReorderControl() const { return _showsReorderControl; }
    void setShowsReorderControl(bool shows);
    void setEditingControls(TableViewCellEditingStyle style, bool canMove);
    TableViewCellEditingStyle editingStyle() const { return _editingStyle; }
    bool showingDeleteConfirmation() const { return _showingDeleteConfirmation; }
    void setShowingDeleteConfirmation(bool showing, const std::string& title = "Delete");

    // The buttons of a swipe, right to left in the given order (empty titles hide them); the content moves left
    // by their width while they show.
    void setSwipeActionTitles(const std::vector<std::string>& titles, const std::vector<bool>& destructive = {});
    const std::vector<std::shared_ptr<Button>>& swipeActionButtons() const { return _swipeActionButtons; }

    // The editing parts (nullptr while not shown), for the table's touch handling and for tests.
    std::shared_ptr<View> deleteControl() const { return _deleteControl; }
    std::shared_ptr<View> reorderControl() const { return _reorderControl; }
    std::shared_ptr<Button> deleteConfirmationButton() const { return _deleteConfirmationButton; }

    void setSeparatorColor(std::optional<Color> color);

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TableViewCell() = default;
    void initCell(TableViewCellStyle style, const std::string& reuseIdentifier);

private:
    void updateEditingParts();
    void updateSelectionView();

    TableViewCellStyle _style = TableViewCellStyle::Default;
    std::string _reuseIdentifier;
    std::shared_ptr<View> _contentView;
    std::shared_ptr<Label> _textLabel;
    std::shared_ptr<Label> _detailTextLabel;
    std::shared_ptr<ImageView> _imageView;
    std::shared_ptr<View> _backgroundView;
    std::shared_ptr<View> _selectedBackgroundView;
    std::shared_ptr<View> _separator;
    std::shared_ptr<View> _accessoryView;
    std::shared_ptr<View> _standardAccessory;
    bool _selected = false;
    bool _highlighted = false;
    TableViewCellSelectionStyle _selectionStyle = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType _accessoryType = TableViewCellAccessoryType::None;
    bool _editing = false;
    bool _showsReorderControl = false;
    TableViewCellEditingStyle _editingStyle = TableViewCellEditingStyle::None;
    bool _canMove = false;
    bool _showingDeleteConfirmation = false;
    std::shared_ptr<View> _deleteControl;
    std::shared_ptr<View> _reorderControl;
    std::shared_ptr<Button> _deleteConfirmationButton;
    std::vector<std::shared_ptr<Button>> _swipeActionButtons;
};

}  // namespace ui
