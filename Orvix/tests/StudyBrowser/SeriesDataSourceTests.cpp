/*
 * Drives the study browser's series data source through its public calls and checks the sections
 * it fills: structured reports in 0, PDF reports in 1, RIS reports in 2 and series in 3. The
 * fixture tests hand a study's series to the source, whose chain asks the server for the report
 * list and then, if needed, for the instance list, before it runs the completion. They judge the
 * result by the rows, by the recorded completions and by the requests the server received. The
 * plain tests at the end need no server: they rank hand-made items by date and pass operation
 * results straight to the source. A completion has to be set before the chain starts, and the
 * recorded runs have to be cleared before the source is filled again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/StudyBrowser/SRSeriesDataSource.h"
#include "StudyBrowser/StudyBrowserTestSupport.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using SeriesList = SeriesDataSource::SeriesList;

// The completions a data source ran, with their errors.
struct Completions {
    // One entry for each run, in order; an empty optional stands for a run without an error.
    std::vector<std::optional<base::Error>> runs;
    // The returned block holds a plain pointer to this object, so the object must stay where it is
    // for as long as a data source may still run the block.
    SeriesDataSource::Completion block() {
        return [this](const std::optional<base::Error>& error) { runs.push_back(error); };
    }
    // Stops at count or more runs, so a test that allows exactly one run must check the size
    // afterwards as well.
    bool waitFor(std::size_t count) { return pumpUntil([&] { return runs.size() >= count; }); }
};

// Empty in two cases: the item is not a series, or it is a series that has no UID.
std::optional<std::string> uidOf(const SeriesDataSource::Item& item) {
    if (auto series = std::dynamic_pointer_cast<Series>(item)) return series->seriesInstanceUID();
    return std::nullopt;
}

// An item without a UID still takes its place as "(none)", so the position in the result is the
// row number.
std::vector<std::string> uidsOfSection(const SeriesDataSource& source, long section) {
    std::vector<std::string> uids;
    for (long row = 0; row < source.countForSection(section); ++row)
        uids.push_back(uidOf(source.objectAtIndexPath(ui::IndexPath::forRow(row, section))).value_or("(none)"));
    return uids;
}

// Pairs a fresh data source with a recorder of its completions for each test.
class SeriesDataSourceTest : public StudyBrowserTest {
protected:
    // Fills the data source with the study's series but its key objects, as the browser does, and waits for the end.
    void fill(const SeriesList& series) {
        // Set ahead of the array, so that the end of the chain cannot come before there is anyone
        // to record it.
        source->setCompletion(completions.block());
        source->setSeriesFromArray(series, {});
        // A failed assertion leaves this helper but not its caller, which is why the tests wrap
        // the call in ASSERT_NO_FATAL_FAILURE. A run left over from an earlier fill would satisfy
        // the wait at once, so loops clear the runs first.
        ASSERT_TRUE(completions.waitFor(1));
    }

    SRSeriesDataSource::Ref source = SRSeriesDataSource::createWithCapacity(10);
    Completions completions;
};

// These three series of the chest study each get special treatment: the first is added separately
// in front of the series, the second turns into a structured report and the third into a PDF
// report.
const std::string kKeyImages = "2.25.31415926535.2.3";
const std::string kReportSeries = "2.25.31415926535.2.4";
const std::string kReferralLetter = "2.25.31415926535.2.5";

TEST_F(SeriesDataSourceTest, AStudysContentGivesItsReportsItsPDFAndItsSeriesWithTheWholeStack) {
    const auto all = seriesOfStudy(catalogue::kChestStudy);
    // Two image series, one report, one PDF and one key-object series. The last is filtered out
    // below, so four go into the source.
    ASSERT_EQ(all.size(), 5u);
    ASSERT_NO_FATAL_FAILURE(fill(withModality(all, "KO", false)));
    // The text after << is evaluated only when the check fails, that is when there is an error to
    // describe; on success the empty optional is not touched.
    EXPECT_FALSE(completions.runs.front()) << completions.runs.front()->description();

    // The SR series became its report, with the series' own fields; the PDF series became a report item.
    ASSERT_EQ(source->structuredReportArray().size(), 1u);
    const auto& report = source->structuredReportArray().front();
    EXPECT_EQ(report->seriesInstanceUID(), kReportSeries);
    EXPECT_EQ(report->modality(), "SR");
    EXPECT_EQ(report->seriesDescription(), "Radiology report");
    ASSERT_EQ(source->pdfReportArray().size(), 1u);
    EXPECT_EQ(source->pdfReportArray().front()->seriesInstanceUID(), kReferralLetter);
    // A PDF report item is itself the instance that holds the PDF, so it answers with itself.
    EXPECT_EQ(source->pdfReportArray().front()->PDFInstance(), source->pdfReportArray().front());
    // The image series keep their order and the whole-study stack comes last, under a UID made
    // from the study's UID and a suffix. The SR and PDF series have left this section.
    EXPECT_EQ(uidsOfSection(*source, 3), (std::vector<std::string>{catalogue::kAxialSeries, catalogue::kLungSeries,
                                                                    catalogue::kChestStudy + ".studystack"}));
    // Row 2 is the stack. It is no series of the server's list, so its patient and study fields
    // have to be filled in by the source.
    auto stack = std::dynamic_pointer_cast<Series>(source->objectAtIndexPath(ui::IndexPath::forRow(2, 3)));
    EXPECT_EQ(stack->seriesDescription(), "All Images");
    EXPECT_EQ(stack->patientID(), "RS1001");
    EXPECT_EQ(stack->studyInstanceUID(), catalogue::kChestStudy);

    struct Section {
        long number;
        std::int64_t count;
        std::string title;
    };
    // Section 2 is empty here and so has no title, while section 4 lies past the end and answers 0
    // and an empty title instead of failing. The number of sections stays 4 even with an empty one
    // among them.
    for (const auto& s : {Section{0, 1, "Structured Reports"}, Section{1, 1, "Reports"}, Section{2, 0, ""},
                          Section{3, 3, "Series"}, Section{4, 0, ""}}) {
        EXPECT_EQ(source->countForSection(s.number), s.count) << s.number;
        EXPECT_EQ(source->titleForHeaderInSection(s.number), s.title) << s.number;
    }
    EXPECT_EQ(source->numberOfSections(), 4);
    EXPECT_TRUE(source->isIndexPathInSeriesSection(ui::IndexPath::forRow(0, 3)));
    EXPECT_FALSE(source->isIndexPathInSeriesSection(ui::IndexPath::forRow(0, 0)));

    // The instance list asked for the study's encapsulated PDF documents only.
    const auto asked = received("instances");
    ASSERT_EQ(asked.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> query = queryOf(asked.front());
    // A missing key yields "(absent)", so a parameter that was not sent shows up as a readable
    // mismatch.
    auto value = [&](const std::string& key) {
        for (const auto& [k, v] : query)
            if (k == key) return v;
        return std::string("(absent)");
    };
    EXPECT_EQ(value("StudyInstanceUID"), catalogue::kChestStudy);
    EXPECT_EQ(value("SopClassUID"), "1.2.840.10008.5.1.4.1.1.104.1");
    EXPECT_EQ(value("Tags"), "SeriesDate|SeriesTime|SeriesDescription|InstitutionName");
    EXPECT_EQ(value("DicomRepository"), "ARCHIVE");

    // Key-object series go in front, once.
    const auto keyObjects = withModality(all, "KO", true);
    source->addKOSeriesFromArray(keyObjects);
    // The repeated call must add nothing: three rows plus one key-object series make 4, not 5.
    source->addKOSeriesFromArray(keyObjects);
    EXPECT_EQ(uidsOfSection(*source, 3).front(), kKeyImages);
    EXPECT_EQ(source->countForSection(3), 4);

    // Rows of items: a report by its series UID, a series by its key, a PDF report in its own section.
    EXPECT_EQ(source->indexPathForStudyContentItem(*report), ui::IndexPath::forRow(0, 0));
    // The original SR series is not a row itself, but it shares its series UID with the report
    // made from it and so leads to the report's row.
    EXPECT_EQ(source->indexPathForStudyContentItem(*withModality(all, "SR", true).front()), ui::IndexPath::forRow(0, 0));
    // This series was in row 0 until the key-object series went in front, so it is now found in
    // row 1.
    EXPECT_EQ(source->indexPathForStudyContentItem(*all.front()), ui::IndexPath::forRow(1, 3));
    EXPECT_EQ(source->indexPathForStudyContentItem(*source->pdfReportArray().front()), ui::IndexPath::forRow(0, 1));
    EXPECT_FALSE(source->indexPathForSeriesObjectKey("no such key"));

    source->clearAll();
    for (long s = 0; s < 4; ++s) EXPECT_EQ(source->countForSection(s), 0) << s;
}

// The whole list goes in unfiltered. The report must turn up in the RIS array and leave the
// structured one, not be listed in both.
TEST_F(SeriesDataSourceTest, ARISReportWithoutItsOwnSeriesMovesToTheRISSection) {
    ASSERT_NO_FATAL_FAILURE(fill(seriesOfStudy(catalogue::kHeadStudy)));
    ASSERT_EQ(source->risReportArray().size(), 1u);
    auto ris = std::dynamic_pointer_cast<StructuredReport>(source->risReportArray().front());
    EXPECT_EQ(ris->modality(), "RIS");
    EXPECT_EQ(ris->seriesDescription(), "RIS Report");
    EXPECT_EQ(ris->patientName(), "DOE, JANE");
    EXPECT_EQ(ris->studyDescription(), "MR HEAD");
    EXPECT_TRUE(source->structuredReportArray().empty());
    // Titles follow the content: section 0 lost its report and with it its title, while section 2
    // now has one.
    EXPECT_EQ(source->titleForHeaderInSection(0), "");
    EXPECT_EQ(source->titleForHeaderInSection(2), "RIS Reports");
    EXPECT_EQ(source->countForSection(3), 3);  // two MR series and the whole stack
}

// The whole-study stack is offered from protocol 3.0.0 on.
TEST_F(SeriesDataSourceTest, TheWholeStackComesOnlyFromServersWithImageStacks) {
    // The study gives one series row of its own, so a count of 2 means that the stack was added.
    for (const auto& [protocol, count] : {std::pair<std::string, std::int64_t>{"2.4.0", 1}, {"3.0.0", 2}, {"4.1.0", 2}}) {
        useProtocol(protocol);
        source->clearAll();
        // Without this the run of the previous protocol would end the wait in fill at once, and
        // the rows would be counted too early.
        completions.runs.clear();
        ASSERT_NO_FATAL_FAILURE(fill(seriesOfStudy(catalogue::kBrainStudy)));
        EXPECT_EQ(source->countForSection(3), count) << protocol;
    }
}

TEST_F(SeriesDataSourceTest, AStudyOfOnlyAReportCompletesWithoutAskingForInstances) {
    ASSERT_NO_FATAL_FAILURE(fill(withModality(seriesOfStudy(catalogue::kChestStudy), "SR", true)));
    EXPECT_FALSE(completions.runs.front());
    EXPECT_EQ(source->countForSection(0), 1);
    // With no image series listed there is no whole-study stack either.
    EXPECT_EQ(source->countForSection(3), 0);
    EXPECT_TRUE(received("instances").empty());
}

// A failed list ends the chain with an error, so a browser waiting for the content hears of it.
TEST_F(SeriesDataSourceTest, AFailedListCompletesWithAnError) {
    // The reports field is the number of structured reports still listed after the failure.
    struct Case {
        const char* route;
        long long code;
        std::int64_t reports;
    };
    // The report list is answered first. If the instance list then fails, the one report is
    // already in place and stays; if the report list itself fails, there are none.
    for (const auto& c : {Case{"instances", SeriesDataSourceInstanceListFailed, 1},
                          Case{"structuredreports", SeriesDataSourceStructuredReportListFailed, 0}}) {
        script(std::string("fail.") + c.route + "=500");
        source->clearAll();
        completions.runs.clear();
        ASSERT_NO_FATAL_FAILURE(fill(withModality(seriesOfStudy(catalogue::kChestStudy), "KO", false)));
        ASSERT_TRUE(completions.runs.front()) << c.route;
        EXPECT_EQ(completions.runs.front()->domain, SeriesDataSourceErrorDomain);
        EXPECT_EQ(completions.runs.front()->code, c.code);
        EXPECT_EQ(source->countForSection(0), c.reports) << c.route;
        EXPECT_EQ(source->countForSection(1), 0) << c.route;
        // The image series were handed in by the test, yet they stay unlisted when either list
        // fails.
        EXPECT_EQ(source->countForSection(3), 0) << c.route;
        // Switched off again, so that the next round fails on its own route alone.
        script(std::string("fail.") + c.route + "=0");
    }
    // The requests add up over both rounds, and the one counted here belongs to the first.
    EXPECT_EQ(received("instances").size(), 1u) << "a failed report list sends no instance request";
}

// The browser empties and refills a study's content while answers are still under way: only the latest chain
// counts.
TEST_F(SeriesDataSourceTest, AnswersOfAnEarlierChainAreDropped) {
    const auto series = withModality(seriesOfStudy(catalogue::kChestStudy), "KO", false);
    // Created before the first chain starts, so that it can count the operations of both chains.
    CompletionCounter finished;
    source->setCompletion(completions.block());
    source->setSeriesFromArray(series, {});
    // Comes while the first chain's report list is still under way, which makes that answer
    // outdated when it arrives.
    source->clearAll();
    source->setSeriesFromArray(series, {});
    ASSERT_TRUE(completions.waitFor(1));
    // Both report lists and the latest chain's instance list have arrived.
    ASSERT_TRUE(finished.waitFor(3));
    // Checked after all three answers are in; right after the first completion, a second run could
    // still have been to come.
    EXPECT_EQ(completions.runs.size(), 1u);
    EXPECT_EQ(received("instances").size(), 1u);
    EXPECT_EQ(source->countForSection(0), 1);
    EXPECT_EQ(source->countForSection(1), 1);
    EXPECT_EQ(source->countForSection(3), 3);

    // A late instance list of an older request changes nothing either.
    const auto before = uidsOfSection(*source, 3);
    // An instance under the axial series' UID: were the result accepted, that series would leave
    // section 3 and a second PDF report would appear in section 1.
    auto stale = Instance::create();
    stale->setSeriesInstanceUID(catalogue::kAxialSeries);
    // The status is a success and the content is well formed, so the old generation number is the
    // one thing that can get this result dropped.
    source->processOperationResult(
        {{"InstanceList", base::Dictionary{{OperationStatusKey, 0},
                                           {"OriginalSeries", base::Array(series.begin(), series.end())},
                                           {"Instances", base::Array{base::Value(stale)}}}},
         {OperationGenerationKey, 1}});
    EXPECT_EQ(uidsOfSection(*source, 3), before);
    EXPECT_EQ(source->countForSection(1), 1);
    EXPECT_EQ(completions.runs.size(), 1u);
}

}  // namespace

namespace {

// The study UID and study time are the same for each series made here, and the study date is too
// unless given. A ranking that used the study's values would therefore not tell the items apart.
std::shared_ptr<Series> dated(const char* uid, std::optional<std::string> date, std::optional<std::string> time,
                              std::optional<std::string> studyDate = "19990101") {
    auto series = Series::create();
    series->setStudyInstanceUID("1.9");
    series->setSeriesInstanceUID(uid);
    series->setSeriesDate(std::move(date));
    series->setSeriesTime(std::move(time));
    series->setStudyDate(std::move(studyDate));
    series->setStudyTime("235959");
    return series;
}

// The item's own series date and time rank it: the study's are shared by every item of the study.
TEST(SeriesDataSourceRankingTest, TheMostRecentItemByItsOwnDateAndTime) {
    using Items = SeriesDataSource::ItemList;
    // The expected value is an index into items, or -1 when there are none.
    struct Case {
        const char* name;
        Items items;
        std::int64_t expected;
    };
    // A tie keeps the earlier item: "1000" and "100000" both read as 10:00:00, so index 0 wins.
    // Times may be cut short: "09", "0930" and "093001.250" read as 09:00, 09:30 and 09:30:01.25,
    // so the third wins. Three digits make no time and 13 no month, so neither item displaces the
    // first. If no date can be read, the last item is taken, here 1; once a readable one is found,
    // an unreadable one cannot replace it. A series of February 2024 beats one of January although
    // its study date is 1900 and the other's 2099.
    const std::vector<Case> cases = {
        {"empty", {}, -1},
        {"equal", {dated("a", "20240101", "1000"), dated("b", "20240101", "100000")}, 0},
        {"none reads", {dated("a", std::nullopt, std::nullopt), dated("b", "2024", std::nullopt)}, 1},
        {"later date", {dated("a", "20240101", "235959"), dated("b", "20240102", std::nullopt)}, 1},
        {"unreadable never replaces", {dated("a", "20240102", std::nullopt), dated("b", "x", std::nullopt),
                                       dated("c", "20240101", std::nullopt)}, 0},
        {"time by length", {dated("a", "20240101", "09"), dated("b", "20240101", "0930"),
                            dated("c", "20240101", "093001.250")}, 2},
        {"bad time", {dated("a", "20240101", "0930"), dated("b", "20240101", "093")}, 0},
        {"own date over the study's", {dated("a", "20240101", std::nullopt, "20991231"),
                                       dated("b", "20240201", std::nullopt, "19000101")}, 1},
        {"impossible month", {dated("a", "20240101", std::nullopt), dated("b", "20241301", std::nullopt)}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SeriesDataSource::mostRecentIndex(c.items), c.expected) << c.name;

    // A document ranks by its own date and time.
    auto document = NonDicomInstance::create();
    document->setDocumentDate("20250101");
    // Series and documents are compared in one list; the document has no time, but its later date
    // decides.
    EXPECT_EQ(SeriesDataSource::mostRecentIndex({dated("a", "20240101", std::nullopt), document}), 1);
}

// Without the operation service: results handed in directly (they carry no generation).
TEST(SeriesDataSourceListTest, DocumentsKeyObjectsAndPDFSeries) {
    auto source = SeriesDataSource::createWithCapacity(4);
    auto document = NonDicomInstance::create();
    document->setDocumentUID("doc");
    // Documents need no request: this one is listed at once, before any result arrives.
    source->setSeriesFromArray({}, {document});
    EXPECT_TRUE(source->isHandlingNonDicomData());
    EXPECT_EQ(source->seriesArray().size(), 1u);

    int completions = 0;
    // A success adds 1 and a failure 100, so the sum tells how many there were of each.
    source->setCompletion([&](const std::optional<base::Error>& error) { completions += error ? 100 : 1; });
    auto shown = dated("1", "20240101", std::nullopt);
    auto hidden = dated("2", "20240101", std::nullopt);
    hidden->setVisibleOnClient(false);
    auto withPDF = dated("3", "20240101", std::nullopt);
    auto noUID = dated("4", "20240101", std::nullopt);
    noUID->setSeriesInstanceUID(std::nullopt);
    // The PDF of a series that is hidden on the client is still expected among the PDF reports.
    auto pdfOfHidden = Instance::create();
    pdfOfHidden->setSeriesInstanceUID("2");
    auto pdf = Instance::create();
    pdf->setSeriesInstanceUID("3");
    // Of the four series one is left: "2" is hidden, "3" has become a PDF report and the last has
    // no UID.
    source->processOperationResult(
        {{"InstanceList",
          base::Dictionary{{OperationStatusKey, 0},
                           {"OriginalSeries", base::Array{base::Value(shown), base::Value(hidden), base::Value(withPDF),
                                                          base::Value(noUID)}},
                           {"Instances", base::Array{base::Value(pdfOfHidden), base::Value(pdf)}}}}});
    EXPECT_EQ(completions, 1);
    // No current session: no whole-study stack.
    EXPECT_EQ(source->seriesArray(), (SeriesDataSource::ItemList{document, shown}));
    EXPECT_EQ(source->pdfReportArray(), (std::vector<std::shared_ptr<Instance>>{pdfOfHidden, pdf}));
    EXPECT_EQ(source->countForSection(source->pdfReportSection()), 2);
    // A section that does not exist gives 0, whereas an existing but empty one gives -1.
    EXPECT_EQ(source->mostRecentForSection(7), 0);
    EXPECT_EQ(source->mostRecentForSection(source->risReportSection()), -1);

    auto first = dated("ko1", std::nullopt, std::nullopt);
    auto second = dated("ko2", std::nullopt, std::nullopt);
    source->addKOSeriesFromArray({first, second});
    // The second series is already listed, so the call neither doubles it nor moves it ahead of
    // the first.
    source->addKOSeriesFromArray({second});
    EXPECT_EQ(source->seriesArray(), (SeriesDataSource::ItemList{first, second, document, shown}));

    // A failed list: an error, nothing listed.
    source->processOperationResult({{"InstanceList", base::Dictionary{{OperationStatusKey, 1}}}});
    // One success and one failure make 101. The four items listed before are left as they were.
    EXPECT_EQ(completions, 101);
    EXPECT_EQ(source->seriesArray().size(), 4u);
}

}  // namespace
