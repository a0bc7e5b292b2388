#pragma once
// One study search as the user entered it, and the query it sends. Made from the search-criteria defaults for one
// press of Search: the panel fills it, asks whether it is unbounded or its birth date invalid, and hands it on in
// WorkflowActionLoadSearchResults; the receiver asks for parameterDictionary once.
//
// The query (parameterDictionary): "PatientName", "PatientID" and "AccessionNumber" as stored; "StudyDescription"
// and "ReferringPhysiciansName" through queryFormat; "ModalitiesInStudy" unless the modality is absent or the
// any-modality text (case folded); "StudyDate" as "yyyyMMdd-yyyyMMdd" for a user-defined range or a date span
// (start from the span, end now), read in the device's calendar and time zone when the dictionary is built;
// "PatientBirthDate" as stored; "DicomRepository" from the shared repository list. Every text is sent only when
// not empty; nothing is trimmed, so a single blank is a criterion.
//
// Its texts name patients: description() never shows them, and no log line carries them. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

inline constexpr const char* SearchParametersActionKey = "SearchParameters";

class SearchParameters : public base::Object {
public:
    using Ref = std::shared_ptr<SearchParameters>;

    // init: with newly made defaults (modality "Any", span 0, unbounded searches allowed and warned about).
    static Ref create();
    // initWithSearchCriteriaDefaults:
    static Ref create(SearchCriteriaDefaults::Ref defaults);

    const SearchCriteriaDefaults::Ref& searchCriteriaDefaults() const { return _searchCriteriaDefaults; }
    void setSearchCriteriaDefaults(SearchCriteriaDefaults::Ref defaults) { _searchCriteriaDefaults = std::move(defaults); }
    bool implicitSuffixWildcard() const { return _implicitSuffixWildcard; }
    void setImplicitSuffixWildcard(bool on) { _implicitSuffixWildcard = on; }
    // An empty text and an absent one are the same criterion: none.
    const std::string& patientName() const { return _patientName; }
    void setPatientName(std::string text) { _patientName = std::move(text); }
    const std::string& patientID() const { return _patientID; }
    void setPatientID(std::string text) { _patientID = std::move(text); }
    const std::string& accessionNumber() const { return _accessionNumber; }
    void setAccessionNumber(std::string text) { _accessionNumber = std::move(text); }
    const std::string& studyDescription() const { return _studyDescription; }
    void setStudyDescription(std::string text) { _studyDescription = std::move(text); }
    const std::string& referringPhysiciansName() const { return _referringPhysiciansName; }
    void setReferringPhysiciansName(std::string text) { _referringPhysiciansName = std::move(text); }
    // Absent counts as any modality; an empty text does not.
    const std::optional<std::string>& modality() const { return _modality; }
    void setModality(std::optional<std::string> modality) { _modality = std::move(modality); }
    // Eight digits "yyyyMMdd" once the panel removed its dashes.
    const std::string& patientBirthDate() const { return _patientBirthDate; }
    void setPatientBirthDate(std::string text) { _patientBirthDate = std::move(text); }
    std::uint64_t dateSpanSelectedIndex() const { return _dateSpanSelectedIndex; }
    void setDateSpanSelectedIndex(std::uint64_t index) { _dateSpanSelectedIndex = index; }
    bool userDefinedDateRange() const { return _userDefinedDateRange; }
    void setUserDefinedDateRange(bool on) { _userDefinedDateRange = on; }
    base::Date startDate() const { return _startDate; }
    void setStartDate(base::Date date) { _startDate = date; }
    base::Date endDate() const { return _endDate; }
    void setEndDate(base::Date date) { _endDate = date; }
    bool allowUnboundedSearch() const { return _allowUnboundedSearch; }
    void setAllowUnboundedSearch(bool allow) { _allowUnboundedSearch = allow; }
    bool warnForUnboundedSearch() const { return _warnForUnboundedSearch; }
    void setWarnForUnboundedSearch(bool warn) { _warnForUnboundedSearch = warn; }

    // "%@*" with the implicit suffix wildcard, else "%@".
    std::string queryFormat() const;
    base::Dictionary parameterDictionary() const;
    // The six texts empty, the defaults' modality and span, both dates now, no range; the unbounded flags and the
    // wildcard stay.
    void reset();

    bool isUnbounded() const;
    bool warnForUnboundedNotAllowed() const;
    bool warnForPermittedUnboundedSearch() const;
    // A birth date that is not empty and is no real date in the form "yyyyMMdd".
    bool warnForInvalidBirthDate() const;

    // Names the shape of the search only (which criteria are set), never their texts.
    std::string description() const override;

private:
    SearchParameters() = default;
    bool modalityIsAny() const;
    std::string applyQueryFormat(const std::string& text) const;

    SearchCriteriaDefaults::Ref _searchCriteriaDefaults;
    bool _implicitSuffixWildcard = false;
    std::string _patientName;
    std::string _patientID;
    std::string _accessionNumber;
    std::string _studyDescription;
    std::string _referringPhysiciansName;
    std::optional<std::string> _modality;
    std::string _patientBirthDate;
    std::uint64_t _dateSpanSelectedIndex = 0;
    bool _userDefinedDateRange = false;
    base::Date _startDate;
    base::Date _endDate;
    bool _allowUnboundedSearch = true;
    bool _warnForUnboundedSearch = true;
};

}  // namespace orvix
