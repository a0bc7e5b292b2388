/*
 * Builds study manager documents from nested string helpers and checks the table of volumes that
 * StudyManager makes of them. The parser walks from patient to study to series, hands the outer
 * values down to each volume and files it under its series UID, in document order. The tests then
 * look volumes up by series or by name, follow thumbnails from hexadecimal text to image, and
 * compare a reset, which empties the table first, with a plain parse, which adds to it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "platform/graphics/Image.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

// Two capital digits per byte; the third character of the buffer holds the terminator that
// snprintf writes.
std::string hexOf(const base::Data& data) {
    std::string hex;
    char pair[3];
    for (std::size_t i = 0; i < data.length(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", data.bytes()[i]);
        hex += pair;
    }
    return hex;
}

// A real picture, 3 pixels wide and 2 high. At four bytes a pixel a row takes 12 bytes and the
// whole image 24, which is the bound of the loop.
std::string pngHex() {
    auto pixels = std::make_unique<std::uint8_t[]>(4 * 3 * 2);
    for (int i = 0; i < 24; ++i) pixels[i] = 0xff;
    return hexOf(ui::Image::create(3, 2, 12, std::move(pixels))->pngData());
}

// Text that does not parse is recorded as a test failure and gives null. Callers dereference the
// result directly, so the text passed in must be well formed.
ZTXmlElement::Ref stateElement(const std::string& text) {
    auto document = ZTXmlDocument::createWithData(text);
    EXPECT_TRUE(document) << text;
    return document ? document->root() : nullptr;
}

std::string volume(const std::string& name, const std::string& extra = "") {
    return "<Volume><Name>" + name + "</Name>" + extra + "</Volume>";
}

// An empty uid leaves the Uid element out, which differs from study below: there the caller passes
// the element itself and can also send an empty one.
std::string series(const std::string& uid, const std::string& volumes) {
    return "<Series>" + (uid.empty() ? "" : "<Uid>" + uid + "</Uid>") + "<Description>" + uid +
           " series</Description><VolumeList>" + volumes + "</VolumeList></Series>";
}

std::string study(const std::string& request, const std::string& uid, const std::string& seriesList) {
    return "<Study><RequestIdentifier>" + request + "</RequestIdentifier>" + uid +
           "<Description>Chest</Description><SeriesList>" + seriesList + "</SeriesList></Study>";
}

// The helpers insert their arguments unescaped, so an ampersand in a request has to be passed as
// "&amp;".
std::string manager(const std::string& studies, const std::string& patientID = "P-1") {
    return "<StudyManager><PatientListChangedAndDataLoadComplete>1</PatientListChangedAndDataLoadComplete>"
           "<PatientList><Patient><ID>" + patientID + "</ID><StudyList>" + studies +
           "</StudyList></Patient></PatientList></StudyManager>";
}

class StudyManagerTest : public ::testing::Test {
protected:
    ScopedAppBundle bundle;
};

TEST_F(StudyManagerTest, VolumesAreFiledBySeriesInDocumentOrder) {
    // The first study covers the complete case and holds an unknown element among its series,
    // which is skipped. The second has an empty study UID and two series without any UID, so their
    // volumes meet in one placeholder list.
    const std::string text = manager(
        study("StudyInstanceUID=1.2&amp;DicomRepository=ARCH1", "<Uid>1.2</Uid>",
              series("1.2.1", volume("axial", "<Depth>12</Depth><Label>Axial</Label>") + volume("coronal")) +
                  series("1.2.2", volume("sagittal", "<Depth> -3x</Depth>")) + "<Other/>") +
        study("DicomRepository=ARCH2", "<Uid></Uid>", series("", volume("lost")) + series("", volume("found"))));
    auto studyManager = StudyManager::create(*stateElement(text));

    auto first = studyManager->volumesForSeriesUID("1.2.1");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    const Volume& axial = *(*first)[0];
    EXPECT_EQ(axial.volumeName(), "axial");
    EXPECT_EQ(axial.depth(), 12);
    EXPECT_EQ(axial.label(), "Axial");
    EXPECT_EQ(axial.patientID(), "P-1");
    EXPECT_EQ(axial.studyDescription(), "Chest");
    EXPECT_EQ(axial.seriesDescription(), "1.2.1 series");
    EXPECT_EQ(axial.studyInstanceUID(), "1.2");
    EXPECT_EQ(axial.seriesInstanceUID(), "1.2.1");
    EXPECT_EQ(axial.repositoryName(), "ARCH1");
    EXPECT_FALSE(axial.thumbnail());
    EXPECT_FALSE(axial.accessionNumber());
    EXPECT_EQ((*first)[1]->depth(), 0);  // no Depth
    // The text is " -3x": leading space is skipped, the sign is kept and reading stops at the
    // first character that is no digit.
    EXPECT_EQ(studyManager->volumesForSeriesUID("1.2.2")->at(0)->depth(), -3);

    // Missing UIDs file under the placeholders, and series that share a UID share a list.
    auto unknown = studyManager->volumesForSeriesUID("UnknownSeriesInstanceUID");
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->size(), 2u);
    EXPECT_EQ((*unknown)[0]->volumeName(), "lost");
    EXPECT_EQ((*unknown)[1]->volumeName(), "found");
    EXPECT_EQ((*unknown)[0]->studyInstanceUID(), "UnknownStudyInstanceUID");
    EXPECT_EQ((*unknown)[0]->repositoryName(), "ARCH2");
    EXPECT_FALSE(studyManager->volumesForSeriesUID("1.9"));

    std::vector<std::string> names;
    for (const auto& v : studyManager->allVolumes()) names.push_back(*v->volumeName());
    EXPECT_EQ(names, (std::vector<std::string>{"axial", "coronal", "sagittal", "lost", "found"}));
    EXPECT_FALSE(studyManager->hasThumbnailImages());
}

// The request is split at ampersands and then at equals signs, and the part after the first equals
// sign is the name, so "A=B" gives A. A later entry wins over an earlier one, and the key is
// case-sensitive. "DicomRepository=" gives an empty name, but the bare key gives none. Percent
// signs and plus signs are passed on undecoded.
TEST_F(StudyManagerTest, TheRepositoryIsTheLastDicomRepositoryEntry) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"StudyInstanceUID=1.2.3&amp;DicomRepository=ARCH1", "ARCH1"},
        {"DicomRepository=A&amp;DicomRepository=B", "B"},
        {"DicomRepository=A=B", "A"},
        {"dicomrepository=A", std::nullopt},
        {"DicomRepository=", ""},
        {"DicomRepository", std::nullopt},
        {"DicomRepository=%41+B", "%41+B"},
        {"", std::nullopt},
    };
    for (const auto& [request, repository] : cases) {
        auto studyManager = StudyManager::create(*stateElement(manager(study(request, "<Uid>1</Uid>", series("s", volume("v"))))));
        EXPECT_EQ(studyManager->allVolumes().at(0)->repositoryName(), repository) << request;
    }
    // Request, patient ID and UIDs are missing altogether here; the volume is still filed, and the
    // values without a placeholder stay absent.
    auto withoutRequest = StudyManager::create(*stateElement(
        "<StudyManager><PatientList><Patient><StudyList><Study><SeriesList>" + series("s", volume("v")) +
        "</SeriesList></Study></StudyList></Patient></PatientList></StudyManager>"));
    EXPECT_FALSE(withoutRequest->allVolumes().at(0)->repositoryName());
    EXPECT_FALSE(withoutRequest->allVolumes().at(0)->patientID());
}

// The flag for thumbnails answers whether any volume came with thumbnail text, not whether a
// picture could be decoded from it, so the two expectations differ in four of the cases.
TEST_F(StudyManagerTest, HexThumbnailsDecodeOrAreLoggedAndLeftOut) {
    struct Case {
        const char* name;
        std::string thumbnail;  // the element's text
        bool hasThumbnails;
        bool decoded;
        bool logged;
    };
    // The cut picture keeps 60 digits, or 30 bytes: more than the 8-byte PNG signature, but less
    // than the 33 bytes that signature and header chunk need together. Empty text counts as no
    // thumbnail and causes no warning.
    const Case cases[] = {
        {"picture", pngHex(), true, true, false},
        {"empty text", "", false, false, false},
        {"hexadecimal but no picture", "0011223344", true, false, true},
        {"not hexadecimal", "zz-not-hex", true, false, true},
        {"picture cut short", pngHex().substr(0, 60), true, false, true},
        {"odd length", "0x89504", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto studyManager = StudyManager::create(*stateElement(manager(study(
            "DicomRepository=R", "<Uid>1</Uid>",
            series("s", volume("v", "<Thumbnail>" + c.thumbnail + "</Thumbnail>") + volume("plain"))))));
        EXPECT_EQ(studyManager->hasThumbnailImages(), c.hasThumbnails);
        auto thumbnail = studyManager->volumesForSeriesUID("s")->at(0)->thumbnail();
        EXPECT_EQ(thumbnail != nullptr, c.decoded);
        if (thumbnail) {
            EXPECT_EQ(thumbnail->width(), 3);
        }
        // Exactly one warning is expected for a bad thumbnail, so the plain volume beside it must
        // not add another.
        EXPECT_EQ(log.linesStartingWith("WARNING An image stack's thumbnail is no picture").size(), c.logged ? 1u : 0u);
    }
}

// The list fetched before the reset still holds volume a afterwards, so a caller may go on using
// it while the table is rebuilt. In the table, "kept" loses b and holds c alone, and the thumbnail
// flag is worked out anew. The later parse adds d, which makes two.
TEST_F(StudyManagerTest, AResetReplacesTheTableButNotListsHandedOut) {
    auto studyManager = StudyManager::create(*stateElement(manager(study(
        "DicomRepository=R", "<Uid>1</Uid>",
        series("old", volume("a", "<Thumbnail>" + pngHex() + "</Thumbnail>")) + series("kept", volume("b"))))));
    auto oldList = studyManager->volumesForSeriesUID("old");
    EXPECT_TRUE(studyManager->hasThumbnailImages());

    studyManager->resetWithXMLElement(*stateElement(manager(study("DicomRepository=R", "<Uid>1</Uid>", series("kept", volume("c"))))));
    EXPECT_FALSE(studyManager->volumesForSeriesUID("old"));
    EXPECT_EQ(studyManager->volumesForSeriesUID("kept")->size(), 1u);
    EXPECT_EQ(studyManager->volumesForSeriesUID("kept")->at(0)->volumeName(), "c");
    EXPECT_FALSE(studyManager->hasThumbnailImages());
    ASSERT_EQ(oldList->size(), 1u);
    EXPECT_EQ(oldList->at(0)->volumeName(), "a");

    // Parsing without a reset adds to the table.
    studyManager->parseStudyManagerXMLElement(*stateElement(manager(study("", "<Uid>1</Uid>", series("kept", volume("d"))))));
    EXPECT_EQ(studyManager->volumesForSeriesUID("kept")->size(), 2u);

    studyManager->resetWithXMLElement(*stateElement("<StudyManager/>"));
    EXPECT_TRUE(studyManager->volumesForSeries().empty());
    EXPECT_TRUE(studyManager->allVolumes().empty());
}

// Without a series the search covers the whole table, and the first match in document order wins,
// so "shared" comes from s1. With a series it stays inside that one: "only2" is not found in s1,
// and the unknown s9 does not widen the search to the others. Names are case-sensitive.
TEST_F(StudyManagerTest, VolumesAreFoundByName) {
    auto studyManager = StudyManager::create(*stateElement(manager(study(
        "DicomRepository=R", "<Uid>1</Uid>",
        series("s1", volume("shared") + volume("")) + series("s2", volume("shared") + volume("only2"))))));
    auto inFirst = studyManager->volumeByName("shared", std::nullopt);
    ASSERT_TRUE(inFirst);
    EXPECT_EQ(inFirst->seriesInstanceUID(), "s1");
    EXPECT_EQ(studyManager->volumeByName("shared", "s2")->seriesInstanceUID(), "s2");
    EXPECT_EQ(studyManager->volumeByName("only2", std::nullopt)->seriesInstanceUID(), "s2");
    EXPECT_FALSE(studyManager->volumeByName("only2", "s1"));
    EXPECT_FALSE(studyManager->volumeByName("shared", "s9"));
    EXPECT_FALSE(studyManager->volumeByName("", "s1"));  // even though a volume has an empty name
    EXPECT_FALSE(studyManager->volumeByName(std::nullopt, std::nullopt));
    EXPECT_FALSE(studyManager->volumeByName("Shared", std::nullopt));
}

}  // namespace
