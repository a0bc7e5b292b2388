/*
 * Builds a table row's parts and keeps them in step with its state. Setters store flags and add or
 * drop subviews, with updateSelectionView deciding the selected background and updateEditingParts
 * the editing controls; layoutSubviews then works out frames from whichever parts exist. A part
 * pointer that is null therefore takes no room, and a setter that changes the parts has to request
 * layout. Editing state has to be in place before a delete confirmation can show.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

namespace {

constexpr double kMargin = 15;
constexpr double kConfirmationWidth = 82;
// Room kept for an accessory: the standard one is 20 wide with a gap of 10 to the cell's right
// edge.
constexpr double kAccessoryWidth = 30;

// A radius of 11 on a 22 square makes a circle, and the bar sits centred in it (5 + 12 + 5 across,
// 10 + 2 + 10 down). The bar takes no touches, so a tap on it counts for the control.
std::shared_ptr<View> makeDeleteControl() {
    auto control = View::create({0, 0, 22, 22});
    control->setIdentifier("TableViewCellDeleteControl");
    control->setBackgroundColor(Color::rgba(1, 0.23, 0.19));
    control->layer()->setCornerRadius(11);
    auto bar = View::create({5, 10, 12, 2});
    bar->setBackgroundColor(Color::whiteColor());
    bar->setUserInteractionEnabled(false);
    control->addSubview(bar);
    return control;
}

std::shared_ptr<View> makeReorderControl() {
    auto control = View::create({0, 0, TableViewCell::kEditingControlWidth, 44});
    control->setIdentifier("TableViewCellReorderControl");
    // Bars at y 16, 21 and 26 sit about the middle of the 44 high control. The flexible margins
    // keep them there when layoutSubviews stretches the control to the row's height.
    for (int i = 0; i < 3; ++i) {
        auto bar = View::create({10, 16.0 + 5 * i, 18, 1.5});
        bar->setBackgroundColor(Color::white(0.7));
        bar->setUserInteractionEnabled(false);
        bar->setAutoresizingMask(AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
        control->addSubview(bar);
    }
    return control;
}

}  // namespace

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = std::shared_ptr<TableViewCell>(new TableViewCell);
    cell->initCell(style, reuseIdentifier);
    return cell;
}

void TableViewCell::initCell(TableViewCellStyle style, const std::string& reuseIdentifier) {
    initWithFrame({0, 0, 320, 44});
    _style = style;
    _reuseIdentifier = reuseIdentifier;
    // Lives to the end of the method, so the colours and fonts set on the parts below fall under
    // it too.
    Appearance::DefaultsScope defaults;
    setBackgroundColor(Color::whiteColor());
    _contentView = View::create(bounds());
    _imageView = ImageView::create();
    _textLabel = Label::create();
    _textLabel->setFont(Font::systemFont(17));
    _contentView->addSubview(_imageView);
    _contentView->addSubview(_textLabel);
    // layoutSubviews uses the detail label unchecked for every style but Default, so this
    // condition and the switch there must agree.
    if (style != TableViewCellStyle::Default) {
        _detailTextLabel = Label::create();
        _detailTextLabel->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 12 : 17));
        _detailTextLabel->setTextColor(Color::white(0.56));
        _detailTextLabel->setTextAlignment(style == TableViewCellStyle::Value1 ? TextAlignment::Right : TextAlignment::Left);
        _contentView->addSubview(_detailTextLabel);
    }
    // Stays hidden until setSeparatorColor gives a colour; added after the content view so that
    // the line lies over it.
    _separator = View::create();
    _separator->setUserInteractionEnabled(false);
    _separator->setHidden(true);
    addSubview(_contentView);
    addSubview(_separator);
}

// Clears only the passing states. Texts, image, accessory and editing state stay as the last row
// left them, so whoever fills the cell again must set them all, including those the new row does
// not use.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    setShowingDeleteConfirmation(false);
    setSwipeActionTitles({});
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView = std::move(view);
    // Index 0 puts it beneath everything, including a selected background already showing, which
    // moves up to index 1.
    if (_backgroundView) insertSubview(_backgroundView, 0);
    setNeedsLayout();
}

// The view is only stored here and joins the cell while selection shows. Passing nullptr during
// selection makes updateSelectionView build the standard one at once.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (_selectedBackgroundView) _selectedBackgroundView->removeFromSuperview();
    _selectedBackgroundView = std::move(view);
    updateSelectionView();
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected == _selected) return;
    _selected = selected;
    updateSelectionView();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    updateSelectionView();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    _selectionStyle = style;
    updateSelectionView();
}

// Selected and highlighted share one view, so ending a highlight on a selected row leaves it in
// place. The standard view is made on first need, and a view set by the caller is used instead.
void TableViewCell::updateSelectionView() {
    bool show = (_selected || _highlighted) && _selectionStyle != TableViewCellSelectionStyle::None;
    if (show && !_selectedBackgroundView) {
        Appearance::DefaultsScope defaults;
        _selectedBackgroundView = View::create(bounds());
        _selectedBackgroundView->setBackgroundColor(_selectionStyle == TableViewCellSelectionStyle::Blue
                                                        ? Color::rgba(0, 0.48, 1)
                                                        : Color::white(0.85));
    }
    if (!_selectedBackgroundView) return;
    // The superview check makes repeated calls harmless. The index puts the view above the
    // background view when there is one, otherwise at the very bottom, and so beneath the content
    // either way.
    if (show && _selectedBackgroundView->superview().get() != this) {
        std::size_t index = _backgroundView && _backgroundView->superview().get() == this ? 1 : 0;
        insertSubview(_selectedBackgroundView, index);
        setNeedsLayout();
    } else if (!show && _selectedBackgroundView->superview().get() == this) {
        _selectedBackgroundView->removeFromSuperview();
    }
}

// The type is remembered even while a custom accessory view hides its effect; setAccessoryView
// calls this again, so removing the custom view brings the standard mark back.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    _accessoryType = type;
    if (_standardAccessory) _standardAccessory->removeFromSuperview();
    _standardAccessory.reset();
    if (type != TableViewCellAccessoryType::None && !_accessoryView) {
        auto label = Label::create();
        label->setText(type == TableViewCellAccessoryType::Checkmark ? "\u2713" : "\u203A");
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::systemFont(20));
        if (type != TableViewCellAccessoryType::Checkmark) label->setTextColor(Color::white(0.78));
        _standardAccessory = label;
        addSubview(label);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (_accessoryView) _accessoryView->removeFromSuperview();
    _accessoryView = std::move(view);
    if (_accessoryView) addSubview(_accessoryView);
    setAccessoryType(_accessoryType);
}

void TableViewCell::setEditing(bool editing, bool animated) {
    if (editing == _editing) return;
    _editing = editing;
    // Must come before updateEditingParts, which removes the confirmation button once this flag is
    // off.
    if (!editing) _showingDeleteConfirmation = false;
    updateEditingParts();
    if (animated) {
        // updateEditingParts has only requested layout; running it inside the block makes the new
        // frames part of the animation instead of a later pass.
        ViewAnimation::animateWithDuration(0.3, [&] { layoutIfNeeded(); });
    }
}

void TableViewCell::setShowsReorderControl(bool shows) {
    _showsReorderControl = shows;
    updateEditingParts();
}

// Both values are kept while the cell is not editing, so this may be called before or after
// setEditing.
void TableViewCell::setEditingControls(TableViewCellEditingStyle style, bool canMove) {
    _editingStyle = style;
    _canMove = canMove;
    updateEditingParts();
}

void TableViewCell::setShowingDeleteConfirmation(bool showing, const std::string& title) {
    // A request to show becomes a request to hide unless the cell is editing with the Delete
    // style.
    showing = showing && _editing && _editingStyle == TableViewCellEditingStyle::Delete;
    // Showing again while the button is up keeps that button and its first title.
    if (showing == _showingDeleteConfirmation && (!showing || _deleteConfirmationButton)) return;
    _showingDeleteConfirmation = showing;
    if (showing) {
        _deleteConfirmationButton = Button::create(ButtonType::Custom);
        _deleteConfirmationButton->setIdentifier("TableViewCellDeleteConfirmation");
        _deleteConfirmationButton->setBackgroundColor(Color::rgba(1, 0.23, 0.19));
        _deleteConfirmationButton->setTitle(title);
        _deleteConfirmationButton->setTitleColor(Color::whiteColor());
    }
    updateEditingParts();
}

// Replaces the whole set. Buttons keep the order of the titles, so a button's index is also its
// title's index.
void TableViewCell::setSwipeActionTitles(const std::vector<std::string>& titles, const std::vector<bool>& destructive) {
    for (auto& button : _swipeActionButtons) button->removeFromSuperview();
    _swipeActionButtons.clear();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto button = Button::create(ButtonType::Custom);
        button->setIdentifier("TableViewCellSwipeAction");
        // A missing flag counts as destructive: three titles with flags {true, false} give red,
        // grey, red.
        const bool red = i >= destructive.size() || destructive[i];
        button->setBackgroundColor(red ? Color::rgba(1, 0.23, 0.19) : Color::white(0.78));
        button->setTitle(titles[i]);
        button->setTitleColor(Color::whiteColor());
        addSubview(button);
        _swipeActionButtons.push_back(std::move(button));
    }
    setNeedsLayout();
}

// Creates what the flags call for and drops the rest, leaving parts already right untouched. A
// control pointer is thus set just while its control shows, which layoutSubviews relies on.
void TableViewCell::updateEditingParts() {
    bool showDelete = _editing && _editingStyle == TableViewCellEditingStyle::Delete;
    bool showReorder = _editing && _canMove && _showsReorderControl;
    if (showDelete && !_deleteControl) {
        _deleteControl = makeDeleteControl();
        addSubview(_deleteControl);
    } else if (!showDelete && _deleteControl) {
        _deleteControl->removeFromSuperview();
        _deleteControl.reset();
    }
    if (showReorder && !_reorderControl) {
        _reorderControl = makeReorderControl();
        addSubview(_reorderControl);
    } else if (!showReorder && _reorderControl) {
        _reorderControl->removeFromSuperview();
        _reorderControl.reset();
    }
    if (_showingDeleteConfirmation && _deleteConfirmationButton) {
        if (_deleteConfirmationButton->superview().get() != this) addSubview(_deleteConfirmationButton);
    } else if (_deleteConfirmationButton) {
        _deleteConfirmationButton->removeFromSuperview();
        _deleteConfirmationButton.reset();
    }
    if (_standardAccessory) _standardAccessory->setHidden(_editing);
    if (_accessoryView) _accessoryView->setHidden(_editing);
    setNeedsLayout();
}

void TableViewCell::setSeparatorColor(std::optional<Color> color) {
    _separator->setHidden(!color);
    if (color) {
        Appearance::DefaultsScope defaults;
        _separator->setBackgroundColor(*color);
    }
}

// Works inwards from the right edge, with right summing the width taken so far. In a 320 wide cell
// with delete control, reorder control and confirmation, the reorder control starts at 282 and the
// button at 320 - 38 - 82 = 200; the content gets x 38 and width 320 - 38 - 120 = 162.
void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    if (_backgroundView) _backgroundView->setFrame(b);
    if (_selectedBackgroundView) _selectedBackgroundView->setFrame(b);
    _separator->setFrame({b.x() + kMargin, b.maxY() - 0.5, std::max(0.0, b.width() - kMargin), 0.5});

    double left = _deleteControl ? kEditingControlWidth : 0;
    double right = 0;
    if (_deleteControl) _deleteControl->setFrame({b.x() + 8, b.midY() - 11, 22, 22});
    if (_reorderControl) {
        _reorderControl->setFrame({b.maxX() - kEditingControlWidth, b.y(), kEditingControlWidth, b.height()});
        right += kEditingControlWidth;
    }
    if (_deleteConfirmationButton) {
        _deleteConfirmationButton->setFrame({b.maxX() - right - kConfirmationWidth, b.y(), kConfirmationWidth, b.height()});
        right += kConfirmationWidth;
    }
    // The first button is rightmost: in a 320 wide cell two buttons start at 238 and 156.
    for (auto& button : _swipeActionButtons) {
        button->setFrame({b.maxX() - right - kConfirmationWidth, b.y(), kConfirmationWidth, b.height()});
        right += kConfirmationWidth;
    }
    View* accessory = _accessoryView ? _accessoryView.get() : _standardAccessory.get();
    if (accessory && !_editing && _swipeActionButtons.empty()) {
        // A custom accessory keeps its own size; only its position is set.
        Size s = _accessoryView ? _accessoryView->frame().size : Size{kAccessoryWidth - 10, b.height()};
        accessory->setFrame({b.maxX() - s.width - 10, b.midY() - s.height * 0.5, s.width, s.height});
        right += kAccessoryWidth;
    }
    // Has to precede the label layout below, which reads the content view's new bounds.
    _contentView->setFrame({b.x() + left, b.y(), std::max(0.0, b.width() - left - right), b.height()});

    Rect c = _contentView->bounds();
    double x = c.x() + kMargin;
    // The text starts after the image: one 40 wide moves it from 15 to 15 + 40 + 15 = 70.
    if (auto image = _imageView->image()) {
        Size s = image->size();
        _imageView->setFrame({x, c.midY() - s.height * 0.5, s.width, s.height});
        x += s.width + kMargin;
    } else {
        _imageView->setFrame({x, c.midY(), 0, 0});
    }
    double width = std::max(0.0, c.maxX() - kMargin - x);
    switch (_style) {
        case TableViewCellStyle::Subtitle:
            // In a 44 high row the text spans 4 to 24.2 and the detail 24.2 to 40, leaving 4 free
            // at top and bottom.
            _textLabel->setFrame({x, c.y() + 4, width, c.height() * 0.55 - 4});
            _detailTextLabel->setFrame({x, c.y() + c.height() * 0.55, width, c.height() * 0.45 - 4});
            break;
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2:
            _textLabel->setFrame({x, c.y(), width * 0.5, c.height()});
            _detailTextLabel->setFrame({x + width * 0.5, c.y(), width * 0.5, c.height()});
            break;
        case TableViewCellStyle::Default: _textLabel->setFrame({x, c.y(), width, c.height()}); break;
    }
}

// A subclass overriding this should fall back to it in the same way, or its cells stop answering
// to "TableViewCell".
bool TableViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "TableViewCell" || View::isKindOfClassNamed(name);
}

}  // namespace ui
