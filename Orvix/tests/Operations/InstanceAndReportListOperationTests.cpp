// The instance list and the structured-report list of a study against the reference server's catalogue.
#include <gtest/gtest.h>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Operations/LoadInstanceListOperation.h"
#include "Orvix/Operations/LoadStructuredReportListOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using Query = std::vector<std::pair<std::string, std::string>>;

// Asks the service for a study's instances (operation 11) and structured reports (operation 16)
// and checks the objects made from the server's XML. ask sends originalSeries along with the
// parameters, waits for one result and takes the dictionary out from under the kind's result key;
// instances and reports are short forms of it. Tests that need a special answer script the
// catalogue route first, then make the request, then read the objects or the received targets. A
// success carries status 0, the list and the same series objects that were sent; a failure carries
// status 1 and nothing else.
class StudyLists : public ListOperationTest {
protected:
    void SetUp() override {
        // The override replaces the base step, so it has to be called here: it sets the host
        // address and signs in, without which the catalogue wouldn't answer.
        ListOperationTest::SetUp();
        for (const auto& uid : {catalogue::kAxialSeries, catalogue::kLungSeries}) {
            auto series = Series::create();
            series->setSeriesInstanceUID(uid);
            originalSeries.push_back(series);
        }
    }
    base::Dictionary ask(std::uint64_t kind, const char* key, base::Dictionary params) {
        auto requester = perform({{OperationTypeKey, kind}, {OperationParamsKey, std::move(params)},
                                  {"OriginalSeries", originalSeries}});
        // Without a result, resultOf gives an empty dictionary, which statusOf reads as -1. That
        // is neither 0 nor 1, so a timeout can't pass for a failed request in the caller's status
        // check.
        EXPECT_TRUE(requester->waitForResults(1));
        return resultOf(*requester, key);
    }
    base::Dictionary instances(base::Dictionary params) { return ask(11, InstanceListResultKey, std::move(params)); }
    base::Dictionary reports(const std::string& study) {
        return ask(16, StructuredReportInfoResultKey, {{"StudyInstanceUID", study}, {"DicomRepository", "ARCHIVE"}});
    }
    // The parameters the series data source sends for a study's PDF reports.
    static base::Dictionary pdfParams(const std::string& study) {
        // SopClassUID narrows the list to one class of instance. Tags joins with "|" the
        // attributes wanted back; the first test reads the description, date and institution from
        // the listed instance.
        return {{"StudyInstanceUID", study},
                {"DicomRepository", "ARCHIVE"},
                {"SopClassUID", "1.2.840.10008.5.1.4.1.1.104.1"},
                {"Tags", "SeriesDate|SeriesTime|SeriesDescription|InstitutionName"}};
    }
    bool handsBackTheSeries(const base::Dictionary& result) const {
        const base::Array* back = result["OriginalSeries"].array();
        // The sizes are compared first so that the loop can't index past the shorter array. The
        // loop then compares the objects themselves: a new Series with the same UID doesn't count
        // as handed back.
        if (!back || back->size() != originalSeries.size()) return false;
        for (std::size_t i = 0; i < back->size(); ++i)
            if ((*back)[i].object() != originalSeries[i].object()) return false;
        return true;
    }

    base::Array originalSeries;
};

TEST_F(StudyLists, TheEncapsulatedPDFOfAStudyIsListedWithTheAskedTags) {
    auto result = instances(pdfParams(catalogue::kChestStudy));
    EXPECT_EQ(statusOf(result), 0);
    EXPECT_TRUE(handsBackTheSeries(result));
    auto listed = objectsOf<Instance>(result, "Instances");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->sopClassUID(), "1.2.840.10008.5.1.4.1.1.104.1");
    EXPECT_EQ(listed[0]->sopInstanceUID(), "2.25.31415926535.2.5.1");
    EXPECT_EQ(listed[0]->instanceNumber(), 1);
    EXPECT_EQ(listed[0]->seriesDescription(), "Referral letter");
    EXPECT_EQ(listed[0]->seriesDate(), "20240104");
    EXPECT_EQ(listed[0]->institutionName(), "Reference Hospital");

    auto targets = received("instances");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(pathOf(targets[0]), "/zentile/dicom/instances");
    // Compared in order and unsorted, so the pairs must reach the server in the sequence in which
    // pdfParams lists them.
    EXPECT_EQ(queryOf(targets[0]), (Query{{"StudyInstanceUID", catalogue::kChestStudy},
                                          {"DicomRepository", "ARCHIVE"},
                                          {"SopClassUID", "1.2.840.10008.5.1.4.1.1.104.1"},
                                          {"Tags", "SeriesDate|SeriesTime|SeriesDescription|InstitutionName"}}));

    // A study without PDF documents lists none.
    auto none = instances(pdfParams(catalogue::kBrainStudy));
    EXPECT_EQ(statusOf(none), 0);
    EXPECT_TRUE(objectsOf<Instance>(none, "Instances").empty());
}

TEST_F(StudyLists, InstanceListFailuresAndForeignDocuments) {
    // Gives start tags without end tags: nested(201) leaves 201 elements open inside the root,
    // which makes 202 levels.
    const auto nested = [](int depth) {
        std::string elements;
        for (int i = 0; i < depth; ++i) elements += "<a>";
        return elements;
    };
    struct Case {
        const char* setup;
        std::string body;
        std::int64_t status;
        std::size_t instances;
    };
    // The case with three instances has four Instance elements: the one inside Other isn't a
    // direct child of the root and is left out, while the two empty ones still count. In the last
    // case the document breaks off inside an Instance; the unfinished element isn't listed, yet
    // the status stays 0. An empty body, by contrast, is a failure.
    const Case cases[] = {
        {"fail.instances=404", "", 1, 0},
        // What the reader refuses is a failed request, not an empty list: a sign-in page, a document nested
        // past the reader's bound.
        {"body.instances=body", "<!DOCTYPE html><html><body><form action=\"login\"/></body></html>", 1, 0},
        {"body.instances=body", "<InstanceList>" + nested(201) + "</InstanceList>", 1, 0},
        {"body.instances=body", "", 1, 0},
        {"body.instances=body",
         "<InstanceList><Instance><SopInstanceUID>a</SopInstanceUID><InstanceNumber>7</InstanceNumber></Instance>"
         "<Other><Instance/></Other><Instance/><Instance/></InstanceList>",
         0, 3},
        // Another document element, or no document at all: nothing listed, nothing failed.
        {"body.instances=body", "<Instances><Instance/></Instances>", 0, 0},
        {"body.instances=body", "<InstanceList><Instance>", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + c.body.substr(0, 80));
        // A failed assertion inside script returns from script alone, so these wrappers are needed
        // to stop the test. Without them a case could run against the answer scripted for the one
        // before it.
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        ASSERT_NO_FATAL_FAILURE(script(c.setup, c.body));
        auto result = instances(pdfParams(catalogue::kChestStudy));
        EXPECT_EQ(statusOf(result), c.status);
        if (c.status == 1) {
            // The status is the single entry of a failed result, so there is no series or list to
            // check and the loop moves on.
            EXPECT_EQ(result.size(), 1u);
            continue;
        }
        EXPECT_TRUE(handsBackTheSeries(result));
        auto listed = objectsOf<Instance>(result, "Instances");
        ASSERT_EQ(listed.size(), c.instances);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0]->instanceNumber(), 7);
        }
    }
}

TEST_F(StudyLists, AStructuredReportsTextIsAssembledFromItsContentTree) {
    auto result = reports(catalogue::kChestStudy);
    EXPECT_EQ(statusOf(result), 0);
    EXPECT_TRUE(handsBackTheSeries(result));
    auto listed = objectsOf<StructuredReport>(result, "StructuredReports");
    ASSERT_EQ(listed.size(), 1u);
    // Each item adds two line breaks, its heading, one line break and its value. FINDINGS has no
    // value of its own, so its closing line break meets the two that open IMPRESSION, which makes
    // three in a row; RECOMMENDATION and FOLLOW-UP meet in the same way. A measurement gives
    // number and unit ("12 mm"), an image reference the UID of the image.
    EXPECT_EQ(listed[0]->reportText(),
              "\n\nFINDINGS\n\n\nIMPRESSION\nNo acute cardiopulmonary abnormality. Small hepatic cyst."
              "\n\nCYST DIAMETER\n12 mm\n\nKEY IMAGE\nImage 2.25.31415926535.2.1.64"
              "\n\nRECOMMENDATION\n\n\nFOLLOW-UP\nUltrasound of the liver in six months.");
    EXPECT_FALSE(listed[0]->reportURL());
    EXPECT_EQ(listed[0]->reportType(), 0u);
    EXPECT_EQ(listed[0]->seriesInstanceUID(), "2.25.31415926535.2.4");
    EXPECT_EQ(listed[0]->modality(), "SR");

    auto targets = received("structuredreports");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(pathOf(targets[0]), "/zentile/dicom/structuredreports");
    EXPECT_EQ(queryOf(targets[0]), (Query{{"StudyInstanceUID", catalogue::kChestStudy}, {"DicomRepository", "ARCHIVE"}}));
}

TEST_F(StudyLists, ARISReportIsOfferedByItsAddressOnTheServer) {
    auto listed = objectsOf<StructuredReport>(reports(catalogue::kHeadStudy), "StructuredReports");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0]->reportText());
    ASSERT_TRUE(listed[0]->reportURL());
    EXPECT_EQ(listed[0]->reportURL()->absoluteString(), server->baseURL() + "/zentile/data/reports/ris-1003");
    EXPECT_EQ(listed[0]->reportType(), 1u);
}

TEST_F(StudyLists, ReportElementsAreTakenByTextThenAddressThenLeftOut) {
    const std::string onServer = server->baseURL() + "/zentile/data/reports/ris-1003";
    // The entry has a value but no heading, so the assembled text is the bare "Normal." without
    // the line breaks that a heading brings.
    const std::string text = "<ContentSequence><ContentSequenceEntry><ValueType>TEXT</ValueType>"
                             "<Value><Text>Normal.</Text></Value></ContentSequenceEntry></ContentSequence>";
    ASSERT_NO_FATAL_FAILURE(script("body.structuredreports=body",
           "<Reports>"
           // Text and an address: the text wins.
           "<StructuredReport><SeriesInstanceUID>1</SeriesInstanceUID>" + text +
               "<ReportURL>" + onServer + "</ReportURL></StructuredReport>"
           // No text, an address relative to the server, "RIS".
           "<StructuredReport><SeriesInstanceUID>2</SeriesInstanceUID><ContentSequence/>"
           "<ReportURL>/zentile/data/reports/ris-1003</ReportURL><ReportType>RIS</ReportType></StructuredReport>"
           // "ris" is no RIS report.
           "<StructuredReport><SeriesInstanceUID>3</SeriesInstanceUID><ReportURL>" + onServer +
               "</ReportURL><ReportType>ris</ReportType></StructuredReport>"
           // Neither: left out.
           "<StructuredReport><SeriesInstanceUID>4</SeriesInstanceUID></StructuredReport>"
           // Addresses off the server count as none: left out, and dropped beside a text.
           "<StructuredReport><SeriesInstanceUID>5</SeriesInstanceUID><ReportURL>http://127.0.0.2:1/r</ReportURL>"
           "</StructuredReport>"
           "<StructuredReport><SeriesInstanceUID>6</SeriesInstanceUID><ReportURL>file:///etc/passwd</ReportURL>"
           "</StructuredReport>"
           "<StructuredReport><SeriesInstanceUID>7</SeriesInstanceUID>" + text +
               "<ReportURL>https://elsewhere.example/r</ReportURL></StructuredReport>"
           "<Other><StructuredReport>" + text + "</StructuredReport></Other>"
           "</Reports>"));
    LogCapture log;
    auto listed = objectsOf<StructuredReport>(reports(catalogue::kChestStudy), "StructuredReports");
    // Of the eight elements 1, 2, 3 and 7 remain. Number 4 has neither text nor address, 5 and 6
    // lose their addresses and have nothing left, and the last sits inside Other and not directly
    // under Reports. As 4 names no address, it adds no warning to the count below.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0]->seriesInstanceUID(), "1");
    EXPECT_EQ(listed[0]->reportText(), "Normal.");
    EXPECT_EQ(listed[1]->seriesInstanceUID(), "2");
    EXPECT_FALSE(listed[1]->reportText());
    ASSERT_TRUE(listed[1]->reportURL());
    EXPECT_EQ(listed[1]->reportURL()->absoluteString(), onServer);
    EXPECT_EQ(listed[1]->reportType(), 1u);
    EXPECT_EQ(listed[2]->seriesInstanceUID(), "3");
    EXPECT_EQ(listed[2]->reportType(), 0u);
    EXPECT_EQ(listed[3]->seriesInstanceUID(), "7");
    EXPECT_EQ(listed[3]->reportText(), "Normal.");
    EXPECT_FALSE(listed[3]->reportURL());
    // Each refused address is logged: the other host, the local file and the one beside a text.
    EXPECT_EQ(log.linesStartingWith("WARNING Report address skipped").size(), 3u);
}

// A report's relative address resolves against the session server's base URL, here one with a path (against the
// host alone it would name another resource).
TEST_F(StudyLists, ARelativeReportAddressResolvesAgainstTheBaseURL) {
    // The closing slash matters: a relative address replaces what follows the last slash of the
    // base path. With "/zentile/" the report lands under /zentile/data, whereas "/zentile" would
    // lose its only segment and give /data. The base must be set before the request whose answer
    // is resolved against it.
    OrvixOperationService::setBaseURLWithBaseURL(url("/zentile/"));
    ASSERT_NO_FATAL_FAILURE(script("body.structuredreports=body",
                                   "<Reports><StructuredReport><SeriesInstanceUID>2</SeriesInstanceUID><ContentSequence/>"
                                   "<ReportURL>data/reports/ris-1003</ReportURL><ReportType>RIS</ReportType>"
                                   "</StructuredReport></Reports>"));
    auto listed = objectsOf<StructuredReport>(reports(catalogue::kChestStudy), "StructuredReports");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0]->reportURL());
    EXPECT_EQ(listed[0]->reportURL()->absoluteString(), server->baseURL() + "/zentile/data/reports/ris-1003");
}

TEST_F(StudyLists, ReportListFailures) {
    struct Case {
        const char* setup;
        const char* body;
        std::int64_t status;
    };
    // The report list is stricter than the instance list: a document that breaks off inside its
    // first element is a failure here, not an empty list. A document type with an entity
    // declaration is refused too, even though the root after it is well formed. A complete Reports
    // element without reports succeeds with an empty list.
    const Case cases[] = {
        {"fail.structuredreports=500", "", 1},
        {"body.structuredreports=body", "", 1},
        {"body.structuredreports=body", "<Reports><StructuredReport>", 1},
        {"body.structuredreports=body", "<!DOCTYPE r [<!ENTITY x \"y\">]><Reports/>", 1},
        {"body.structuredreports=body", "<Reports><Other/></Reports>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + c.body);
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        ASSERT_NO_FATAL_FAILURE(script(c.setup, c.body));
        auto result = reports(catalogue::kChestStudy);
        EXPECT_EQ(statusOf(result), c.status);
        if (c.status == 1) {
            EXPECT_EQ(result.size(), 1u);
        } else {
            EXPECT_TRUE(objectsOf<StructuredReport>(result, "StructuredReports").empty());
        }
    }
}

TEST_F(StudyLists, RequestsWithoutParametersOrSeriesAreRefused) {
    LogCapture log;
    CompletionCounter completions;
    // The first request lacks the series, the second the parameters, so each kind is refused for a
    // different gap.
    auto noSeries = perform({{OperationTypeKey, 11}, {OperationParamsKey, pdfParams(catalogue::kChestStudy)}});
    auto noParams = perform({{OperationTypeKey, 16}, {"OriginalSeries", originalSeries}});
    EXPECT_TRUE(log.contains("ERROR Instance list request without parameters or series"));
    EXPECT_TRUE(log.contains("ERROR Structured report list request without parameters or series"));
    // A valid request follows the refused ones and is waited for. That gives a wrongly accepted
    // request time to deliver, so the empty results below mean more than a check made too early.
    reports(catalogue::kChestStudy);
    EXPECT_TRUE(completions.waitFor(1));
    EXPECT_TRUE(noSeries->results.empty());
    EXPECT_TRUE(noParams->results.empty());
    // Just the instances route can be checked for silence, since the valid request above used the
    // report route.
    EXPECT_TRUE(received("instances").empty());
}

}  // namespace
