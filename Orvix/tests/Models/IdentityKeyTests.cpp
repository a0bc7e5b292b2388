/*
 * Checks which fields make up the identity keys of studies, folders, series, reports and exams.
 * Most expected keys come from identityKeyForInput on a hand-joined text, so an expectation spells
 * out which fields take part and in what order. For studies that choice depends on the shared app
 * configuration, which groupByExam replaces, so a test sets the feature before it makes the
 * studies it compares. The same keys must come out of parameter dictionaries, because
 * notifications name a study or folder that way.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/IdentityKey.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"
#include "Orvix/Models/Volume.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;
using Text = std::optional<std::string>;

class IdentityKeyTest : public ::testing::Test {
protected:
    // Installs a whole new shared configuration instead of changing the current one, so calling it
    // with false undoes an earlier true within the same test.
    void groupByExam(bool on) {
        auto configuration = AppConfiguration::create();
        if (on) configuration->setFeatures({AppFeatureGroupByExam});
        AppConfiguration::setSharedAppConfiguration(configuration);
    }

    // An absent field and an empty one are different inputs: next to a repository, an absent study
    // UID enters the key text as "(null)", while an empty one adds nothing.
    static std::shared_ptr<Study> study(Text repository, Text patientID, Text accession, Text uid) {
        auto s = Study::create();
        s->setRepositoryName(std::move(repository));
        s->setPatientID(std::move(patientID));
        s->setAccessionNumber(std::move(accession));
        s->setStudyInstanceUID(std::move(uid));
        return s;
    }

    ScopedAppBundle bundle;
};

TEST_F(IdentityKeyTest, AKeyIsTheGroupedSHA512OfItsInput) {
    const std::string abc =
        "<ddaf35a1 93617aba cc417349 ae204131 12e6fa4e 89a97ea2 0a9eeee6 4b55d39a 2192992a 274fc1a8 36ba3c23 "
        "a3feebbd 454d4423 643ce80e 2a9ac94f a54ca49f>";
    EXPECT_EQ(identityKeyForInput("abc"), abc);
    // 64 hash bytes give 128 hex digits in 16 groups of 8; with 15 spaces between the groups and
    // two angle brackets that is 128 + 15 + 2 = 145.
    EXPECT_EQ(abc.size(), 145u);
    // Patient ID and accession number are set here and still stay out of the key, because there is
    // no repository.
    EXPECT_EQ(StudyExamGroupingUtil::hashedKeyUidForStudy(*study(std::nullopt, "P", "A", "abc")), abc);
    EXPECT_EQ(study(std::nullopt, std::nullopt, std::nullopt, "abc")->hashedStudyKey(), abc);

    // Repository and study UID are joined without a separator. "(null)" stands for the missing UID
    // only when there is a repository; with neither, the input is the empty text.
    EXPECT_EQ(study("R", std::nullopt, std::nullopt, std::nullopt)->hashedStudyKey(), identityKeyForInput("R(null)"));
    EXPECT_EQ(study(std::nullopt, std::nullopt, std::nullopt, std::nullopt)->hashedStudyKey(), identityKeyForInput(""));
    EXPECT_EQ(study("R", std::nullopt, std::nullopt, "")->hashedStudyKey(), identityKeyForInput("R"));
    // Every UTF-8 byte takes part: "Zürich" is not "Zurich".
    EXPECT_EQ(study("Z\xC3\xBCrich", std::nullopt, std::nullopt, "1")->hashedStudyKey(),
              identityKeyForInput("Z\xC3\xBCrich" "1"));
}

TEST_F(IdentityKeyTest, TheExamFeatureKeysStudiesByPatientAndAccessionNumber) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "grouped by exam" : "not grouped");
        groupByExam(on);
        auto a = study("R", "P", "A1", "1.1");
        auto b = study("R", "P", "A1", "1.2");
        auto sameUID = study("R", "Q", "A2", "1.1");
        // a and b differ only in study UID, so they share a key only with the feature on. a and
        // sameUID share repository and UID but differ in patient and accession number, so they
        // share one only with it off.
        EXPECT_EQ(a->hashedStudyKey() == b->hashedStudyKey(), on);
        EXPECT_EQ(a->hashedStudyKey() == sameUID->hashedStudyKey(), !on);
        // An empty accession number or patient ID keys by repository and study UID.
        EXPECT_EQ(study("R", "P", "", "1.1")->hashedStudyKey(), identityKeyForInput("R1.1"));
        EXPECT_EQ(study("R", "", "A1", "1.1")->hashedStudyKey(), identityKeyForInput("R1.1"));
        // Without a repository the exam rule does not apply either, even with patient ID and
        // accession number both present.
        EXPECT_EQ(study(std::nullopt, "P", "A1", "1.1")->hashedStudyKey(), identityKeyForInput("1.1"));
    }
}

TEST_F(IdentityKeyTest, ParametersGiveTheKeyOfTheStudyTheyName) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "grouped by exam" : "not grouped");
        groupByExam(on);
        // The series UID is an extra entry that must not enter the study's key.
        const base::Dictionary load{{"StudyInstanceUID", "1.1"}, {"DicomRepository", "R"}, {"PatientID", "P"},
                                    {"AccessionNumber", "A1"}, {"SeriesInstanceUID", "1.1.1"}};
        EXPECT_EQ(StudyExamGroupingUtil::hashedKeyUidForParams(load), study("R", "P", "A1", "1.1")->hashedStudyKey());
        EXPECT_EQ(Utilities::identifierForStudyParams(load), StudyExamGroupingUtil::hashedKeyUidForParams(load));
        // Without a patient ID the study UID counts, also with the feature on.
        EXPECT_EQ(StudyExamGroupingUtil::hashedKeyUidForParams({{"StudyInstanceUID", "1.1"}, {"DicomRepository", "R"}}),
                  study("R", std::nullopt, "A1", "1.1")->hashedStudyKey());
        // Without a repository the study UID alone.
        EXPECT_EQ(StudyExamGroupingUtil::hashedKeyUidForParams({{"StudyInstanceUID", "1.1"}, {"PatientID", "P"}}),
                  study(std::nullopt, std::nullopt, std::nullopt, "1.1")->hashedStudyKey());
    }
    // A value that is no text counts as absent.
    EXPECT_EQ(StudyExamGroupingUtil::hashedKeyUidForParams({{"DicomRepository", "R"}, {"StudyInstanceUID", 7}}),
              identityKeyForInput("R(null)"));
}

TEST_F(IdentityKeyTest, AFolderHasTheKeyOfTheNotificationsThatReportItsDocumentsLoaded) {
    // With the feature on, a study with this patient ID and accession number would get the exam
    // key. A folder must not, since the notification parameters below carry neither field and
    // could then no longer match it.
    groupByExam(true);
    auto folder = Folder::create();
    folder->setRepositoryName("R");
    folder->setPatientID("P");
    folder->setAccessionNumber("A1");
    folder->setFolderUUID("f-1");

    // The started notification carries the command's own parameters; the completed one is keyed from the shown
    // document. Both name the folder by repository and UUID only.
    const base::Dictionary selectClientData{{"ViewType", "ClientView"}, {"Url", "https://s.example/doc/1"},
                                            {"MimeType", "image/png"}, {"StudyInstanceUID", "f-1"},
                                            {"DicomRepository", "R"}, {"CellGuid", "c"}};
    // The folder's UUID travels under StudyInstanceUID, so the ordinary study rule yields "R" +
    // "f-1".
    EXPECT_EQ(folder->hashedStudyKey(), Utilities::identifierForStudyParams(selectClientData));
    auto shown = NonDicomInstance::create();
    shown->setRepositoryName("R");
    shown->setFolderUUID("f-1");
    shown->setPatientID("P");
    shown->setAccessionNumber("A1");
    // Only repository and UUID are handed on, which keeps the document's own patient ID and
    // accession number out of the key.
    EXPECT_EQ(folder->hashedStudyKey(), Utilities::identifierForStudyParams(StudyExamGroupingUtil::folderKeyParams(
                                            shown->repositoryName(), shown->folderUUID())));
    EXPECT_EQ(folder->hashedStudyKey(), identityKeyForInput("Rf-1"));

    auto withoutRepository = Folder::create();
    withoutRepository->setFolderUUID("f-1");
    EXPECT_EQ(withoutRepository->hashedStudyKey(), identityKeyForInput("f-1"));
}

TEST_F(IdentityKeyTest, ContentItemsAreKeyedBySeriesAndReportsByTheirAddressToo) {
    // Takes the base type, so the same three fields can be set on a series, a volume and a report.
    auto fill = [](Series& s) {
        s.setRepositoryName("R");
        s.setStudyInstanceUID("1.1");
        s.setSeriesInstanceUID("1.1.1");
    };
    auto series = Series::create();
    auto volume = Volume::create();
    auto report = StructuredReport::create();
    fill(*series);
    fill(*volume);
    fill(*report);
    // The input is repository, study UID and series UID run together: "R" + "1.1" + "1.1.1".
    EXPECT_EQ(series->hashedSeriesKey(), identityKeyForInput("R1.11.1.1"));
    EXPECT_EQ(volume->getIdentifierKey(), series->hashedSeriesKey());
    // A report puts its address between the two UIDs, and "(null)" holds that place while no
    // address is set.
    EXPECT_EQ(report->hashedSeriesKey(), identityKeyForInput("R1.1(null)1.1.1"));
    auto located = StructuredReport::create();
    fill(*located);
    located->setReportURL(net::URL::parse("https://s.example/r?id=1"));
    EXPECT_EQ(located->hashedSeriesKey(), identityKeyForInput("R1.1https://s.example/r?id=11.1.1"));

    // A kept key stays when its inputs change.
    const std::string kept = series->hashedSeriesKey();
    series->setSeriesInstanceUID("other");
    EXPECT_EQ(series->hashedSeriesKey(), kept);
    // Setting an empty key gives up the kept one, so the next read no longer returns it.
    series->setHashedSeriesKey("");
    EXPECT_NE(series->hashedSeriesKey(), kept);

    auto placeholder = NonDicomInstance::dummyNonDicomInstanceForUnloading();
    EXPECT_EQ(placeholder->getIdentifierKey(),
              identityKeyForInput("notreal0000" + *placeholder->loadURL()));
}

TEST_F(IdentityKeyTest, ExamsGatherTheStudiesThatShareAKey) {
    EXPECT_TRUE(StudyExamGroupingUtil::examsFromStudyList({}).empty());
    groupByExam(true);
    auto a = study("R", "P", "A1", "1.1");
    auto other = study("R", "P", "A2", "1.3");
    auto b = study("R", "P", "A1", "1.2");
    b->setStudyDate("20240301");
    // The two studies that share a key are not neighbours in the list. They still land in one
    // exam, and the exams follow the first appearance of their keys.
    auto exams = StudyExamGroupingUtil::examsFromStudyList({a, other, b});
    ASSERT_EQ(exams.size(), 2u);
    EXPECT_EQ(exams[0]->studies(), (std::vector<std::shared_ptr<Study>>{a, b}));
    // The exam's key stays that of the group, although its study UID now comes from b, the only
    // study with a date.
    EXPECT_EQ(exams[0]->hashedStudyKey(), a->hashedStudyKey());
    EXPECT_EQ(exams[0]->studyInstanceUID(), "1.2");  // the later study's fields
    EXPECT_EQ(exams[1]->studies(), (std::vector<std::shared_ptr<Study>>{other}));

    // With the feature off, equal patient ID and accession number no longer join studies; the two
    // UIDs give two exams.
    groupByExam(false);
    auto c = study("R", "P", "A1", "1.1");
    auto d = study("R", "P", "A1", "1.2");
    EXPECT_EQ(StudyExamGroupingUtil::examsFromStudyList({c, d}).size(), 2u);
}

}  // namespace
