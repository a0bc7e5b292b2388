/*
 * Builds the record of one non-DICOM document on top of Folder, which supplies the patient and
 * study fields. Server keys are looked up in the document's own table first and then in the
 * folder's. For display, getStudyContentViewModel lets Folder fill the shared fields, adds the
 * document's own and picks a thumbnail by MIME type. The document key is computed on first read
 * and kept, apart from the folder key.
 */
#include "Models/NonDicomInstance.h"

#include <array>
#include <string_view>

#include "Models/KeyValueTable.h"
#include "Models/StudyContentIcons.h"
#include "Models/StudyContentObjectHasher.h"
#include "Models/StudyContentViewModel.h"

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<NonDicomInstance> NonDicomInstance::create() {
    return std::shared_ptr<NonDicomInstance>(new NonDicomInstance());
}

std::shared_ptr<NonDicomInstance> NonDicomInstance::dummyNonDicomInstanceForUnloading() {
    auto placeholder = create();
    placeholder->setMimeType("invalid");
    placeholder->setFolderUUID("0000");
    placeholder->setRepositoryName("notreal");
    placeholder->setLoadURL("http://invalid:8080/unload");
    return placeholder;
}

const std::string& NonDicomInstance::hashedNonDicomInstanceKey() const {
    // Same scheme as Folder::hashedStudyKey: absent or empty means compute now, and the result
    // stays when other fields change later.
    if (!_hashedNonDicomInstanceKey || _hashedNonDicomInstanceKey->empty())
        _hashedNonDicomInstanceKey = StudyContentObjectHasher::hashedKeyUidForNonDicomInstance(*this);
    return *_hashedNonDicomInstanceKey;
}

bool NonDicomInstance::isSupported() const {
    static constexpr std::array<std::string_view, 9> supported{
        "image/png", "image/tiff", "image/tif", "image/jpg", "image/jpeg",
        "video/mp4", "video/quicktime", "video/x-msvideo", "application/pdf"};
    // A document without a MIME type counts as unsupported; the test also guards the dereference
    // in the loop.
    if (!_mimeType) return false;
    // The comparison is exact and case-sensitive: "image/jpeg" matches, while "image/JPEG" or
    // "image/jpeg; q=1" does not.
    for (auto type : supported)
        if (*_mimeType == type) return true;
    return false;
}

bool NonDicomInstance::isPDF(std::shared_ptr<Instance>*) const { return false; }

std::shared_ptr<StudyContentViewModel> NonDicomInstance::getStudyContentViewModel() const {
    auto viewModel = StudyContentViewModel::create();
    // Runs first and writes the study-level fields, the folder key among them; the setters below
    // add what belongs to the document.
    fillStudyViewModel(*viewModel);
    viewModel->setDate(_documentDate);
    viewModel->setTime(_documentTime);
    viewModel->setUid(_documentUID);
    viewModel->setContentDescription(_documentDescription);
    viewModel->setType(_mimeType);
    viewModel->setInstitution(_institutionName);
    // A document stands in the list as a series of its own, so its count is the fixed text "1" and
    // its own key serves as the series key.
    viewModel->setNumberOfSeriesRelatedInstances("1");
    viewModel->setHashedSeriesKey(hashedNonDicomInstanceKey());
    viewModel->setThumbnailFullLoadingUrl(_thumbnailURL);

    // The three video types must be tested before isSupported(), which accepts them too and would
    // send them to the cached thumbnail. So "video/mp4" gets the Mpg icon, "image/png" the cached
    // thumbnail of its document UID, and an absent type the Unsupported icon, since an empty
    // optional equals no text.
    if (_mimeType == "video/mp4")
        viewModel->setThumbnailImage(StudyContentIcons::iconNamed(StudyContentIcons::Mpg));
    else if (_mimeType == "video/quicktime")
        viewModel->setThumbnailImage(StudyContentIcons::iconNamed(StudyContentIcons::Mov));
    else if (_mimeType == "video/x-msvideo")
        viewModel->setThumbnailImage(StudyContentIcons::iconNamed(StudyContentIcons::Avi));
    else if (isSupported())
        viewModel->setThumbnailImage(StudyContentIcons::cachedThumbnail(_documentUID));
    else
        viewModel->setThumbnailImage(StudyContentIcons::iconNamed(StudyContentIcons::Unsupported));
    return viewModel;
}

ModelObject::KeyValueResult NonDicomInstance::assignValue(std::string_view key, const std::optional<std::string>& value) {
    static const KeyValueTable<NonDicomInstance> table{
        {"documentDescription", [](NonDicomInstance& o, const Text& v) { o.setDocumentDescription(v); return true; }},
        {"institutionName", [](NonDicomInstance& o, const Text& v) { o.setInstitutionName(v); return true; }},
        {"mimeType", [](NonDicomInstance& o, const Text& v) { o.setMimeType(v); return true; }},
        {"loadURL", [](NonDicomInstance& o, const Text& v) { o.setLoadURL(v); return true; }},
        {"documentDate", [](NonDicomInstance& o, const Text& v) { o.setDocumentDate(v); return true; }},
        {"documentTime", [](NonDicomInstance& o, const Text& v) { o.setDocumentTime(v); return true; }},
        {"documentUID", [](NonDicomInstance& o, const Text& v) { o.setDocumentUID(v); return true; }},
        {"thumbnailURL", [](NonDicomInstance& o, const Text& v) { o.setThumbnailURL(v); return true; }},
    };
    const auto result = table.assign(*this, key, value);
    // Shared keys such as "patientID" are missing from the table above and reach the folder's
    // setters through this call.
    return result == KeyValueResult::UnknownKey ? Folder::assignValue(key, value) : result;
}
