/*
 * Keeps what one cell shows, with two substitutions on the way in: a null cell guid becomes the
 * empty one, and the unloading placeholder's address becomes an empty stack name.
 */
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"

#include "Orvix/Models/NonDicomInstance.h"

namespace orvix {

using namespace zentile;

OrvixTrackedStudyInfo::OrvixTrackedStudyInfo() : _cellGuid(ZTGuid::emptyGuid()) {}

OrvixTrackedStudyInfo::Ref OrvixTrackedStudyInfo::create() { return Ref(new OrvixTrackedStudyInfo()); }

const std::string& OrvixTrackedStudyInfo::unloadingPlaceholderURL() {
    // Worked out on the first call and then kept, so the dummy instance is asked for its address
    // once.
    static const std::string url = NonDicomInstance::dummyNonDicomInstanceForUnloading()->loadURL().value_or("");
    return url;
}

void OrvixTrackedStudyInfo::setImageStackName(std::optional<std::string> name) {
    // An empty text stays distinct from an unset name, which passes through as unset.
    if (name && *name == unloadingPlaceholderURL()) name.emplace();
    _imageStackName = std::move(name);
}

void OrvixTrackedStudyInfo::setCellGuid(ZTGuid::Ref cellGuid) {
    // description() dereferences the guid unchecked, so null must not get in.
    _cellGuid = cellGuid ? std::move(cellGuid) : ZTGuid::emptyGuid();
}

std::string OrvixTrackedStudyInfo::description() const {
    return "<OrvixTrackedStudyInfo study: " + _studyIdentifierKey.value_or("(null)") +
           " stack: " + _imageStackName.value_or("(null)") + " view type: " + _viewType.value_or("(null)") +
           " cell: " + _cellGuid->stringValue() + ">";
}

}  // namespace orvix
