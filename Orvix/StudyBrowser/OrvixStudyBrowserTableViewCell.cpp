/*
 * Builds the eight labels of a study's row once, fills them with formatted text from a study's
 * view model and places them in four lines of two. The labels are made in create(), and both
 * filling and layout use them without a check, so a row has to come from there. Filling writes
 * every label, so a reused row keeps nothing of the study it showed before. Layout depends on the
 * content view's bounds alone and not on the texts, so it can run before or after filling.
 */
#include "Orvix/StudyBrowser/OrvixStudyBrowserTableViewCell.h"

#include <algorithm>

#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"

namespace orvix {

namespace {

constexpr double kMargin = 12;
constexpr double kLineHeight = 18;

}  // namespace

std::shared_ptr<OrvixStudyBrowserTableViewCell> OrvixStudyBrowserTableViewCell::create(const std::string& reuseIdentifier) {
    auto cell = std::shared_ptr<OrvixStudyBrowserTableViewCell>(new OrvixStudyBrowserTableViewCell());
    cell->initCell(ui::TableViewCellStyle::Default, reuseIdentifier);
    auto& content = *cell->contentView();
    cell->_patientNameLabel = addBrowserCellLabel(content, "patientNameLabel", 14);
    cell->_patientIdLabel = addBrowserCellLabel(content, "patientIdLabel", 12);
    cell->_accessionNumberLabel = addBrowserCellLabel(content, "accessionNumberLabel", 12);
    cell->_descriptionLabel = addBrowserCellLabel(content, "descriptionLabel", 12);
    cell->_dateLabel = addBrowserCellLabel(content, "dateLabel", 12);
    cell->_dobLabel = addBrowserCellLabel(content, "dobLabel", 12);
    cell->_referringPhysicianLabel = addBrowserCellLabel(content, "referringPhysicianLabel", 12);
    cell->_archiveLabel = addBrowserCellLabel(content, "archiveLabel", 12);
    // These three stand second on their lines and so end at the right margin. The referring
    // physician is also second on its line but keeps the alignment it was made with. The loop
    // takes addresses so that it works on the members without copying the pointers.
    for (auto* label : {&cell->_dateLabel, &cell->_patientIdLabel, &cell->_archiveLabel})
        (*label)->setTextAlignment(ui::TextAlignment::Right);
    return cell;
}

void OrvixStudyBrowserTableViewCell::populateCellFromDisplayableItem(const StudyViewModel& item) {
    _patientNameLabel->setText(PatientInfoFormatter::formatMetadataString(item.patientName()));
    _patientNameLabel->setFont(ui::Font::fontWithName("brand-heavy", 14));
    _patientIdLabel->setText(PatientInfoFormatter::formatPatientID(item.patientID()));
    _accessionNumberLabel->setText(PatientInfoFormatter::formatAccessionNumber(item.accessionNumber()));
    _dateLabel->setText(PatientInfoFormatter::formatDateTimeTogetherfromDate(item.studyDate(), item.studyTime()));
    _referringPhysicianLabel->setText(PatientInfoFormatter::formattedReferringPhysician(item.referringPhysiciansName()));
    _archiveLabel->setText(item.repositoryName().value_or(""));
    _dobLabel->setText(PatientInfoFormatter::formattedDateOfBirthAndSex(item.patientBirthDate(), item.patientSex()));
    // With modalities "CT" the text starts with "(CT)". Without modalities the parentheses are
    // dropped and a different formatter supplies the whole text.
    if (item.modalitiesInStudy())
        _descriptionLabel->setText("(" + *item.modalitiesInStudy() + ")" +
                                   PatientInfoFormatter::formatMetadataString(item.studyDescription()));
    else
        _descriptionLabel->setText(PatientInfoFormatter::formatMetadataDescription(item.studyDescription()));
}

void OrvixStudyBrowserTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // Four lines: name and ID; description and date; birth date and archive; accession and referring physician.
    const ui::Rect b = contentView()->bounds();
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    const double left = b.x() + kMargin;
    // The block of four lines is centred: in bounds 82 points high, (82 - 72) / 2 leaves 5 points
    // above and below. Bounds lower than 72 points give 0, so the first line stays at the top and
    // the last ones run over the bottom.
    const double top = b.y() + std::max(0.0, (b.height() - 4 * kLineHeight) / 2);
    auto line = [&](int index, const std::shared_ptr<ui::Label>& first, const std::shared_ptr<ui::Label>& second,
                    double split) {
        // The split is the first label's share of the width: with 300 points and 0.62 the first
        // gets 186 and the second the remaining 114, with no gap between them.
        const double y = top + index * kLineHeight;
        first->setFrame({left, y, width * split, kLineHeight});
        second->setFrame({left + width * split, y, width * (1 - split), kLineHeight});
    };
    line(0, _patientNameLabel, _patientIdLabel, 0.62);
    line(1, _descriptionLabel, _dateLabel, 0.55);
    line(2, _dobLabel, _archiveLabel, 0.62);
    line(3, _accessionNumberLabel, _referringPhysicianLabel, 0.45);
}

bool OrvixStudyBrowserTableViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixStudyBrowserTableViewCell" || ui::TableViewCell::isKindOfClassNamed(name);
}

}  // namespace orvix
