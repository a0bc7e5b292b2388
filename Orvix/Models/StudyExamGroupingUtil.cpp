/*
 * Derives the keys that tell studies and folders apart and folds a study list into exams by those
 * keys. Objects and parameter dictionaries both end in studyRuleKey, so equal values give equal
 * keys whichever way they came. Folders take the dictionary road through folderKeyParams, and
 * examsFromStudyList relies on the key each study reports.
 */
#include "Orvix/Models/StudyExamGroupingUtil.h"

#include <unordered_map>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/IdentityKey.h"

namespace orvix {

namespace {

using Text = std::optional<std::string>;

bool presentAndNotEmpty(const Text& text) { return text && !text->empty(); }

std::string studyRuleKey(const Text& repository, const Text& patientID, const Text& accessionNumber,
                         const Text& studyUID) {
    std::string input;
    // Only an absent repository counts here; an empty one goes on to the branches below. With
    // neither repository nor study UID the key is made from an empty input.
    if (!repository) {
        if (studyUID) input = *studyUID;
    } else if (presentAndNotEmpty(patientID) && presentAndNotEmpty(accessionNumber) &&
               AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureGroupByExam)) {
        input = *repository + *patientID + *accessionNumber;
    } else {
        input = *repository;
        appendIdentityKeyInput(input, studyUID);
    }
    return identityKeyForInput(input);
}

Text textFor(const base::Dictionary& params, const std::string& key) {
    const base::Value* value = params.find(key);
    return value ? value->text() : std::nullopt;
}

}  // namespace

std::string StudyExamGroupingUtil::hashedKeyUidForStudy(const Study& study) {
    return studyRuleKey(study.repositoryName(), study.patientID(), study.accessionNumber(), study.studyInstanceUID());
}

std::string StudyExamGroupingUtil::hashedKeyUidForFolder(const Folder& folder) {
    return hashedKeyUidForParams(folderKeyParams(folder.repositoryName(), folder.folderUUID()));
}

std::string StudyExamGroupingUtil::hashedKeyUidForParams(const base::Dictionary& params) {
    return studyRuleKey(textFor(params, "DicomRepository"), textFor(params, "PatientID"),
                        textFor(params, "AccessionNumber"), textFor(params, "StudyInstanceUID"));
}

base::Dictionary StudyExamGroupingUtil::folderKeyParams(const std::optional<std::string>& repositoryName,
                                                        const std::optional<std::string>& folderUUID) {
    base::Dictionary params;
    // The folder UUID takes the study UID's place. With no patient ID or accession number in the
    // dictionary, studyRuleKey cannot reach its exam branch, whatever the feature says.
    if (folderUUID) params.set("StudyInstanceUID", *folderUUID);
    if (repositoryName) params.set("DicomRepository", *repositoryName);
    return params;
}

std::vector<std::shared_ptr<Exam>> StudyExamGroupingUtil::examsFromStudyList(
    const std::vector<std::shared_ptr<Study>>& studies) {
    std::vector<std::shared_ptr<Exam>> exams;
    std::unordered_map<std::string, std::shared_ptr<Exam>> byKey;
    for (const auto& study : studies) {
        if (!study) continue;
        const std::string& key = study->hashedStudyKey();
        // A new key yields a null entry, filled through this reference. The exam is then shared by
        // the map, which finds it again, and the vector, which keeps the order: keys K1, K2, K1
        // give two exams, the first holding the first and third study.
        auto& exam = byKey[key];
        if (!exam) {
            exam = Exam::create();
            exam->setHashedStudyKey(key);
            exams.push_back(exam);
        }
        exam->addStudy(study);
    }
    return exams;
}

}  // namespace orvix
