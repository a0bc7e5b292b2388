#pragma once
// The identity keys of a study's content (IdentityKey): a series, instance or image stack by repository, study
// UID and series UID; a structured report by repository, study UID, the absolute text of its report URL and
// series UID (so a report never shares the key of its series); a non-DICOM document by repository, folder UUID
// and load URL. Stateless; computed on the main thread.
#include <string>

#include "platform/base/Object.h"

namespace orvix {

class NonDicomInstance;
class Series;

class StudyContentObjectHasher : public base::Object {
public:
    static std::string hashedKeyUidForSeriesObject(const Series& series);
    static std::string hashedKeyUidForNonDicomInstance(const NonDicomInstance& document);

private:
    StudyContentObjectHasher() = default;
};

}  // namespace orvix
