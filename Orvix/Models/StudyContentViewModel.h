#pragma once
// The display form of a series, report, whole-study stack or non-DICOM document: the study part of
// StudyViewModel and the item's own texts, with the thumbnail or type icon to show.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/StudyViewModel.h"

namespace ui {
class Image;
}

namespace orvix {

class StudyContentViewModel : public StudyViewModel {
public:
    static std::shared_ptr<StudyContentViewModel> create();

    // The item's date and time, its description, its modality (MIME type of a document), its UID (document UID
    // of a document), and the instance count to show (none when no count is to be shown).
    const std::optional<std::string>& date() const { return _date; }
    void setDate(std::optional<std::string> value) { _date = std::move(value); }
    const std::optional<std::string>& time() const { return _time; }
    void setTime(std::optional<std::string> value) { _time = std::move(value); }
    const std::optional<std::string>& contentDescription() const { return _contentDescription; }
    void setContentDescription(std::optional<std::string> value) { _contentDescription = std::move(value); }
    const std::optional<std::string>& type() const { return _type; }
    void setType(std::optional<std::string> value) { _type = std::move(value); }
    const std::optional<std::string>& uid() const { return _uid; }
    void setUid(std::optional<std::string> value) { _uid = std::move(value); }
    const std::optional<std::string>& seriesNumber() const { return _seriesNumber; }
    void setSeriesNumber(std::optional<std::string> value) { _seriesNumber = std::move(value); }
    const std::optional<std::string>& institution() const { return _institution; }
    void setInstitution(std::optional<std::string> value) { _institution = std::move(value); }
    const std::optional<std::string>& numberOfSeriesRelatedInstances() const { return _numberOfSeriesRelatedInstances; }
    void setNumberOfSeriesRelatedInstances(std::optional<std::string> value) { _numberOfSeriesRelatedInstances = std::move(value); }
    // The thumbnail or type icon; none while the thumbnail has not arrived.
    const std::shared_ptr<ui::Image>& thumbnailImage() const { return _thumbnailImage; }
    void setThumbnailImage(std::shared_ptr<ui::Image> image) { _thumbnailImage = std::move(image); }
    // Where a document's thumbnail is loaded from; none for DICOM items.
    const std::optional<std::string>& thumbnailFullLoadingUrl() const { return _thumbnailFullLoadingUrl; }
    void setThumbnailFullLoadingUrl(std::optional<std::string> value) { _thumbnailFullLoadingUrl = std::move(value); }
    const std::optional<std::string>& hashedSeriesKey() const { return _hashedSeriesKey; }
    void setHashedSeriesKey(std::optional<std::string> value) { _hashedSeriesKey = std::move(value); }

private:
    StudyContentViewModel() = default;

    std::optional<std::string> _date;
    std::optional<std::string> _time;
    std::optional<std::string> _contentDescription;
    std::optional<std::string> _type;
    std::optional<std::string> _uid;
    std::optional<std::string> _seriesNumber;
    std::optional<std::string> _institution;
    std::optional<std::string> _numberOfSeriesRelatedInstances;
    std::shared_ptr<ui::Image> _thumbnailImage;
    std::optional<std::string> _thumbnailFullLoadingUrl;
    std::optional<std::string> _hashedSeriesKey;
};

}  // namespace orvix
