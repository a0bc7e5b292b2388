/*
 * Carries the study level of the model between Patient and the classes built on Study: field
 * import, view model filling and assignment by key. Description fields live in a separate base
 * class, which is copied and looked up as a unit.
 */
#include "Orvix/Models/Study.h"

#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"
#include "Orvix/Models/StudyViewModel.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Study> Study::create() { return std::shared_ptr<Study>(new Study()); }

const std::string& Study::hashedStudyKey() const {
    // An empty key counts as missing, so setting one makes the next read compute it again.
    if (!_hashedStudyKey || _hashedStudyKey->empty()) _hashedStudyKey = StudyExamGroupingUtil::hashedKeyUidForStudy(*this);
    return *_hashedStudyKey;
}

void Study::importPropertyValuesFromStudy(const Study& study) {
    importPropertyValuesFromPatient(study);
    _studyInstanceUID = study._studyInstanceUID;
    // The cast limits the assignment to the description base; assigning the whole object would
    // also overwrite the cached key and seriesURL.
    static_cast<StudyDescriptionFields&>(*this) = study;
}

std::shared_ptr<StudyViewModel> Study::getStudyViewModel() const {
    auto viewModel = StudyViewModel::create();
    fillStudyViewModel(*viewModel);
    return viewModel;
}

void Study::fillStudyViewModel(StudyViewModel& viewModel) const {
    fillStudyViewModelFields(*this, studyInstanceUID(), viewModel);
}

const KeyValueTable& Study::keyValueTable() {
    // Two parent tables are linked because the inherited fields come from two base classes.
    static const KeyValueTable table({&Patient::keyValueTable(), &StudyDescriptionFields::keyValueTableFor<Study>()}, {
        {"studyInstanceUID", &setTextField<Study, &Study::setStudyInstanceUID>},
        {"seriesURL", &setTextField<Study, &Study::setSeriesURL>},
    });
    return table;
}

ModelObject::KeyValueResult Study::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
