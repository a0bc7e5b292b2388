/*
 * Fills a document folder's fields from key and text pairs, and turns the folder into a view model
 * for display, with a lazily computed key as its identity.
 */
#include "Orvix/Models/Folder.h"

#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"
#include "Orvix/Models/StudyViewModel.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Folder> Folder::create() { return std::shared_ptr<Folder>(new Folder()); }

const std::string& Folder::hashedStudyKey() const {
    // Writes the mutable cache from a const getter. Fields changed after the first read do not
    // refresh a non-empty key, so set them before it is read. The key function must not call this
    // getter on the same folder, or it would recurse without end.
    if (!_hashedStudyKey || _hashedStudyKey->empty()) _hashedStudyKey = StudyExamGroupingUtil::hashedKeyUidForFolder(*this);
    return *_hashedStudyKey;
}

std::string Folder::localizedAndFormattedBirthDate() const {
    return PatientInfoFormatter::localizeAndFormatBirthDate(_patientBirthDate);
}

std::shared_ptr<StudyViewModel> Folder::getStudyViewModel() const {
    auto viewModel = StudyViewModel::create();
    fillStudyViewModel(*viewModel);
    return viewModel;
}

void Folder::fillStudyViewModel(StudyViewModel& viewModel) const {
    fillStudyViewModelFields(*this, _folderUUID, viewModel);
}

// Built once, on the first call, and shared by all folders; the function-local static keeps the
// returned reference valid.
const KeyValueTable& Folder::keyValueTable() {
    // The patient's name is kept as the server wrote it.
    static const KeyValueTable table(
        {&StudyDescriptionFields::keyValueTableFor<Folder>(), &PatientFields::keyValueTableFor<Folder>()}, {
            {"folderUUID", &setTextField<Folder, &Folder::setFolderUUID>},
            {"seriesURL", &setTextField<Folder, &Folder::setSeriesURL>},
        });
    return table;
}

ModelObject::KeyValueResult Folder::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
