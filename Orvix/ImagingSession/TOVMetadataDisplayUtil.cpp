/*
 * Works out a location code for each metadata item under a display state and writes the codes into
 * the request's XML tree. A fixed table gives every known key its code at Full and a rule for the
 * states between Off and Full; the lookup combines that row with the state, the confidentiality
 * flag, the device and a configured feature. The tree update runs the lookup for each "Metadatum"
 * child and rewrites just the locations that differ, so its result tells the caller whether any
 * location changed.
 */
#include "Orvix/ImagingSession/TOVMetadataDisplayUtil.h"

#include <map>
#include <optional>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace orvix {

using namespace zentile;

namespace {

// How an item is placed when the state is neither Off nor Full: each rule yields either 2 or 0,
// whatever the item's code at Full is.
enum class Limited { Never, Place2, AccessionFeature, TabletWhenShown, Tablet };

struct Codes {
    int full;           // at Full; confidential items give 0 when they may not be shown
    bool confidential;  // hidden at Full when confidential items may not be shown
    Limited limited;
};

// Keys are matched as whole strings, so a joined key such as "Rows%Columns" is one entry and
// "Rows" alone finds nothing. The map is built on the first call and shared afterwards.
const std::map<std::string, Codes>& table() {
    static const std::map<std::string, Codes> codes = {
        {"InstitutionName", {2, true, Limited::Never}},
        {"AccessionNumber", {2, true, Limited::AccessionFeature}},
        {"PatientsName", {2, true, Limited::TabletWhenShown}},
        {"PatientID", {2, true, Limited::Never}},
        {"PatientsBirthDate%PatientsAge%PatientsSex", {2, true, Limited::Never}},
        {"StudyDate", {2, true, Limited::Tablet}},
        {"StudyTime", {2, true, Limited::Never}},
        {"ImageType", {1, false, Limited::Never}},
        {"#SLICENUMBER", {1, false, Limited::Place2}},
        {"SeriesNumber", {1, false, Limited::Place2}},
        {"InstanceNumber", {1, false, Limited::Place2}},
        {"FrameNumber", {1, false, Limited::Place2}},
        {"SeriesDescription", {1, false, Limited::Never}},
        {"SliceThickness", {1, false, Limited::Never}},
        {"SeriesDate", {1, false, Limited::Never}},
        {"#COMPRESSION_INFO", {1, false, Limited::Place2}},
        {"#UNSUPPORTED", {1, false, Limited::Place2}},
        {"PixelSpacingCalibrationType", {3, false, Limited::Never}},
        {"PixelSpacingCalibrationDescription", {3, false, Limited::Never}},
        {"PixelSpacingCalibrationMessage", {3, false, Limited::Never}},
        {"PixelSpacingCalibrationError", {3, false, Limited::Place2}},
        {"Modality", {3, false, Limited::Never}},
        {"Manufacturer", {3, false, Limited::Never}},
        {"ManufacturersModelName", {3, false, Limited::Never}},
        {"ContrastBolusAgent", {3, false, Limited::Never}},
        {"KVP%Kvp%XRayTubeCurrent", {3, false, Limited::Never}},
        {"MagneticFieldStrength", {3, false, Limited::Never}},
        {"EchoNumbers%EchoTime%EchoTrainLength%FlipAngle", {3, false, Limited::Never}},
        {"Rows%Columns", {3, false, Limited::Never}},
        {"#WINDOWLEVEL", {3, false, Limited::Place2}},
    };
    return codes;
}

}  // namespace

// Code 0 also answers a key without a row, so a new item stays at 0 until it is added to the
// table. For example, "#WINDOWLEVEL" gives 0 at Off, 3 at Full and 2 in any other state.
int TOVMetadataDisplayUtil::locationForKey(const std::string& key, std::uint64_t state, bool showConfidential) {
    if (state == Off) return 0;
    const auto found = table().find(key);
    if (found == table().end()) return 0;
    const Codes& codes = found->second;
    // "PatientID" gives 2 here when confidential items may be shown and 0 when not; "Modality"
    // gives 3 either way.
    if (state == Full) return codes.confidential && !showConfidential ? 0 : codes.full;
    switch (codes.limited) {
        case Limited::Never: return 0;
        case Limited::Place2: return 2;
        case Limited::AccessionFeature: {
            auto configuration = AppConfiguration::sharedAppConfiguration();
            return configuration && configuration->hasFeature(AppFeatureAccessionNumInMetadata) ? 2 : 0;
        }
        case Limited::TabletWhenShown: return TovDeviceUtilities::isIPad() && showConfidential ? 2 : 0;
        case Limited::Tablet: return TovDeviceUtilities::isIPad() ? 2 : 0;
    }
    return 0;
}

bool TOVMetadataDisplayUtil::updateMetadataRequestForState(std::uint64_t state,
                                                           const std::shared_ptr<ZTXmlElement>& metadataTree,
                                                           bool showConfidential) {
    if (!metadataTree) return false;
    // Added before the check for children and not counted as a change, so an empty tree still
    // gains the attribute while the result is false.
    if (!metadataTree->attributeForName(kOrderedChildName)) {
        metadataTree->addAttribute(ZTXmlElement::attributeWithName(kOrderedChildName, "Metadatum"));
    }
    if (metadataTree->children().empty()) return false;
    bool changed = false;
    for (const auto& item : metadataTree->elementsForName("Metadatum")) {
        // An item without a "Key" matches no row and therefore gets location 0.
        const std::string key = item->getChildText("Key").value_or(std::string());
        const std::string code = std::to_string(locationForKey(key, state, showConfidential));
        const std::optional<std::string> old = item->getChildText("Location");
        // The comparison is on text, and a missing "Location" never counts as equal, so it is
        // written even when the code is 0.
        if (old && *old == code) continue;
        if (state != Off) {
            Logger::logTrace("Metadata " + key + " location: " + old.value_or("(null)") + " --> " + code);
        }
        item->setText("Location", code);
        changed = true;
    }
    return changed;
}

}  // namespace orvix
