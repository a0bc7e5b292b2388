/*
 * Works out where the thumbnail of one study item lives, requests it and puts the decoded picture
 * into the result together with the item. getThumbnail runs determineQueryUrl first, which either
 * replaces the operation's address or clears _thumbnailURLIsValid; the base class sends the
 * request only while that flag holds. processResponseData then handles the answer's body. The
 * item's view model, taken once in create, supplies the address, the UID and the query values.
 */
#include "Orvix/Operations/LoadThumbnailOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/StudyContentViewModelConverter.h"
#include "Orvix/Operations/OrvixServerGivenURL.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/PercentEncoding.h"
#include "platform/graphics/Image.h"

namespace orvix {

namespace {

// The ranges are spelled out because isalnum depends on the locale. These are the characters a URI
// may carry unescaped.
bool isUnreservedByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

LoadThumbnailOperation::Ref LoadThumbnailOperation::create(
    std::optional<net::URL> url, std::shared_ptr<base::Object> studyContentItem,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester, std::optional<net::URL> serverBaseURL) {
    // The cast also yields null for a null item, so the caller gets nullptr in that case too.
    auto converter = dynamic_cast<const StudyContentViewModelConverter*>(studyContentItem.get());
    if (!converter) return nullptr;
    auto operation = Ref(new LoadThumbnailOperation(std::move(url), {}, std::move(operationRequester)));
    operation->_displayableItem = converter->getStudyContentViewModel();
    operation->_serverBaseURL = std::move(serverBaseURL);
    operation->_studyContentItem = std::move(studyContentItem);
    return operation;
}

std::string LoadThumbnailOperation::pathSegmentForUID(const std::string& uid) {
    // Dots are unreserved and would pass the encoder unchanged, leaving ".." as a path step; here
    // it becomes "%2E%2E". An ordinary UID such as "1.2.3" stays as it is, and "a/b" becomes
    // "a%2Fb". An empty UID gives an empty segment, which determineQueryUrl rules out beforehand.
    if (uid.find_first_not_of('.') == std::string::npos) {
        std::string dots;
        for (std::size_t i = 0; i < uid.size(); ++i) dots += "%2E";
        return dots;
    }
    return net::addingPercentEncoding(uid, isUnreservedByte);
}

// Expects url() to be still the series address, since it replaces it. An own address that is
// accepted returns before any query value is added; a refused one falls through to the UID.
void LoadThumbnailOperation::determineQueryUrl() {
    if (const auto& own = _displayableItem->thumbnailFullLoadingUrl()) {
        if (auto address = OrvixServerGivenURL(*own, _serverBaseURL, "Thumbnail address")) {
            setUrl(std::move(address));
            return;
        }
    }
    const auto& uid = _displayableItem->uid();
    if (!uid || uid->empty() || !url()) {
        _thumbnailURLIsValid = false;
        return;
    }
    setupThumbnailQueryParams();
    std::string address = url()->stringWithoutQuery();
    // The empty test protects back(), which is undefined on an empty string. A series address
    // ending in "/series" or "/series/" gives "/series/1.2.3/thumbnail" for the UID "1.2.3".
    if (address.empty() || address.back() != '/') address += '/';
    address += pathSegmentForUID(*uid) + "/thumbnail";
    auto thumbnail = net::URL::parse(address);
    if (!thumbnail) {
        _thumbnailURLIsValid = false;
        return;
    }
    setUrl(std::move(thumbnail));
}

void LoadThumbnailOperation::setupThumbnailQueryParams() {
    base::Dictionary query = params();
    query.set("rows", 64);
    query.set("columns", 64);
    query.set("imageQuality", 100);
    // Identifiers the item lacks are left out of the query rather than sent empty.
    if (const auto& value = _displayableItem->studyInstanceUID()) query.set("StudyInstanceUID", *value);
    if (const auto& value = _displayableItem->patientID()) query.set("PatientID", *value);
    if (const auto& value = _displayableItem->repositoryName()) query.set("DicomRepository", *value);
    setParams(std::move(query));
}

void LoadThumbnailOperation::getThumbnail() {
    determineQueryUrl();
    if (!_thumbnailURLIsValid) {
        Logger::logWarning("Thumbnail not requested: the item has neither a thumbnail address nor a UID");
        return;
    }
    sendRequest();
}

void LoadThumbnailOperation::processResponseData(const base::Data* body) {
    std::shared_ptr<ui::Image> image;
    if (body && !body->empty()) {
        std::string error;
        image = ui::Image::imageWithData(*body, &error);
        // An undecodable body is still stored as a success, so the requester must be ready for a
        // result without "Image".
        if (!image) Logger::logWarning("Thumbnail: the answer is not a picture (" + error + ")");
    } else {
        image = createBlankImage();
    }
    auto& info = mutableResult();
    info.set("StudyContent", _studyContentItem);
    if (image) info.set("Image", image);
    storeSuccess();
}

bool LoadThumbnailOperation::logsFailure(const net::HTTPResult& result) const {
    // The transport error is tested first, so a request that got no answer is logged whatever its
    // status code reads.
    return result.isTransportError() || result.statusCode() != 404;
}

std::shared_ptr<ui::Image> LoadThumbnailOperation::createBlankImage() {
    constexpr int size = kBlankImageSize;
    // Four bytes a pixel: 64 * 4 = 256 bytes a row, 256 * 64 = 16384 in all. make_unique zeroes
    // the array, and the image takes over its ownership.
    constexpr std::size_t bytesPerRow = std::size_t{size} * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(bytesPerRow * size);  // zeros: transparent
    return ui::Image::create(size, size, bytesPerRow, std::move(pixels));
}

}  // namespace orvix
