#pragma once
#include "Catalogue.h"

#include <httplib.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace refserver {

// The criteria of a study search, read from a request's query the way the client writes them (README.md):
// "PatientName", "PatientID", "IssuerOfPatientID", "PatientSex", "AccessionNumber", "StudyDescription" and
// "ReferringPhysiciansName" as DICOM patterns ("*" any run of characters, "?" one; names and descriptions without
// regard to ASCII case, a "," with the blanks after it in a name standing for "^"); "ModalitiesInStudy" (codes
// separated by "\" or ","; a study matches with any of them); "StudyDate" and "PatientBirthDate" as "yyyyMMdd",
// "yyyyMMdd-yyyyMMdd", "-yyyyMMdd" or "yyyyMMdd-"; "DicomRepository" (names separated by ","). Every given
// criterion must hold; other keys are ignored. Pure: safe on any thread.
class SearchCriteria {
public:
    // nullopt (and the reason) for a malformed date.
    static std::optional<SearchCriteria> fromParams(const httplib::Params& params, std::string& error);

    bool matches(const Catalogue& catalogue, const CatalogueStudy& study) const;
    bool matches(const Catalogue& catalogue, const CatalogueFolder& folder) const;
    // Whether any patient criterion is given (a related search without one finds nothing).
    bool namesAPatient() const;

    // A DICOM pattern match ("*", "?"); without regard to ASCII case when asked.
    static bool patternMatches(const std::string& pattern, const std::string& text, bool ignoreCase);

private:
    using DateRange = std::pair<std::string, std::string>;  // inclusive; an empty end is open
    static std::optional<DateRange> parseRange(const std::string& text);
    static bool inRange(const std::optional<DateRange>& range, const std::string& date);
    bool matchesPatient(const CataloguePatient& patient) const;
    bool matchesCommon(const CataloguePatient& patient, const std::string& repository, const std::string& date,
                       const std::string& accession, const std::string& description, const std::string& referring,
                       const std::string& modalities) const;

    std::optional<std::string> _patientName, _patientID, _issuer, _sex, _accession, _description, _referring;
    std::set<std::string> _modalities;
    std::set<std::string> _repositories;
    std::optional<DateRange> _studyDate, _birthDate;
};

} // namespace refserver
