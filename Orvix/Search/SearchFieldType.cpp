/*
 * Maps field types to their raw texts and back, and gives each its row height.
 */
#include "Orvix/Search/SearchFieldType.h"

namespace orvix {

// Compares with the texts of the function below, so "ReferringPhysician" finds nothing while
// "ReferringPhysiciansName" does. A new type must be added to this list as well.
std::optional<SearchFieldType> searchFieldTypeFromRawValue(std::string_view rawValue) {
    for (SearchFieldType type : {SearchFieldType::StudyDescription, SearchFieldType::ReferringPhysician,
                                 SearchFieldType::PatientBirthDate})
        if (rawValue == rawValueOfSearchFieldType(type)) return type;
    return std::nullopt;
}

const char* rawValueOfSearchFieldType(SearchFieldType type) {
    switch (type) {
        case SearchFieldType::StudyDescription: return "StudyDescription";
        case SearchFieldType::ReferringPhysician: return "ReferringPhysiciansName";
        case SearchFieldType::PatientBirthDate: return "PatientBirthDate";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

double heightOfSearchFieldType(SearchFieldType type) { return type == SearchFieldType::PatientBirthDate ? 75 : 65; }

}  // namespace orvix
