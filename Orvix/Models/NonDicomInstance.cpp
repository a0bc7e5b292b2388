/*
 * Turns a folder's document into an entry of the content list. Server XML fills the fields through
 * the key table, and getStudyContentViewModel copies them into a view model along with the
 * identity key and a thumbnail chosen by MIME type. The key is cached, so fill the fields before
 * anything reads it.
 */
#include "Orvix/Models/NonDicomInstance.h"

#include <array>
#include <string_view>

#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/StudyContentIcons.h"
#include "Orvix/Models/StudyContentObjectHasher.h"
#include "Orvix/Models/StudyContentViewModel.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<NonDicomInstance> NonDicomInstance::create() {
    // The constructor is protected, which std::make_shared could not reach.
    return std::shared_ptr<NonDicomInstance>(new NonDicomInstance());
}

std::shared_ptr<NonDicomInstance> NonDicomInstance::dummyNonDicomInstanceForUnloading() {
    auto placeholder = create();
    // Not among the supported types, so isSupported() answers false for the placeholder.
    placeholder->setMimeType("invalid");
    placeholder->setFolderUUID("0000");
    placeholder->setRepositoryName("notreal");
    placeholder->setLoadURL("http://invalid:8080/unload");
    return placeholder;
}

const std::string& NonDicomInstance::hashedNonDicomInstanceKey() const {
    // The setters of the document's fields do not clear this cache, so a later change to them
    // leaves the key as it was. The const method writes a mutable member without a lock, which
    // relies on main-thread use.
    if (!_hashedNonDicomInstanceKey || _hashedNonDicomInstanceKey->empty())
        _hashedNonDicomInstanceKey = StudyContentObjectHasher::hashedKeyUidForNonDicomInstance(*this);
    return *_hashedNonDicomInstanceKey;
}

bool NonDicomInstance::isSupported() const {
    // Keep the array size equal to the number of entries: spare elements would be empty views, and
    // an empty MIME type would then count as supported.
    static constexpr std::array<std::string_view, 9> supported{
        "image/png", "image/tiff", "image/tif", "image/jpg", "image/jpeg",
        "video/mp4", "video/quicktime", "video/x-msvideo", "application/pdf"};
    if (!_mimeType) return false;
    for (auto type : supported)
        if (*_mimeType == type) return true;
    return false;
}

bool NonDicomInstance::isPDF(std::shared_ptr<Instance>*) const { return false; }

std::shared_ptr<StudyContentViewModel> NonDicomInstance::getStudyContentViewModel() const {
    auto viewModel = StudyContentViewModel::create();
    // Comes first, so that the document's own values set below win wherever both write the same
    // field.
    fillStudyViewModel(*viewModel);
    viewModel->setDate(_documentDate);
    viewModel->setTime(_documentTime);
    viewModel->setUid(_documentUID);
    viewModel->setContentDescription(_documentDescription);
    viewModel->setType(_mimeType);
    viewModel->setInstitution(_institutionName);
    // The document is presented as a series of one instance, with its own key in place of the
    // series key.
    viewModel->setNumberOfSeriesRelatedInstances("1");
    viewModel->setHashedSeriesKey(hashedNonDicomInstanceKey());
    viewModel->setThumbnailFullLoadingUrl(_thumbnailURL);

    // The videos must be tested before isSupported(), which accepts them too and would send them
    // to the thumbnail cache; pictures and PDF files are what remains for it. An absent MIME type
    // equals none of the texts and ends at the unsupported icon.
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

const KeyValueTable& NonDicomInstance::keyValueTable() {
    // Keys are element names with the first character in lower case, so "MimeType" finds
    // "mimeType". An entry here replaces one of the same key from Folder. setTextField answers
    // true whatever the text, so these fields are never reported as unconvertible.
    static const KeyValueTable table(&Folder::keyValueTable(), {
        {"documentDescription", &setTextField<NonDicomInstance, &NonDicomInstance::setDocumentDescription>},
        {"institutionName", &setTextField<NonDicomInstance, &NonDicomInstance::setInstitutionName>},
        {"mimeType", &setTextField<NonDicomInstance, &NonDicomInstance::setMimeType>},
        {"loadURL", &setTextField<NonDicomInstance, &NonDicomInstance::setLoadURL>},
        {"documentDate", &setTextField<NonDicomInstance, &NonDicomInstance::setDocumentDate>},
        {"documentTime", &setTextField<NonDicomInstance, &NonDicomInstance::setDocumentTime>},
        {"documentUID", &setTextField<NonDicomInstance, &NonDicomInstance::setDocumentUID>},
        {"thumbnailURL", &setTextField<NonDicomInstance, &NonDicomInstance::setThumbnailURL>},
    });
    return table;
}

ModelObject::KeyValueResult NonDicomInstance::assignValue(std::string_view key, const std::optional<std::string>& value) {
    // The table function is static, not virtual, so a derived class with further fields needs its
    // own table and its own override of this method.
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
