#pragma once
// The identity keys of studies, exams and folders (IdentityKey), and the folding of studies into exams.
//
// A study reached by several roads (a search result, the parameters of a load notification, a related search)
// gets the same key on each, because one rule builds it from an object and from a parameter dictionary alike:
// without a repository the study UID alone; with the configured feature AppFeatureGroupByExam on and a patient ID
// and accession number that are both present and not empty, repository, patient ID and accession number (so every
// study of one exam shares its key); else repository and study UID. The feature is read when a key is computed.
//
// A folder is keyed by repository and folder UUID alone, whatever the feature: the loads of its documents name it
// by folderKeyParams and by nothing else, and a folder keyed otherwise would never count as loaded.
//
// Stateless; keys are computed on the main thread, where the model lives.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class Exam;
class Folder;
class Study;

class StudyExamGroupingUtil : public base::Object {
public:
    static std::string hashedKeyUidForStudy(const Study& study);
    static std::string hashedKeyUidForFolder(const Folder& folder);
    // The rule over the text values under "DicomRepository", "PatientID", "AccessionNumber" and
    // "StudyInstanceUID" (a missing key or a value that is not a text counts as absent). Computed afresh on every
    // call.
    static std::string hashedKeyUidForParams(const base::Dictionary& params);
    // {"StudyInstanceUID": the folder UUID, "DicomRepository": the repository}, absent values left out: how a
    // non-DICOM load names its folder, and the input of the folder key.
    static base::Dictionary folderKeyParams(const std::optional<std::string>& repositoryName,
                                            const std::optional<std::string>& folderUUID);

    // Gives each study without a key its key, then one Exam per distinct key (with that key as its own), each
    // study added to its key's exam in list order. The exams come in the order their keys first occur.
    static std::vector<std::shared_ptr<Exam>> examsFromStudyList(const std::vector<std::shared_ptr<Study>>& studies);

private:
    StudyExamGroupingUtil() = default;
};

}  // namespace orvix
