#pragma once
// The configurable search fields. A field's raw value is at once its name in the server's list of visible fields,
// its key in the fields' values and its query key; a text makes a field only when it is one of the three raw
// values exactly.
#include <optional>
#include <string>
#include <string_view>

namespace orvix {

enum class SearchFieldType { StudyDescription, ReferringPhysician, PatientBirthDate };

std::optional<SearchFieldType> searchFieldTypeFromRawValue(std::string_view rawValue);
const char* rawValueOfSearchFieldType(SearchFieldType type);
// The row height: 65 points for a text field, 75 for the birth date.
double heightOfSearchFieldType(SearchFieldType type);

}  // namespace orvix
