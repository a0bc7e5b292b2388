/*
 * Reads a named field from a study or folder as optional text and turns a list of criteria into a
 * before-or-not answer for sorting. orderedBefore asks the criteria in turn, and compare fetches
 * both values through valueForKey, which finds the item's real type and hands the shared names to
 * fieldOf.
 */
#include "Orvix/StudyBrowser/StudySortDescriptor.h"

#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

using Value = std::optional<std::string>;

// One table of names serves both Study and Folder, so a name added here needs a getter on both
// classes.
template <class T>
Value fieldOf(const T& item, const std::string& key) {
    if (key == "patientName") return item.patientName();
    if (key == "patientID") return item.patientID();
    if (key == "issuerOfPatientID") return item.issuerOfPatientID();
    if (key == "patientBirthDate") return item.patientBirthDate();
    if (key == "patientSex") return item.patientSex();
    if (key == "repositoryName") return item.repositoryName();
    if (key == "accessionNumber") return item.accessionNumber();
    if (key == "studyDate") return item.studyDate();
    if (key == "studyTime") return item.studyTime();
    if (key == "referringPhysiciansName") return item.referringPhysiciansName();
    if (key == "studyDescription") return item.studyDescription();
    if (key == "modalitiesInStudy") return item.modalitiesInStudy();
    if (key == "seriesURL") return item.seriesURL();
    if (key == "hashedStudyKey") return item.hashedStudyKey();
    return std::nullopt;
}

// Ignoring case compares the full Unicode case folding of both texts, so "MÜLLER" and "müller" tie.
int compareTexts(const std::string& a, const std::string& b, bool caseInsensitive) {
    // Plain comparison goes by character value, so "Z" comes before "a".
    if (!caseInsensitive) return a.compare(b);
    return base::compareFoldingCase(a, b);
}

}  // namespace

std::optional<std::string> StudySortDescriptor::valueForKey(const StudyViewModelConverter& item, const std::string& key) {
    if (const auto* study = dynamic_cast<const Study*>(&item)) {
        if (key == "studyInstanceUID") return study->studyInstanceUID();
        return fieldOf(*study, key);
    }
    if (const auto* folder = dynamic_cast<const Folder*>(&item)) {
        if (key == "studyInstanceUID" || key == "folderUUID") return folder->folderUUID();
        return fieldOf(*folder, key);
    }
    return std::nullopt;
}

int StudySortDescriptor::compare(const StudyViewModelConverter& a, const StudyViewModelConverter& b) const {
    const Value x = valueForKey(a, _key);
    const Value y = valueForKey(b, _key);
    int order = 0;
    if (!x || !y) {
        // An absent value against "A" gives -1; a descending criterion negates it to 1, so the
        // absent one moves behind.
        order = x ? 1 : (y ? -1 : 0);
    } else {
        order = compareTexts(*x, *y, _caseInsensitive);
    }
    return _ascending ? order : -order;
}

bool StudySortDescriptor::orderedBefore(const std::vector<StudySortDescriptor>& criteria,
                                        const StudyViewModelConverter& a, const StudyViewModelConverter& b) {
    for (const auto& criterion : criteria) {
        const int order = criterion.compare(a, b);
        if (order != 0) return order < 0;
    }
    // A full tie must answer false: std::stable_sort needs a strict order, in which no item comes
    // before its equal.
    return false;
}

}  // namespace orvix
