/*
 * Holds the criteria of one search, judges whether they may be sent and turns them into the query
 * dictionary. Starting values come from the search-criteria defaults, and reset goes back to them
 * for the modality and date span. The checks change nothing and only report, so the caller has to
 * run them before it sends the query; parameterDictionary does not run them itself.
 */
#include "Orvix/Search/SearchParameters.h"

#include <algorithm>

#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Search/OrvixSearchPanelUtilities.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

// Eight digits, so 5 March 2024 is 20240305; used for the study dates and to check the birth date.
constexpr const char* kQueryDateFormat = "yyyyMMdd";

}  // namespace

SearchParameters::Ref SearchParameters::create() { return create(SearchCriteriaDefaults::create()); }

SearchParameters::Ref SearchParameters::create(SearchCriteriaDefaults::Ref defaults) {
    Ref parameters(new SearchParameters);
    // Guarantees that the stored defaults are never null, which reset relies on when it reads them
    // without a check.
    if (!defaults) defaults = SearchCriteriaDefaults::create();
    parameters->_modality = defaults->modalitiesInStudy();
    parameters->_dateSpanSelectedIndex = defaults->mobileDefaultDateSpanSelectedIndex();
    // The two unbounded-search rules are copied now and not read again, not even by reset, so a
    // later change in the defaults reaches only parameters created after it.
    parameters->_allowUnboundedSearch = defaults->allowUnboundedSearch();
    parameters->_warnForUnboundedSearch = defaults->warnOnUnboundedSearch();
    parameters->_startDate = parameters->_endDate = base::wallNow();
    // Moved last, because the lines above still read from it.
    parameters->_searchCriteriaDefaults = std::move(defaults);
    return parameters;
}

std::string SearchParameters::queryFormat() const { return _implicitSuffixWildcard ? "%@*" : "%@"; }

// Has to agree with queryFormat: with the suffix wildcard on, "CHEST" becomes "CHEST*".
std::string SearchParameters::applyQueryFormat(const std::string& text) const {
    return _implicitSuffixWildcard ? text + "*" : text;
}

// No modality at all counts as any, and so does the word for any in whatever letter case.
bool SearchParameters::modalityIsAny() const {
    return !_modality || base::compareFoldingCase(*_modality, ModalityUtilities::anyModalityString()) == 0;
}

base::Dictionary SearchParameters::parameterDictionary() const {
    base::Dictionary query;
    auto addText = [&query](const char* key, const std::string& text) {
        if (!text.empty()) query.set(key, text);
    };
    addText("PatientName", _patientName);
    addText("PatientID", _patientID);
    addText("AccessionNumber", _accessionNumber);
    // The emptiness test comes before the wildcard is added; otherwise an empty field would be
    // sent as "*". Only this field and the referring physician get the wildcard here.
    if (!_studyDescription.empty()) query.set("StudyDescription", applyQueryFormat(_studyDescription));
    if (!_referringPhysiciansName.empty())
        query.set("ReferringPhysiciansName", applyQueryFormat(_referringPhysiciansName));
    if (!modalityIsAny()) query.set("ModalitiesInStudy", *_modality);
    if (_dateSpanSelectedIndex != 0 || _userDefinedDateRange) {
        auto formatter = base::DateFormatter::create(kQueryDateFormat);
        std::optional<base::Date> start, end;
        // An explicit range wins over the selected span. From 1 to 5 March 2024 it gives
        // "20240301-20240305".
        if (_userDefinedDateRange) {
            start = _startDate;
            end = _endDate;
        } else {
            start = OrvixSearchPanelUtilities::startDateForDateSpanSelectedIndex(_dateSpanSelectedIndex);
            end = base::wallNow();
        }
        // A span without a start date adds no StudyDate. Whenever start is set, end is set too, so
        // reading it here is valid.
        if (start) query.set("StudyDate", formatter->stringFromDate(*start) + "-" + formatter->stringFromDate(*end));
    }
    addText("PatientBirthDate", _patientBirthDate);
    // Receives the dictionary after the criteria are in it, and can change it before it is
    // returned.
    RepositoryList::singleton()->updateParametersWithRepositoryList(query);
    return query;
}

// Leaves the wildcard setting and the two unbounded-search rules as they are.
void SearchParameters::reset() {
    _patientName.clear();
    _patientID.clear();
    _accessionNumber.clear();
    _studyDescription.clear();
    _referringPhysiciansName.clear();
    _patientBirthDate.clear();
    _modality = _searchCriteriaDefaults->modalitiesInStudy();
    _dateSpanSelectedIndex = _searchCriteriaDefaults->mobileDefaultDateSpanSelectedIndex();
    _startDate = _endDate = base::wallNow();
    _userDefinedDateRange = false;
}

// Index 0 means no date limit. A default modality or span that does limit the search makes even
// freshly reset parameters bounded.
bool SearchParameters::isUnbounded() const {
    return _patientName.empty() && _patientID.empty() && _accessionNumber.empty() && _studyDescription.empty() &&
           _referringPhysiciansName.empty() && _patientBirthDate.empty() && modalityIsAny() &&
           _dateSpanSelectedIndex == 0 && !_userDefinedDateRange;
}

bool SearchParameters::warnForUnboundedNotAllowed() const { return !_allowUnboundedSearch && isUnbounded(); }

// Also true for an unbounded search that is forbidden, so warnForUnboundedNotAllowed has to be
// asked first to tell the two apart.
bool SearchParameters::warnForPermittedUnboundedSearch() const {
    if (_allowUnboundedSearch && !_warnForUnboundedSearch) return false;
    return isUnbounded();
}

// An empty birth date is valid because the field is optional; "2024035" has seven digits and is
// reported.
bool SearchParameters::warnForInvalidBirthDate() const {
    if (_patientBirthDate.empty()) return false;
    // The formatter reads a day of one digit too; the server takes eight digits only.
    if (_patientBirthDate.size() != 8 ||
        !std::all_of(_patientBirthDate.begin(), _patientBirthDate.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return !base::DateFormatter::create(kQueryDateFormat)->dateFromString(_patientBirthDate).has_value();
}

// Lists the names of the criteria that are set and never their values, which keeps patient data
// out of the text: "<SearchParameters criteria: patientID,dateSpan>".
std::string SearchParameters::description() const {
    std::string set;
    auto mark = [&set](const char* name, bool on) {
        if (on) set += std::string(set.empty() ? "" : ",") + name;
    };
    mark("patientName", !_patientName.empty());
    mark("patientID", !_patientID.empty());
    mark("accessionNumber", !_accessionNumber.empty());
    mark("studyDescription", !_studyDescription.empty());
    mark("referringPhysiciansName", !_referringPhysiciansName.empty());
    mark("modality", !modalityIsAny());
    mark("patientBirthDate", !_patientBirthDate.empty());
    mark("dateRange", _userDefinedDateRange);
    mark("dateSpan", _dateSpanSelectedIndex != 0);
    return "<SearchParameters criteria: " + (set.empty() ? std::string("none") : set) + ">";
}

}  // namespace orvix
