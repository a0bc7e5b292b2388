/*
 * Checks the key object list at two levels. The fixture sends operation 9 through the service to
 * the reference server: request builds the keys, run waits for the result and returns its inner
 * dictionary, which holds the referenced series and instances, a count for each key object series,
 * the identifier and the series passed in. The parse test needs no server and feeds JSON straight
 * to one operation, reading its fields after each document. In both, input that can't be used ends
 * in empty sets and counts, not in a status.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Operations/LoadKeyObjectListOperation.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// A set, as the order of the references doesn't matter. An item that isn't a text becomes a marker
// and so still spoils the comparison, but a missing array looks the same as an empty one.
std::set<std::string> textsOf(const base::Value& value) {
    std::set<std::string> texts;
    if (const base::Array* array = value.array())
        for (const auto& item : *array) texts.insert(item.textValue("(not a text)"));
    return texts;
}

base::Dictionary countsOf(const base::Dictionary& info) {
    const base::Dictionary* counts = info["ReferencedSeriesCount"].dictionary();
    return counts ? *counts : base::Dictionary{};
}

const std::string kKeyImages = "2.25.31415926535.2.3";

class KeyObjectListOperationTest : public ListOperationTest {
protected:
    base::Dictionary request(const std::string& study, std::optional<std::string> identifier = "chest") {
        base::Dictionary keys{{OperationTypeKey, 9},
                              {OperationParamsKey, base::Dictionary{{"StudyInstanceUID", study}, {"DicomRepository", "ARCHIVE"},
                                                                    {"AccessionNumber", "ACC1001"}, {"PatientID", "RS1001"}}},
                              {"Series", base::Array{base::Value(koSeries)}}};
        // With std::nullopt the key is left out altogether, which makes the operation derive the
        // identifier from the parameters.
        if (identifier) keys.set("Identifier", *identifier);
        return keys;
    }
    base::Dictionary run(const base::Dictionary& keys) {
        auto requester = perform(keys);
        EXPECT_TRUE(requester->waitForResults(1));
        EXPECT_TRUE(requester->allOnMainThread);
        return resultOf(*requester, KOListInfoResultKey);
    }

    std::shared_ptr<Series> koSeries = Series::create();
};

TEST_F(KeyObjectListOperationTest, TheStudysKeyObjectsNameTheirSeriesInstancesAndCounts) {
    const auto info = run(request(catalogue::kChestStudy));
    EXPECT_EQ(textsOf(info["ReferencedSeries"]), (std::set<std::string>{catalogue::kAxialSeries, catalogue::kLungSeries}));
    EXPECT_EQ(textsOf(info["ReferencedSOP"]),
              (std::set<std::string>{catalogue::kAxialSeries + ".40", catalogue::kAxialSeries + ".64",
                                     catalogue::kLungSeries + ".80"}));
    // The count is kept as text under the UID of the series that holds the key objects. Its "3"
    // agrees with the three instances above, two axial and one lung.
    EXPECT_EQ(countsOf(info), (base::Dictionary{{kKeyImages, "3"}}));
    EXPECT_EQ(info["Identifier"].text(), "chest");
    ASSERT_TRUE(info["Series"].array());
    EXPECT_EQ(info["Series"].array()->front().object(), koSeries);
    EXPECT_TRUE(info[OperationStatusKey].isNull()) << "the report carries no status";

    const auto sent = received("keyobjects");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(pathOf(sent.front()), "/zentile/dicom/keyobjects");
    EXPECT_EQ(queryOf(sent.front()).front(), (std::pair<std::string, std::string>{"StudyInstanceUID", catalogue::kChestStudy}));
    // The service still holds the finished operation under its kind, so the headers it sent and
    // the study it asked for can be read afterwards.
    auto kept = OrvixOperationService::getSharedInstance()->keptOperation<LoadKeyObjectListOperation>(OrvixOperation::KeyObjects);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->headers(), (base::Dictionary{{"Accept", "application/json"}}));
    EXPECT_EQ(kept->studyInstanceUID(), catalogue::kChestStudy);
}

// Every failure reports as a study whose key objects reference nothing, with what was asked for.
TEST_F(KeyObjectListOperationTest, FailuresReportNothingReferenced) {
    struct Case {
        const char* name;
        std::string script;
        std::string body;
    };
    // The second case holds valid JSON that references series "s". It must be refused for its
    // text/html type alone; were the type ignored, "s" would turn up in ReferencedSeries.
    const std::vector<Case> cases = {
        {"404", "fail.keyobjects=404", ""},
        {"not JSON by type", "body.keyobjects=body&type.keyobjects=text/html",
         R"({"KeyObjectList":[{"SeriesInstanceUID":"k","ReferencedInstance":[{"SeriesInstanceUID":"s"}]}]})"},
        {"not JSON", "body.keyobjects=body&type.keyobjects=application/json", "KeyObjectList"},
        {"empty", "body.keyobjects=body&type.keyobjects=application/json", ""},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        ASSERT_NO_FATAL_FAILURE(script(c.script, c.body));
        const auto info = run(request(catalogue::kChestStudy, std::nullopt));
        EXPECT_TRUE(textsOf(info["ReferencedSeries"]).empty()) << c.name;
        EXPECT_TRUE(textsOf(info["ReferencedSOP"]).empty()) << c.name;
        EXPECT_TRUE(countsOf(info).empty()) << c.name;
        ASSERT_TRUE(info["Series"].array()) << c.name;
        EXPECT_EQ(info["Series"].array()->size(), 1u);
        // Without an identifier the study's identity key of the parameters names it.
        EXPECT_EQ(info["Identifier"].text(),
                  Utilities::identifierForStudyParams(*request(catalogue::kChestStudy)[OperationParamsKey].dictionary()))
            << c.name;
    }
}

TEST(KeyObjectListParseTest, OnlyTheExpectedShapeCounts) {
    struct Case {
        const char* name;
        std::string json;
        std::set<std::string> series, sops;
        base::Dictionary counts;
    };
    // A count is taken if it is a text; a missing one or the number 4 gives "0". When "k" comes
    // twice, "5" replaces "3" but the references of both entries are joined. Bad elements reach
    // differently far: a non-object among the references drops that entry's references and keeps
    // its count, while a non-object in KeyObjectList drops the whole list, the good "k" included.
    const std::vector<Case> cases = {
        {"count missing or a number",
         R"({"KeyObjectList":[{"SeriesInstanceUID":"k1"},{"SeriesInstanceUID":"k2","NumberReferencedInstances":4}]})",
         {}, {}, {{"k1", "0"}, {"k2", "0"}}},
        {"a later count replaces, both entries' references count",
         R"({"KeyObjectList":[{"SeriesInstanceUID":"k","NumberReferencedInstances":"3",
            "ReferencedInstance":[{"SeriesInstanceUID":"s1","SopInstanceUID":"i1"}]},
           {"SeriesInstanceUID":"k","NumberReferencedInstances":"5",
            "ReferencedInstance":[{"SeriesInstanceUID":"s1","SopInstanceUID":"i2"},{"SeriesInstanceUID":"s2"}]}]})",
         {"s1", "s2"}, {"i1", "i2"}, {{"k", "5"}}},
        {"an entry without its own UID still references",
         R"({"KeyObjectList":[{"ReferencedInstance":[{"SeriesInstanceUID":"s"}]}]})", {"s"}, {}, {}},
        {"an instance with only a SOP UID",
         R"({"KeyObjectList":[{"ReferencedInstance":[{"SopInstanceUID":"i"},{"SeriesInstanceUID":7}]}]})",
         {}, {"i"}, {}},
        {"references that are not all objects count for nothing",
         R"({"KeyObjectList":[{"SeriesInstanceUID":"k","ReferencedInstance":[{"SeriesInstanceUID":"s"},3]}]})",
         {}, {}, {{"k", "0"}}},
        {"an element that is not an object", R"({"KeyObjectList":[{"SeriesInstanceUID":"k"},"x"]})", {}, {}, {}},
        {"not an array", R"({"KeyObjectList":{"SeriesInstanceUID":"k"}})", {}, {}, {}},
        {"not an object", R"([{"KeyObjectList":[]}])", {}, {}, {}},
        {"cut short", R"({"KeyObjectList":[{"SeriesInstanceUID":"k")", {}, {}, {}},
        {"invalid UTF-8", "{\"KeyObjectList\":[{\"SeriesInstanceUID\":\"\xff\"}]}", {}, {}, {}},
    };
    auto operation = LoadKeyObjectListOperation::create(std::nullopt, nullptr, {{"StudyInstanceUID", "1"}}, "", {});
    for (const auto& c : cases) {
        // One operation serves all cases, and a stale count is planted before each parse. Parsing
        // must therefore replace the earlier sets and counts even when it rejects the document.
        operation->setNumberOfReferencedSeries({{"stale", "1"}});
        operation->parseKeyObjectJsonWithData(base::Data(c.json));
        EXPECT_EQ(operation->koReferencedSeriesUID(), c.series) << c.name;
        EXPECT_EQ(operation->koReferencedSOPInstanceUID(), c.sops) << c.name;
        EXPECT_EQ(operation->numberOfReferencedSeries(), c.counts) << c.name;
    }
    // The operation was created without an identifier, so it falls back on the one derived from
    // its parameters.
    EXPECT_EQ(operation->studyIdentifier(), Utilities::identifierForStudyParams({{"StudyInstanceUID", "1"}}));
    EXPECT_EQ(operation->KO_LIST_INFO(), "KOListInfo");
    EXPECT_EQ(operation->NUMBER_OF_REFERENCED_INSTANCES(), "NumberReferencedInstances");
}

}  // namespace
