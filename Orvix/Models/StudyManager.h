#pragma once
// The image stacks that the server-side imaging application has loaded, read from the "/StudyManager" subtree of
// the imaging session's state: one Volume per "Volume" element, grouped by series instance UID, each list in
// document order (PatientList/Patient/StudyList/Study/SeriesList/Series/VolumeList/Volume; other elements are
// ignored). A study's repository comes from the "DicomRepository" entry of its "RequestIdentifier"; missing
// study or series UIDs file the volumes under "UnknownStudyInstanceUID" and "UnknownSeriesInstanceUID".
//
// Thumbnails arrive as hexadecimal text and are decoded with the platform's image decoder; text that gives no
// picture leaves the volume without a thumbnail and is logged, never raised. The manager only reads the state.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"

namespace orvix {

class Volume;

class StudyManager : public base::Object {
public:
    using VolumeList = std::vector<std::shared_ptr<Volume>>;

    // An empty table, then parseStudyManagerXMLElement of the element.
    static std::shared_ptr<StudyManager> create(const zentile::ZTXmlElement& studyManagerElement);

    // Empties the table and parses the element again; lists handed out before keep the old volumes.
    void resetWithXMLElement(const zentile::ZTXmlElement& studyManagerElement);
    // Adds the element's volumes to the table without emptying it first.
    void parseStudyManagerXMLElement(const zentile::ZTXmlElement& studyManagerElement);

    // The series' own list (not a copy), or none when the series has no volumes.
    std::shared_ptr<VolumeList> volumesForSeriesUID(const std::string& seriesInstanceUID) const;
    // A new list of every volume: series by series, each series' volumes in document order.
    VolumeList allVolumes() const;
    // The first volume whose volumeName equals the name, among the series' volumes or, without a series UID,
    // among all; none for an absent or empty name or when nothing matches.
    std::shared_ptr<Volume> volumeByName(const std::optional<std::string>& name,
                                         const std::optional<std::string>& seriesInstanceUID) const;

    // Whether at least one volume of the last parse carried thumbnail data (even data that is no picture).
    bool hasThumbnailImages() const { return _hasThumbnailImages; }
    void setHasThumbnailImages(bool has) { _hasThumbnailImages = has; }
    const std::unordered_map<std::string, std::shared_ptr<VolumeList>>& volumesForSeries() const {
        return _volumesForSeries;
    }

private:
    StudyManager();
    void appendVolume(const std::string& seriesInstanceUID, std::shared_ptr<Volume> volume);

    bool _hasThumbnailImages = false;
    std::unordered_map<std::string, std::shared_ptr<VolumeList>> _volumesForSeries;
    // The series UIDs in the order their first volume was found, so that allVolumes is reproducible.
    std::vector<std::string> _seriesOrder;
};

}  // namespace orvix
