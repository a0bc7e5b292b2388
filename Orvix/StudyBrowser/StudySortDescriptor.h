#pragma once
// One criterion of the study list's order: a study field named by its key-value name ("patientName",
// "studyDate", ...), a direction and, for texts, whether letter case is ignored. A list of criteria orders by the
// first, ties by the second, and so on; items that tie on every criterion keep their order.
//
// Studies, exams and folders answer the same names (a folder answers "studyInstanceUID" with its folder UUID), so
// a mixed list sorts as one. An absent field counts as smaller than any text: first in an ascending order, last
// in a descending one. A name no item answers leaves the order as it is.
// Ignoring case compares the texts after Unicode case folding. A value type; safe on any thread.
#include <optional>
#include <string>
#include <vector>

namespace orvix {

class StudyViewModelConverter;

class StudySortDescriptor {
public:
    StudySortDescriptor(std::string key, bool ascending, bool caseInsensitive = false)
        : _key(std::move(key)), _ascending(ascending), _caseInsensitive(caseInsensitive) {}

    const std::string& key() const { return _key; }
    bool ascending() const { return _ascending; }
    bool caseInsensitive() const { return _caseInsensitive; }

    // The item's value for the key: absent for an absent field or a name the item does not answer.
    static std::optional<std::string> valueForKey(const StudyViewModelConverter& item, const std::string& key);

    // Below 0 when a comes first, above 0 when b does, 0 for a tie.
    int compare(const StudyViewModelConverter& a, const StudyViewModelConverter& b) const;
    // Whether a comes before b under the criteria.
    static bool orderedBefore(const std::vector<StudySortDescriptor>& criteria, const StudyViewModelConverter& a,
                              const StudyViewModelConverter& b);

    bool operator==(const StudySortDescriptor&) const = default;

private:
    std::string _key;
    bool _ascending = true;
    bool _caseInsensitive = false;
};

}  // namespace orvix
