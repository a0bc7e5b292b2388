#pragma once
// Fetches the thumbnail of one item of a study's content, a DICOM series or a non-DICOM document (operation kind
// 10, one operation per item), answered as {"ThumbnailInfo": {"StudyContent": the item, "Image": the decoded
// picture, "Status": 0}}, or {"ThumbnailInfo": {"Status": 1}} after a failure (no answer, not 2xx; a 404, the
// answer for an item without a picture, is not logged). A body that
// is no JPEG or PNG picture leaves "Image" out (with a log line); a 2xx answer without a body gives a blank,
// fully transparent picture.
//
// The address: the document's own thumbnail address when it is a web address on the server's origin (relative
// ones resolved against the server; any other is logged and passed over), fetched as it is; otherwise the
// server's series address, the item's UID as one percent-encoded path segment and "thumbnail", with the size,
// quality and the study's identifiers as the query. An item without either is never fetched and never answered.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>

#include "Orvix/Operations/OrvixListOperation.h"

namespace ui {
class Image;
}

namespace orvix {

class StudyContentViewModel;
class StudyContentViewModelConverter;

inline constexpr const char* ThumbnailInfoResultKey = "ThumbnailInfo";

class LoadThumbnailOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadThumbnailOperation>;

    // Size in pixels of the blank picture of an answer without a body.
    static constexpr int kBlankImageSize = 64;

    // initWithUrl:studyContentItem:operationRequester:, the url being the server's series address. The item must
    // adopt StudyContentViewModelConverter (nullptr otherwise). A document's own thumbnail address, when relative,
    // is resolved against the session server's base URL.
    static Ref create(std::optional<net::URL> url, std::shared_ptr<base::Object> studyContentItem,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester,
                      std::optional<net::URL> serverBaseURL);

    // Forms the thumbnail address and its query, or clears thumbnailURLIsValid.
    void determineQueryUrl();
    void setupThumbnailQueryParams();
    void getThumbnail();
    void processResponseData(const base::Data* body) override;
    static std::shared_ptr<ui::Image> createBlankImage();
    std::string resultKey() const override { return ThumbnailInfoResultKey; }

    const std::shared_ptr<base::Object>& studyContentItem() const { return _studyContentItem; }
    const std::shared_ptr<StudyContentViewModel>& displayableItem() const { return _displayableItem; }
    bool thumbnailURLIsValid() const { return _thumbnailURLIsValid; }
    const base::Dictionary& operationResult() const { return result(); }

    // The path segment a UID becomes: every byte but letters, digits, "-", ".", "_" and "~" percent-encoded, and
    // the dots of a segment made only of dots too, so that no UID can climb out of the series address.
    static std::string pathSegmentForUID(const std::string& uid);

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Thumbnail"; }
    // Many rows have no picture (reports, key objects, PDF documents): the server's 404 for them is no failure worth
    // a line.
    bool logsFailure(const net::HTTPResult& result) const override;

    std::shared_ptr<base::Object> _studyContentItem;
    std::shared_ptr<StudyContentViewModel> _displayableItem;
    bool _thumbnailURLIsValid = true;
    std::optional<net::URL> _serverBaseURL;
};

}  // namespace orvix
