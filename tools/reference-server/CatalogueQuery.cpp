/*
 * Turns a search request's query parameters into a set of optional criteria and tests catalogue
 * studies and folders against them. Parsing happens once, in fromParams, which either yields
 * complete criteria or rejects the request over a malformed date. Both matches overloads then look
 * up the record's patient and hand plain strings to matchesCommon, where the first criterion that
 * fails decides. A criterion that was not given is an empty optional or an empty set, and it lets
 * everything through.
 */
#include "CatalogueQuery.h"

#include <cctype>
#include <sstream>

namespace refserver {

namespace {

// A key with an empty value counts as not given, so a blank form field does not narrow the search.
std::optional<std::string> param(const httplib::Params& params, const char* key) {
    auto found = params.find(key);
    if (found == params.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// Each character of separators splits on its own. Empty parts are dropped and duplicates collapse,
// so "CT,,CT" gives just "CT" and "," gives an empty set, which later reads as no criterion.
std::set<std::string> split(const std::string& text, const std::string& separators) {
    std::set<std::string> parts;
    std::string part;
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            if (!part.empty()) parts.insert(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.insert(part);
    return parts;
}

// Checks the shape only: eight digits, so "20241399" passes. The fixed width is what lets inRange
// compare dates as strings.
bool isDate(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "Doe, Jane" asks for "Doe^Jane".
std::string personNamePattern(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') {
            out += text[i];
            continue;
        }
        out += '^';
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

bool criterion(const std::optional<std::string>& pattern, const std::string& value, bool ignoreCase) {
    return !pattern || SearchCriteria::patternMatches(*pattern, value, ignoreCase);
}

} // namespace

bool SearchCriteria::patternMatches(const std::string& pattern, const std::string& text, bool ignoreCase) {
    auto same = [ignoreCase](char a, char b) {
        if (!ignoreCase) return a == b;
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // Iterative glob match with one backtracking point, linear in practice.
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    // After a mismatch the last "*" takes one more character and matching resumes behind it. With
    // "a*c" on "abcc", the star first covers "b", the pattern then ends with a "c" left over, so
    // the star grows to "bc" and the last "c" matches. A "*" in the pattern is kept out of the
    // literal comparison, or it would be used up by a "*" in the text.
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only trailing stars may be left once the text is used up; an empty text therefore matches
    // "*" but not "?".
    return p == pattern.size();
}

std::optional<SearchCriteria::DateRange> SearchCriteria::parseRange(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        if (!isDate(text)) return std::nullopt;
        return DateRange{text, text};
    }
    std::string from = text.substr(0, dash), to = text.substr(dash + 1);
    // A lone "-" is refused, as is a second dash, which ends up in one of the halves and fails
    // isDate. A reversed range is accepted and matches nothing.
    if ((from.empty() && to.empty()) || (!from.empty() && !isDate(from)) || (!to.empty() && !isDate(to)))
        return std::nullopt;
    return DateRange{from, to};
}

bool SearchCriteria::inRange(const std::optional<DateRange>& range, const std::string& date) {
    if (!range) return true;
    // A record without a date fails any given range, even a half-open one.
    if (date.empty()) return false;
    return (range->first.empty() || date >= range->first) && (range->second.empty() || date <= range->second);
}

std::optional<SearchCriteria> SearchCriteria::fromParams(const httplib::Params& params, std::string& error) {
    SearchCriteria c;
    if (auto name = param(params, "PatientName")) c._patientName = personNamePattern(*name);
    c._patientID = param(params, "PatientID");
    c._issuer = param(params, "IssuerOfPatientID");
    c._sex = param(params, "PatientSex");
    c._accession = param(params, "AccessionNumber");
    c._description = param(params, "StudyDescription");
    if (auto referring = param(params, "ReferringPhysiciansName")) c._referring = personNamePattern(*referring);
    if (auto modalities = param(params, "ModalitiesInStudy")) c._modalities = split(*modalities, "\\,");
    if (auto repositories = param(params, "DicomRepository")) c._repositories = split(*repositories, ",");
    for (const auto& [key, target] : {std::pair{"StudyDate", &c._studyDate}, std::pair{"PatientBirthDate", &c._birthDate}}) {
        auto text = param(params, key);
        if (!text) continue;
        *target = parseRange(*text);
        if (!*target) {
            error = std::string(key) + " is not a date or a range of dates (yyyyMMdd-yyyyMMdd)";
            return std::nullopt;
        }
    }
    return c;
}

// Issuer and sex do not count here, although matchesPatient tests them.
bool SearchCriteria::namesAPatient() const { return _patientName || _patientID || _birthDate; }

bool SearchCriteria::matchesPatient(const CataloguePatient& patient) const {
    return criterion(_patientName, patient.name, true) && criterion(_patientID, patient.id, false) &&
           criterion(_issuer, patient.issuer, false) && criterion(_sex, patient.sex, true) &&
           inRange(_birthDate, patient.birthDate);
}

bool SearchCriteria::matchesCommon(const CataloguePatient& patient, const std::string& repository,
                                   const std::string& date, const std::string& accession,
                                   const std::string& description, const std::string& referring,
                                   const std::string& modalities) const {
    if (!matchesPatient(patient)) return false;
    if (!_repositories.empty() && !_repositories.count(repository)) return false;
    if (!inRange(_studyDate, date)) return false;
    if (!criterion(_accession, accession, false) || !criterion(_description, description, true) ||
        !criterion(_referring, referring, true))
        return false;
    // One shared code is enough: "CT" asked for matches a study holding "CT\MR". Codes compare
    // case-sensitively.
    if (_modalities.empty()) return true;
    for (const auto& modality : split(modalities, "\\"))
        if (_modalities.count(modality)) return true;
    return false;
}

bool SearchCriteria::matches(const Catalogue& catalogue, const CatalogueStudy& study) const {
    return matchesCommon(catalogue.patients.at(study.patient), study.repository, study.date, study.accessionNumber,
                         study.description, study.referringPhysician, study.modalities());
}

// Folders pass empty strings for accession number, referring physician and modalities. Any
// modality criterion therefore excludes them, and so does a pattern for the other two unless it
// consists of stars alone.
bool SearchCriteria::matches(const Catalogue& catalogue, const CatalogueFolder& folder) const {
    return matchesCommon(catalogue.patients.at(folder.patient), folder.repository, folder.date, "", folder.description,
                         "", "");
}

} // namespace refserver
