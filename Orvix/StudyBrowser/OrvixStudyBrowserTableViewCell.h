#pragma once
// The row of a study (or exam, or non-DICOM folder) in the study list and the image-exchange form: patient name
// in the heavy face, patient ID, accession number, description with the study's modalities, date and time, birth
// date and sex, referring physician and archive, laid out in four lines. Main thread only.
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

namespace orvix {

class StudyViewModel;

inline constexpr const char* OrvixStudyBrowserTableViewCellIdentifier = "OrvixStudyBrowserTableViewCell";

class OrvixStudyBrowserTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 82;
    static std::shared_ptr<OrvixStudyBrowserTableViewCell> create(
        const std::string& reuseIdentifier = OrvixStudyBrowserTableViewCellIdentifier);

    void populateCellFromDisplayableItem(const StudyViewModel& item);

    const std::shared_ptr<ui::Label>& patientNameLabel() const { return _patientNameLabel; }
    const std::shared_ptr<ui::Label>& patientIdLabel() const { return _patientIdLabel; }
    const std::shared_ptr<ui::Label>& accessionNumberLabel() const { return _accessionNumberLabel; }
    const std::shared_ptr<ui::Label>& descriptionLabel() const { return _descriptionLabel; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return _dateLabel; }
    const std::shared_ptr<ui::Label>& dobLabel() const { return _dobLabel; }
    const std::shared_ptr<ui::Label>& referringPhysicianLabel() const { return _referringPhysicianLabel; }
    const std::shared_ptr<ui::Label>& archiveLabel() const { return _archiveLabel; }

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixStudyBrowserTableViewCell() = default;

    std::shared_ptr<ui::Label> _patientNameLabel;
    std::shared_ptr<ui::Label> _patientIdLabel;
    std::shared_ptr<ui::Label> _accessionNumberLabel;
    std::shared_ptr<ui::Label> _descriptionLabel;
    std::shared_ptr<ui::Label> _dateLabel;
    std::shared_ptr<ui::Label> _dobLabel;
    std::shared_ptr<ui::Label> _referringPhysicianLabel;
    std::shared_ptr<ui::Label> _archiveLabel;
};

}  // namespace orvix
