#pragma once
// One document of a folder (an image, a video or a PDF file): it carries the folder's fields and stands in the
// folder's content list like a series. Only the supported MIME types are offered for opening.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Folder.h"
#include "Orvix/Models/StudyContentViewModelConverter.h"

namespace orvix {

class NonDicomInstance : public Folder, public StudyContentViewModelConverter {
public:
    static std::shared_ptr<NonDicomInstance> create();
    // A placeholder that takes a closed folder's document out of a viewer cell: MIME type "invalid", folder
    // "0000", repository "notreal" and a load URL on the reserved name "invalid" that can never be fetched.
    static std::shared_ptr<NonDicomInstance> dummyNonDicomInstanceForUnloading();

    // The document key (StudyContentObjectHasher), computed on first read when absent or empty, then kept.
    const std::string& hashedNonDicomInstanceKey() const;
    void setHashedNonDicomInstanceKey(std::optional<std::string> value) { _hashedNonDicomInstanceKey = std::move(value); }
    // The MIME type is compared exactly; the thumbnail cache is keyed by the document UID.
    const std::optional<std::string>& documentDescription() const { return _documentDescription; }
    void setDocumentDescription(std::optional<std::string> value) { _documentDescription = std::move(value); }
    const std::optional<std::string>& institutionName() const { return _institutionName; }
    void setInstitutionName(std::optional<std::string> value) { _institutionName = std::move(value); }
    const std::optional<std::string>& mimeType() const { return _mimeType; }
    void setMimeType(std::optional<std::string> value) { _mimeType = std::move(value); }
    const std::optional<std::string>& loadURL() const { return _loadURL; }
    void setLoadURL(std::optional<std::string> value) { _loadURL = std::move(value); }
    const std::optional<std::string>& documentDate() const { return _documentDate; }
    void setDocumentDate(std::optional<std::string> value) { _documentDate = std::move(value); }
    const std::optional<std::string>& documentTime() const { return _documentTime; }
    void setDocumentTime(std::optional<std::string> value) { _documentTime = std::move(value); }
    const std::optional<std::string>& documentUID() const { return _documentUID; }
    void setDocumentUID(std::optional<std::string> value) { _documentUID = std::move(value); }
    const std::optional<std::string>& thumbnailURL() const { return _thumbnailURL; }
    void setThumbnailURL(std::optional<std::string> value) { _thumbnailURL = std::move(value); }

    // The document's date and time, so that it answers the questions of a series.
    const std::optional<std::string>& seriesDate() const { return _documentDate; }
    const std::optional<std::string>& seriesTime() const { return _documentTime; }

    // PNG, TIFF and JPEG pictures, MP4, QuickTime and AVI videos, and PDF files.
    bool isSupported() const;
    // A document is never a PDF report item; nothing is written.
    bool isPDF(std::shared_ptr<Instance>* instance = nullptr) const override;
    std::string getIdentifierKey() const override { return hashedNonDicomInstanceKey(); }
    std::shared_ptr<StudyContentViewModel> getStudyContentViewModel() const override;

protected:
    NonDicomInstance() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "NonDicomInstance"; }

private:
    mutable std::optional<std::string> _hashedNonDicomInstanceKey;
    std::optional<std::string> _documentDescription;
    std::optional<std::string> _institutionName;
    std::optional<std::string> _mimeType;
    std::optional<std::string> _loadURL;
    std::optional<std::string> _documentDate;
    std::optional<std::string> _documentTime;
    std::optional<std::string> _documentUID;
    std::optional<std::string> _thumbnailURL;
};

}  // namespace orvix
