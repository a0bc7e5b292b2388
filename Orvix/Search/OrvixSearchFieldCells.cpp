/*
 * Builds the two kinds of search field cell and reports their text to the owner under the raw
 * value of the field's type. Creation lays out the views and connects the events; a separate
 * configuring call fills in the caption and, for the birth date, the placeholder. Typing reaches
 * the owner through the field's editing event, while text changed by code, on clearing or on a
 * date pick, is reported explicitly. Return goes to the search action delegate instead.
 */
#include "Orvix/Search/OrvixSearchFieldCells.h"

#include <algorithm>

#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kMargin = 16;
constexpr double kCaptionHeight = 22;
constexpr double kFieldHeight = 32;
constexpr double kDateButtonWidth = 70;

// The content view owns the label, and the cells keep only weak references to it. The flexible
// width holds both side margins as the cell grows.
std::shared_ptr<ui::Label> addCaption(ui::View& content, const char* identifier) {
    auto label = ui::Label::create({kMargin, 4, content.bounds().width() - 2 * kMargin, kCaptionHeight});
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    content.addSubview(label);
    return label;
}

// The trailing value is the space left free at the right, inside the margin, for a button. The
// field starts at y 4 + 22 + 2 = 28 and ends at 60, which fits both cell heights, 65 and 75.
std::shared_ptr<ui::TextField> addField(ui::View& content, const char* identifier, double trailing) {
    auto field = ui::TextField::create(
        {kMargin, 4 + kCaptionHeight + 2, content.bounds().width() - 2 * kMargin - trailing, kFieldHeight});
    field->setIdentifier(identifier);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    field->setReturnKeyType(ui::ReturnKeyType::Search);
    content.addSubview(field);
    return field;
}

}  // namespace

// ---- text field cell

std::shared_ptr<OrvixSearchTextFieldCollectionViewCell> OrvixSearchTextFieldCollectionViewCell::create() {
    auto cell = std::shared_ptr<OrvixSearchTextFieldCollectionViewCell>(new OrvixSearchTextFieldCollectionViewCell);
    // The cell gets its frame first, because the caption and field take their widths from the
    // content view's bounds.
    cell->initCell({0, 0, 320, 65});
    auto content = cell->contentView();
    cell->_searchFieldLabel = addCaption(*content, "searchFieldLabel");
    auto field = addField(*content, "searchTextField", 0);
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(cell));
    field->addTarget(cell, base::Selector(&OrvixSearchTextFieldCollectionViewCell::editingChanged),
                     ui::ControlEventEditingChanged);
    cell->_searchTextField = field;
    return cell;
}

void OrvixSearchTextFieldCollectionViewCell::configureForType(SearchFieldType type) {
    // The type is stored before the label is checked, so the text is reported under the right raw
    // value even when there is no label to write to.
    _type = type;
    auto label = searchFieldLabel();
    if (!label) return;
    if (type == SearchFieldType::ReferringPhysician) label->setText(localized("Referring Physician"));
    if (type == SearchFieldType::StudyDescription) label->setText(localized("Study Description"));
}

// The raw value tells the owner which field the text belongs to. If the field is gone, the text is
// empty.
std::pair<std::string, std::string> OrvixSearchTextFieldCollectionViewCell::getSearchParameter() const {
    auto field = searchTextField();
    return {rawValueOfSearchFieldType(_type), field ? field->text() : std::string()};
}

void OrvixSearchTextFieldCollectionViewCell::clearSearchField() {
    if (auto field = searchTextField()) field->setText({});
    // The empty text is reported even if the field is gone, so the owner drops its stored value
    // too. The check matters because calling an empty std::function throws.
    if (textChanged) textChanged(rawValueOfSearchFieldType(_type), {});
}

// Without a delegate, Return starts no search, and the field still gets its usual answer.
bool OrvixSearchTextFieldCollectionViewCell::textFieldShouldReturn(ui::TextField&) {
    if (auto d = searchActionDelegate()) d->performSearch();
    return true;
}

void OrvixSearchTextFieldCollectionViewCell::editingChanged(std::shared_ptr<base::Object>) {
    if (textChanged) textChanged(rawValueOfSearchFieldType(_type), getSearchParameter().second);
}

bool OrvixSearchTextFieldCollectionViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixSearchTextFieldCollectionViewCell" || ui::CollectionViewCell::isKindOfClassNamed(name);
}

// ---- birth-date cell

std::shared_ptr<OrvixDateOfBirthSearchCollectionViewCell> OrvixDateOfBirthSearchCollectionViewCell::create() {
    auto cell = std::shared_ptr<OrvixDateOfBirthSearchCollectionViewCell>(new OrvixDateOfBirthSearchCollectionViewCell);
    cell->initCell({0, 0, 320, 75});
    // The formatter has no pattern yet; configure() sets it before using it for the placeholder.
    cell->_dateFormatter = base::DateFormatter::create();
    auto content = cell->contentView();
    cell->_dateOfBirthLabel = addCaption(*content, "dateOfBirthLabel");
    // The field leaves room for the button and a gap of 8. In a content width of 320 it is 320 -
    // 32 - 78 = 210 wide and ends at 226, while the button starts at 234 and ends at 304.
    auto field = addField(*content, "dateOfBirthTextField", kDateButtonWidth + 8);
    field->setKeyboardType(ui::KeyboardType::Default);
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(cell));
    field->addTarget(cell, base::Selector(&OrvixDateOfBirthSearchCollectionViewCell::editingChanged),
                     ui::ControlEventEditingChanged);
    auto button = ui::Button::create(ui::ButtonType::System,
                                     {content->bounds().width() - kMargin - kDateButtonWidth, field->frame().y(),
                                      kDateButtonWidth, kFieldHeight});
    button->setIdentifier("dateButton");
    button->setTitle(localized("Select"));
    // The button keeps its distance from the right edge while the field widens, so the gap between
    // them stays at 8.
    button->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    button->addTarget(cell, base::Selector(&OrvixDateOfBirthSearchCollectionViewCell::dateButtonPressedWithSender),
                      ui::ControlEventTouchUpInside);
    content->addSubview(button);
    cell->_dateOfBirthTextField = field;
    cell->_dateButton = button;
    return cell;
}

void OrvixDateOfBirthSearchCollectionViewCell::configure() {
    _dateFormatter->setDateFormat("yyyy-MM-dd");
    if (auto label = dateOfBirthLabel()) {
        std::string caption = localized("Date of Birth");
        // Removes each colon, wherever a translation puts it: std::remove moves the kept
        // characters forward and erase cuts off the leftover tail. "Date of Birth:" becomes "Date
        // of Birth".
        caption.erase(std::remove(caption.begin(), caption.end(), ':'), caption.end());
        label->setText(caption);
    }
    if (auto field = dateOfBirthTextField()) {
        // Today's date shows the user the form to type in. It is worked out here, so it changes
        // only when configure() runs again.
        field->setPlaceholder(_dateFormatter->stringFromDate(base::wallNow()));
        field->setPlaceholderColor(ui::Color::white(0.75));
    }
}

std::pair<std::string, std::string> OrvixDateOfBirthSearchCollectionViewCell::getSearchParameter() const {
    auto field = dateOfBirthTextField();
    return {rawValueOfSearchFieldType(SearchFieldType::PatientBirthDate), field ? field->text() : std::string()};
}

void OrvixDateOfBirthSearchCollectionViewCell::clearSearchField() {
    if (auto field = dateOfBirthTextField()) field->setText({});
    if (textChanged) textChanged(rawValueOfSearchFieldType(SearchFieldType::PatientBirthDate), {});
}

// The cell passes itself as the picker's delegate, so that picks arrive in updateWithDate. With no
// action set, the tap does nothing.
void OrvixDateOfBirthSearchCollectionViewCell::dateButtonPressedWithSender(std::shared_ptr<base::Object>) {
    if (_showDatePickerForDateButton)
        _showDatePickerForDateButton(dateButton(), std::static_pointer_cast<OrvixDateOfBirthSearchCollectionViewCell>(shared_from_this()));
}

void OrvixDateOfBirthSearchCollectionViewCell::updateWithDate(base::Date date) {
    // A formatter of its own with the pattern built in makes the result independent of whether
    // configure() has run.
    auto formatter = base::DateFormatter::create("yyyy-MM-dd");
    if (auto field = dateOfBirthTextField()) field->setText(formatter->stringFromDate(date));
    // Setting the text from code does not raise the field's editing event, so the change is
    // reported by hand. The sender is not used, so null will do.
    editingChanged(nullptr);
}

bool OrvixDateOfBirthSearchCollectionViewCell::textFieldShouldReturn(ui::TextField&) {
    if (auto d = searchActionDelegate()) d->performSearch();
    return true;
}

void OrvixDateOfBirthSearchCollectionViewCell::editingChanged(std::shared_ptr<base::Object>) {
    // The text is read back through getSearchParameter, so the owner receives the same value
    // whether it is told of a change or asks for it.
    if (textChanged) textChanged(rawValueOfSearchFieldType(SearchFieldType::PatientBirthDate), getSearchParameter().second);
}

bool OrvixDateOfBirthSearchCollectionViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixDateOfBirthSearchCollectionViewCell" || ui::CollectionViewCell::isKindOfClassNamed(name);
}

}  // namespace orvix
