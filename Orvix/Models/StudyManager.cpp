/*
 * Walks the patient, study, series and volume levels of an XML element and makes a Volume for each
 * volume element, handing down the values read at the outer levels. The volumes land in a map of
 * shared lists by series UID, with a vector beside it that remembers the order of the series. Both
 * are extended in appendVolume and emptied together on a reset. The lookups read these two
 * containers and leave them unchanged.
 */
#include "Orvix/Models/StudyManager.h"

#include "Orvix/Conversions/HexText.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Volume.h"
#include "platform/base/TextValues.h"
#include "platform/graphics/Image.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kUnknownStudyInstanceUID = "UnknownStudyInstanceUID";
constexpr const char* kUnknownSeriesInstanceUID = "UnknownSeriesInstanceUID";

std::optional<std::string> childText(const ZTXmlElement& element, std::string_view name) {
    auto child = element.elementForName(name);
    if (!child || child->type() != ZTXmlNodeKindElement) return std::nullopt;
    return child->stringValue();
}

// The elements of that name inside the first child of the container's name ("PatientList" -> "Patient").
ZTXmlElement::List itemsOf(const ZTXmlElement& parent, std::string_view container, std::string_view item) {
    auto list = parent.elementForName(container);
    if (!list || list->type() != ZTXmlNodeKindElement) return {};
    ZTXmlElement::List items;
    for (const auto& child : list->contentView())
        if (child->type() == ZTXmlNodeKindElement && child->name() == item) items.push_back(child);
    return items;
}

// The value of the last "DicomRepository=..." entry of "key=value&key=value", taken as it is.
std::optional<std::string> repositoryFrom(const std::optional<std::string>& requestIdentifier) {
    // A later entry overwrites an earlier one, and no matching entry leaves the result absent. In
    // "a=1&DicomRepository=X" the first entry spans 0 to 3, the second 4 to 21, and start then
    // becomes 22, past the size of 21, which ends the loop.
    std::optional<std::string> repository;
    if (!requestIdentifier) return repository;
    std::string_view text = *requestIdentifier;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further '&' find gives npos, which min turns into the end of the text. A
        // trailing '&' leaves start equal to the size, where substr is still valid and gives an
        // empty entry.
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos && entry.substr(0, equals) == "DicomRepository") {
            const std::string_view rest = entry.substr(equals + 1);
            // The value stops at a second '=', so "DicomRepository=A=B" gives "A".
            repository = std::string(rest.substr(0, rest.find('=')));
        }
        start = end + 1;
    }
    return repository;
}

// An empty UID counts as missing, so the volume lists are not filed under an empty key.
std::string uidOr(const std::optional<std::string>& uid, const char* placeholder) {
    return uid && !uid->empty() ? *uid : std::string(placeholder);
}

}  // namespace

StudyManager::StudyManager() { _volumesForSeries.reserve(10); }

std::shared_ptr<StudyManager> StudyManager::create(const ZTXmlElement& studyManagerElement) {
    auto manager = std::shared_ptr<StudyManager>(new StudyManager());
    manager->parseStudyManagerXMLElement(studyManagerElement);
    return manager;
}

void StudyManager::resetWithXMLElement(const ZTXmlElement& studyManagerElement) {
    // The two containers must be emptied together: a UID left in _seriesOrder without its map
    // entry would make the at() in allVolumes throw. Dropping the map's pointers leaves lists that
    // callers still hold intact.
    _volumesForSeries.clear();
    _seriesOrder.clear();
    parseStudyManagerXMLElement(studyManagerElement);
}

void StudyManager::parseStudyManagerXMLElement(const ZTXmlElement& studyManagerElement) {
    // The flag describes the latest parse alone, even when volumes of earlier parses stay in the
    // table.
    _hasThumbnailImages = false;
    for (const auto& patient : itemsOf(studyManagerElement, "PatientList", "Patient")) {
        const auto patientID = childText(*patient, "ID");
        for (const auto& study : itemsOf(*patient, "StudyList", "Study")) {
            const auto repository = repositoryFrom(childText(*study, "RequestIdentifier"));
            const std::string studyUID = uidOr(childText(*study, "Uid"), kUnknownStudyInstanceUID);
            const auto studyDescription = childText(*study, "Description");
            for (const auto& series : itemsOf(*study, "SeriesList", "Series")) {
                const std::string seriesUID = uidOr(childText(*series, "Uid"), kUnknownSeriesInstanceUID);
                const auto seriesDescription = childText(*series, "Description");
                for (const auto& element : itemsOf(*series, "VolumeList", "Volume")) {
                    auto volume = Volume::create();
                    volume->setPatientID(patientID);
                    volume->setStudyDescription(studyDescription);
                    volume->setSeriesDescription(seriesDescription);
                    const auto depth = childText(*element, "Depth");
                    // A missing depth and one that does not read as an integer both become 0.
                    volume->setDepth(depth ? base::textIntegerValue(*depth).value_or(0) : 0);
                    volume->setVolumeName(childText(*element, "Name"));
                    volume->setLabel(childText(*element, "Label"));
                    volume->setSeriesInstanceUID(seriesUID);
                    volume->setStudyInstanceUID(studyUID);
                    volume->setRepositoryName(repository);
                    if (auto hex = childText(*element, "Thumbnail")) {
                        if (auto bytes = dataFromHexadecimalString(*hex)) {
                            // Set once the hexadecimal text has decoded and before the picture is
                            // made, so data that is no picture still counts.
                            _hasThumbnailImages = true;
                            std::string reason;
                            volume->setThumbnail(ui::Image::imageWithData(*bytes, &reason));
                            if (!volume->thumbnail())
                                Logger::logWarning("An image stack's thumbnail is no picture (" + reason + ")");
                        }
                    }
                    // The series UID alone picks the list. Series with the same UID in different
                    // studies, or several without one, therefore share a list; each volume still
                    // carries its own study UID and repository.
                    appendVolume(seriesUID, std::move(volume));
                }
            }
        }
    }
}

void StudyManager::appendVolume(const std::string& seriesInstanceUID, std::shared_ptr<Volume> volume) {
    // The index operator creates a null entry for a new UID. The list is made and the UID recorded
    // in the same step, which keeps each UID in _seriesOrder once and matched by a non-null list.
    auto& list = _volumesForSeries[seriesInstanceUID];
    if (!list) {
        list = std::make_shared<VolumeList>();
        list->reserve(5);
        _seriesOrder.push_back(seriesInstanceUID);
    }
    list->push_back(std::move(volume));
}

std::shared_ptr<StudyManager::VolumeList> StudyManager::volumesForSeriesUID(const std::string& seriesInstanceUID) const {
    // Uses find, as the index operator would add a null list for an unknown UID. The returned list
    // is the table's own, so volumes added by a later parse without a reset appear in it.
    auto found = _volumesForSeries.find(seriesInstanceUID);
    return found == _volumesForSeries.end() ? nullptr : found->second;
}

StudyManager::VolumeList StudyManager::allVolumes() const {
    VolumeList all;
    for (const auto& uid : _seriesOrder) {
        const auto& list = *_volumesForSeries.at(uid);
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

std::shared_ptr<Volume> StudyManager::volumeByName(const std::optional<std::string>& name,
                                                   const std::optional<std::string>& seriesInstanceUID) const {
    // Volumes without a name are no match either, since an absent optional never equals a text.
    if (!name || name->empty()) return nullptr;
    VolumeList candidates;
    if (seriesInstanceUID) {
        auto list = volumesForSeriesUID(*seriesInstanceUID);
        if (!list) return nullptr;
        // Copies the pointers, not the volumes, so the caller gets the same Volume object that the
        // table holds. A given UID that is unknown ends the search above; it does not widen to all
        // series.
        candidates = *list;
    } else {
        candidates = allVolumes();
    }
    for (const auto& volume : candidates)
        if (volume->volumeName() == *name) return volume;
    return nullptr;
}

}  // namespace orvix
