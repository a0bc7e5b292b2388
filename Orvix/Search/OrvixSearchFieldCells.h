#pragma once
// The cells of the configurable search fields: a caption over a text field ("SearchTextFieldCollectionViewCell",
// 65 points), and the birth date ("OrvixDateOfBirthSearchCollectionViewCell", 75 points), whose text field takes
// typing or a date from the picker that its button opens, written "yyyy-MM-dd". Return in either field asks the
// search action delegate to search. Each cell reports every change of its text (textChanged), so that its owner
// keeps the values whatever happens to the cell. Delegates are held weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Orvix/Search/OrvixSearchDatePickerViewController.h"
#include "Orvix/Search/SearchFieldType.h"
#include "platform/base/DateFormatter.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/TextFieldDelegate.h"

namespace ui {
class Button;
class Label;
class TextField;
}  // namespace ui

namespace orvix {

inline constexpr const char* SearchTextFieldCellIdentifier = "SearchTextFieldCollectionViewCell";
inline constexpr const char* DateOfBirthCellIdentifier = "OrvixDateOfBirthSearchCollectionViewCell";

class ConfigurableSearchActionDelegate {
public:
    virtual ~ConfigurableSearchActionDelegate() = default;
    virtual void performSearch() = 0;
};

class ConfigurableSearchFieldCollectionViewCell {
public:
    virtual ~ConfigurableSearchFieldCollectionViewCell() = default;
    // (raw value of the cell's type, the text of its field)
    virtual std::pair<std::string, std::string> getSearchParameter() const = 0;
    virtual void clearSearchField() = 0;
    virtual std::shared_ptr<ui::TextField> searchFieldTextField() const = 0;
    std::function<void(const std::string& rawValue, const std::string& text)> textChanged;
};

class OrvixSearchTextFieldCollectionViewCell : public ui::CollectionViewCell,
                                               public ConfigurableSearchFieldCollectionViewCell,
                                               public ui::TextFieldDelegate {
public:
    static std::shared_ptr<OrvixSearchTextFieldCollectionViewCell> create();

    std::shared_ptr<ui::Label> searchFieldLabel() const { return _searchFieldLabel.lock(); }
    std::shared_ptr<ui::TextField> searchTextField() const { return _searchTextField.lock(); }
    SearchFieldType type() const { return _type; }
    std::shared_ptr<ConfigurableSearchActionDelegate> searchActionDelegate() const { return _searchActionDelegate.lock(); }
    void setSearchActionDelegate(std::weak_ptr<ConfigurableSearchActionDelegate> d) { _searchActionDelegate = std::move(d); }

    // The type and its caption ("Study Description", "Referring Physician"; the birth date leaves it).
    void configureForType(SearchFieldType type);
    std::pair<std::string, std::string> getSearchParameter() const override;
    void clearSearchField() override;
    std::shared_ptr<ui::TextField> searchFieldTextField() const override { return searchTextField(); }
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void editingChanged(std::shared_ptr<base::Object> sender);
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixSearchTextFieldCollectionViewCell() = default;

    std::weak_ptr<ui::Label> _searchFieldLabel;
    std::weak_ptr<ui::TextField> _searchTextField;
    SearchFieldType _type = SearchFieldType::StudyDescription;
    std::weak_ptr<ConfigurableSearchActionDelegate> _searchActionDelegate;
};

class OrvixDateOfBirthSearchCollectionViewCell : public ui::CollectionViewCell,
                                                 public ConfigurableSearchFieldCollectionViewCell,
                                                 public OrvixSearchDatePickerViewControllerDelegate,
                                                 public ui::TextFieldDelegate {
public:
    using ShowDatePicker = std::function<void(const std::shared_ptr<ui::Button>& button,
                                              const std::shared_ptr<OrvixSearchDatePickerViewControllerDelegate>& delegate)>;
    static std::shared_ptr<OrvixDateOfBirthSearchCollectionViewCell> create();

    std::shared_ptr<ui::Label> dateOfBirthLabel() const { return _dateOfBirthLabel.lock(); }
    std::shared_ptr<ui::Button> dateButton() const { return _dateButton.lock(); }
    std::shared_ptr<ui::TextField> dateOfBirthTextField() const { return _dateOfBirthTextField.lock(); }
    SearchFieldType type() const { return SearchFieldType::PatientBirthDate; }
    const std::shared_ptr<base::DateFormatter>& dateFormatter() const { return _dateFormatter; }
    const ShowDatePicker& showDatePickerForDateButton() const { return _showDatePickerForDateButton; }
    void setShowDatePickerForDateButton(ShowDatePicker action) { _showDatePickerForDateButton = std::move(action); }
    std::shared_ptr<ConfigurableSearchActionDelegate> searchActionDelegate() const { return _searchActionDelegate.lock(); }
    void setSearchActionDelegate(std::weak_ptr<ConfigurableSearchActionDelegate> d) { _searchActionDelegate = std::move(d); }

    // The pattern "yyyy-MM-dd", the caption "Date of Birth" (without ":"), today's date as the placeholder.
    void configure();
    std::pair<std::string, std::string> getSearchParameter() const override;
    void clearSearchField() override;
    std::shared_ptr<ui::TextField> searchFieldTextField() const override { return dateOfBirthTextField(); }
    void dateButtonPressedWithSender(std::shared_ptr<base::Object> sender);
    void updateWithDate(base::Date date) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void editingChanged(std::shared_ptr<base::Object> sender);
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixDateOfBirthSearchCollectionViewCell() = default;

    std::weak_ptr<ui::Label> _dateOfBirthLabel;
    std::weak_ptr<ui::Button> _dateButton;
    std::weak_ptr<ui::TextField> _dateOfBirthTextField;
    std::shared_ptr<base::DateFormatter> _dateFormatter;
    ShowDatePicker _showDatePickerForDateButton;
    std::weak_ptr<ConfigurableSearchActionDelegate> _searchActionDelegate;
};

}  // namespace orvix
