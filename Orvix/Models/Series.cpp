/*
 * Carries the series level of the study model: it copies series fields between objects, sets them
 * by key from text and turns them into the view model of a list row. Each of these steps runs the
 * Study counterpart first or links to it, so patient and study fields come along. The identity key
 * is computed lazily and cached, and building a view model also fills that cache.
 */
#include "Orvix/Models/Series.h"

#include <algorithm>
#include <cctype>

#include "Orvix/Models/Instance.h"
#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/StudyContentIcons.h"
#include "Orvix/Models/StudyContentObjectHasher.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

using Text = std::optional<std::string>;

// The text after the last ".", compared without regard to case.
bool hasStudyStackExtension(const Text& uid) {
    if (!uid) return false;
    const auto dot = uid->rfind('.');
    if (dot == std::string::npos) return false;
    // A UID ending in a dot gives an empty extension, since substr accepts a start equal to the
    // length. For "1.2.StudyStack" the part compared is "StudyStack", which matches.
    const std::string_view extension = std::string_view(*uid).substr(dot + 1);
    return base::equalsIgnoringCase(extension, "studystack");
}

}  // namespace

std::shared_ptr<Series> Series::create() { return std::shared_ptr<Series>(new Series()); }

const std::string& Series::hashedSeriesKey() const {
    // The cache is mutable so that const readers can fill it. Setting the key to none or to empty
    // text forces a new computation at the next read; changing the series fields does not.
    if (!_hashedSeriesKey || _hashedSeriesKey->empty())
        _hashedSeriesKey = StudyContentObjectHasher::hashedKeyUidForSeriesObject(*this);
    return *_hashedSeriesKey;
}

void Series::importPropertyValuesFromSeries(const Series& series) {
    // The key cached in this object is not cleared here, so a key read before the import still
    // stands for the old field values.
    importPropertyValuesFromStudy(series);
    _seriesInstanceUID = series._seriesInstanceUID;
    _seriesDate = series._seriesDate;
    _seriesTime = series._seriesTime;
    _seriesDateTime = series._seriesDateTime;
    _modality = series._modality;
    _seriesDescription = series._seriesDescription;
    _institutionName = series._institutionName;
    _performingPhysiciansName = series._performingPhysiciansName;
    _numberOfSeriesRelatedInstances = series._numberOfSeriesRelatedInstances;
    _seriesNumber = series._seriesNumber;
    _visibleOnClient = series._visibleOnClient;
}

bool Series::isPDF(std::shared_ptr<Instance>* instance) const {
    // Locking once keeps the instance alive between the test and the assignment. When there is
    // none, the caller's pointer is left untouched.
    auto pdf = _PDFInstance.lock();
    if (pdf && instance) *instance = pdf;
    return pdf != nullptr;
}

std::shared_ptr<StudyContentViewModel> Series::getStudyContentViewModel() const {
    auto viewModel = StudyContentViewModel::create();
    // The study part goes in first, so that a series value set below wins wherever both write the
    // same field.
    fillStudyViewModel(*viewModel);
    viewModel->setDate(_seriesDate);
    viewModel->setTime(_seriesTime);
    viewModel->setUid(_seriesInstanceUID);
    viewModel->setContentDescription(_seriesDescription);
    viewModel->setType(_modality);
    viewModel->setInstitution(_institutionName);
    viewModel->setNumberOfSeriesRelatedInstances(_numberOfSeriesRelatedInstances);
    viewModel->setSeriesNumber(_seriesNumber);
    viewModel->setHashedSeriesKey(hashedSeriesKey());

    // The first rule that holds decides the picture; every rule but the first and the last hides the count.
    const char* icon = nullptr;
    // An absent modality equals none of these texts and falls through to the PDF and stack tests.
    // Since modality is tested first, a PDF item with modality "SR" gets the structured report
    // picture.
    if (_modality == "KO") {
        icon = StudyContentIcons::KOSeries;
    } else if (_modality == "SR") {
        icon = StudyContentIcons::StructuredReport;
    } else if (_modality == "RIS") {
        icon = StudyContentIcons::RIS;
    } else if (isPDF()) {
        icon = StudyContentIcons::PdfReport;
    } else if (hasStudyStackExtension(_seriesInstanceUID)) {
        icon = StudyContentIcons::Stack;
    }
    if (icon) {
        viewModel->setThumbnailImage(StudyContentIcons::iconNamed(icon));
        // This overrides the count set above: a "KO" series with "12" instances still shows "12",
        // while an "SR" series with "1" ends up with none.
        if (_modality != "KO") viewModel->setNumberOfSeriesRelatedInstances(std::nullopt);
    } else {
        viewModel->setThumbnailImage(StudyContentIcons::cachedThumbnail(_seriesInstanceUID));
    }
    return viewModel;
}

const KeyValueTable& Series::keyValueTable() {
    // Built once, at the first call, and linked to the Study table so that inherited keys resolve
    // as well. The visibleOnClient setter turns a missing value into false, although the field
    // itself starts as true.
    static const KeyValueTable table(&Study::keyValueTable(), {
        {"seriesInstanceUID", &setTextField<Series, &Series::setSeriesInstanceUID>},
        {"seriesDate", &setTextField<Series, &Series::setSeriesDate>},
        {"seriesTime", &setTextField<Series, &Series::setSeriesTime>},
        {"seriesDateTime", &setTextField<Series, &Series::setSeriesDateTime>},
        {"modality", &setTextField<Series, &Series::setModality>},
        {"seriesDescription", &setTextField<Series, &Series::setSeriesDescription>},
        {"institutionName", &setTextField<Series, &Series::setInstitutionName>},
        {"performingPhysiciansName", &setTextField<Series, &Series::setPerformingPhysiciansName>},
        {"numberOfSeriesRelatedInstances", &setTextField<Series, &Series::setNumberOfSeriesRelatedInstances>},
        {"seriesNumber", &setTextField<Series, &Series::setSeriesNumber>},
        {"visibleOnClient", keyValueSetter<Series>([](Series& o, const Text& v) { o.setVisibleOnClient(v && base::textBoolValue(*v)); return true; })},
    });
    return table;
}

// Being virtual, this makes an assignment through a base pointer use the table of the object's own
// class.
ModelObject::KeyValueResult Series::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
