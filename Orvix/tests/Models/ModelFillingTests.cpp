/*
 * Checks how model objects take their fields from text, one key at a time with setValueForKey or
 * from XML with parseFromXML and populateFromXmlElement. The XML routes turn an element's name
 * into a key, and the class receiving it converts the text to the field's type or logs the key as
 * unknown. The two routes treat empty elements differently: parseFromXML clears the field,
 * populateFromXmlElement skips it. The warnings are written only while verbose logging is on,
 * which the fixture ensures. The last tests cover copying between series, the fields an exam shows
 * and an instance that refers to itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/PopulateFromXmlElement.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

class ModelFillingTest : public ::testing::Test {
protected:
    // The setting is shared by the whole process, and one test below turns it off. Setting it for
    // each test keeps the log checks independent of test order.
    ModelFillingTest() { base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultLogging); }

    static TreeNode::Ref tree(std::string_view text) { return XMLParser::create()->parseXMLFileWithData(text); }
    // Gives null for text that does not parse. The callers dereference the result at once, so they
    // must pass well-formed XML.
    static ZTXmlElement::Ref element(std::string_view text) {
        auto document = ZTXmlDocument::createWithData(text);
        return document ? document->root() : nullptr;
    }

    ScopedAppBundle bundle;
};

TEST_F(ModelFillingTest, PersonNamesTakeTheirDisplayFormOnStudiesAndStayRawOnFolders) {
    // The part after "=" is used if it holds more than blanks, otherwise the part before it. Of
    // that part the first two "^" components are trimmed and joined with ", ", and later
    // components are dropped. An empty given name takes the comma with it, but an empty family
    // name does not: "^Given" becomes ", Given".
    const std::pair<const char*, const char*> cases[] = {
        {"Family^Given", "Family, Given"},
        {"Family", "Family"},
        {"Family^", "Family"},
        {"Family^Given^Middle^Prefix", "Family, Given"},
        {" Family ^ Given ", "Family, Given"},
        // Unicode white space is trimmed like blanks: no-break, em and ideographic spaces.
        {"\xC2\xA0" "Family\xC2\xA0^\xE2\x80\x83Given\xE3\x80\x80", "Family, Given"},
        {"^Given", ", Given"},
        {"Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E", "\xE5\xB1\xB1\xE7\x94\xB0, \xE5\xA4\xAA\xE9\x83\x8E"},
        {"Family^Given=", "Family, Given"},
        {"Family^Given= ", "Family, Given"},
        {"", ""},
    };
    for (const auto& [raw, shown] : cases) {
        SCOPED_TRACE(raw);
        auto study = Study::create();
        // The name rule belongs to setting by key; the plain setter stores the text as it is, as
        // the import test below shows.
        study->setValueForKey("patientName", std::string(raw));
        EXPECT_EQ(study->patientName(), shown);
        auto series = Series::create();
        series->setValueForKey("patientName", std::string(raw));
        EXPECT_EQ(series->patientName(), shown);
        auto folder = Folder::create();
        folder->setValueForKey("patientName", std::string(raw));
        EXPECT_EQ(folder->patientName(), raw);
    }
    auto study = Study::create();
    // No value leaves the name unset, whereas the empty text in the table above gives an empty
    // name.
    study->setValueForKey("patientName", std::nullopt);
    EXPECT_FALSE(study->patientName());
}

TEST_F(ModelFillingTest, ParseFromXMLAssignsEveryChildAndClearsWithEmptyElements) {
    // Child names may start with a capital or a small letter, as StudyDate and studyTime do. In "
    // -12abc" the blanks are skipped and reading stops at the first character that is no digit,
    // which gives -12.
    auto node = tree(R"(<Instance>
        <PatientID>123</PatientID><StudyDate>20240105</StudyDate><studyTime>1030</studyTime>
        <SeriesInstanceUID>1.2.3</SeriesInstanceUID><InstanceNumber>  -12abc</InstanceNumber>
        <VisibleOnClient>false</VisibleOnClient><SopClassUID>1.2.840</SopClassUID></Instance>)");
    auto instance = Instance::create();
    instance->parseFromXML(*node);
    EXPECT_EQ(instance->patientID(), "123");
    EXPECT_EQ(instance->studyDate(), "20240105");
    EXPECT_EQ(instance->studyTime(), "1030");
    EXPECT_EQ(instance->seriesInstanceUID(), "1.2.3");
    EXPECT_EQ(instance->instanceNumber(), -12);
    EXPECT_FALSE(instance->visibleOnClient());
    EXPECT_EQ(instance->sopClassUID(), "1.2.840");

    // An element without text clears a text field and sets the typed ones to their zero.
    instance->parseFromXML(*tree("<I><PatientID/><InstanceNumber></InstanceNumber><VisibleOnClient/></I>"));
    EXPECT_FALSE(instance->patientID());
    EXPECT_EQ(instance->instanceNumber(), 0);
    EXPECT_FALSE(instance->visibleOnClient());
    // The second document has no element for the study date, so the earlier value stays; only
    // elements that are present clear anything.
    EXPECT_EQ(instance->studyDate(), "20240105");

    auto report = StructuredReport::create();
    report->parseFromXML(*tree("<R><ReportType>RIS</ReportType><ReportURL>https://s.example/r/1.pdf</ReportURL></R>"));
    EXPECT_EQ(report->reportType(), 1u);
    EXPECT_EQ(report->reportURL()->absoluteString(), "https://s.example/r/1.pdf");
    report->parseFromXML(*tree("<R><ReportType/><ReportURL/></R>"));
    EXPECT_EQ(report->reportType(), 0u);
    EXPECT_FALSE(report->reportURL());
}

TEST_F(ModelFillingTest, TypedFieldsConvertTheirTextExplicitly) {
    // The start of the text decides. Blanks, a sign and leading zeros are passed over, so "  +007"
    // is true because of the 7, while "000" runs out of digits and is false.
    const std::pair<const char*, bool> visibility[] = {
        {"true", true}, {"YES", true}, {"t", true}, {"  +007", true}, {"1", true},
        {"false", false}, {"NO", false}, {"0", false}, {"000", false}, {"", false}, {"x", false},
    };
    for (const auto& [text, visible] : visibility) {
        // A new series starts out visible, so a false result for "" or "x" shows that the text was
        // converted and not skipped.
        auto series = Series::create();
        series->setValueForKey("visibleOnClient", std::string(text));
        EXPECT_EQ(series->visibleOnClient(), visible) << text;
    }
    EXPECT_TRUE(Series::create()->visibleOnClient());

    // Text without a leading number gives 0 and is not an error. Both ends of the signed 64-bit
    // range still convert exactly; a number beyond them is refused, as the next test shows.
    const std::pair<const char*, std::int64_t> numbers[] = {
        {"7", 7}, {" 42 ", 42}, {"+3", 3}, {"-5", -5}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, number] : numbers) {
        auto instance = Instance::create();
        instance->setValueForKey("instanceNumber", std::string(text));
        EXPECT_EQ(instance->instanceNumber(), number) << text;
        auto volume = Volume::create();
        volume->setValueForKey("depth", std::string(text));
        EXPECT_EQ(volume->depth(), number) << text;
    }

    // Only the exact text "RIS" gives 1. Letter case and a leading blank both count, and other
    // text falls back to 0 without being refused.
    const std::pair<const char*, std::uint64_t> types[] = {{"RIS", 1}, {"ris", 0}, {"SR", 0}, {" RIS", 0}};
    for (const auto& [text, type] : types) {
        auto report = StructuredReport::create();
        report->setValueForKey("reportType", std::string(text));
        EXPECT_EQ(report->reportType(), type) << text;
    }
}

TEST_F(ModelFillingTest, UnconvertibleTextsAreLoggedAndLeaveTheFieldAsItWas) {
    auto instance = Instance::create();
    // A value other than zero is set first, so keeping the field can be told apart from resetting
    // it.
    instance->setInstanceNumber(4);
    auto report = StructuredReport::create();
    report->setReportURL(net::URL::parse("https://server.example/reports/1.pdf"));
    LogCapture log;
    // This number is beyond the 64-bit range. It is neither cut to the largest value nor turned
    // into 0, and the field keeps its 4.
    instance->setValueForKey("instanceNumber", std::string("99999999999999999999"));
    // A relative path, a text that is no URL and addresses with the file and javascript schemes
    // are all refused, and each attempt logs its own line.
    for (const char* text : {"/reports/2.pdf", "not a url", "file:///etc/passwd", "javascript:alert(1)"})
        report->setValueForKey("reportURL", std::string(text));
    EXPECT_EQ(instance->instanceNumber(), 4);
    EXPECT_EQ(report->reportURL()->absoluteString(), "https://server.example/reports/1.pdf");
    // Comparing the whole list also fixes the order and shows that nothing else was logged. The
    // lines name the key and the class but not the refused text.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "WARN Unconvertible value for key: instanceNumber for Instance. Ignoring",
                               "WARN Unconvertible value for key: reportURL for StructuredReport. Ignoring",
                               "WARN Unconvertible value for key: reportURL for StructuredReport. Ignoring",
                               "WARN Unconvertible value for key: reportURL for StructuredReport. Ignoring",
                               "WARN Unconvertible value for key: reportURL for StructuredReport. Ignoring",
                           }));
}

TEST_F(ModelFillingTest, KeysOutsideAClassTableAreLoggedByClassAndIgnored) {
    // The class name is the one the warning prints, which is not always the class of the object:
    // Exam and Folder report as Study, and Volume reports as Series.
    struct Case {
        std::function<std::shared_ptr<ModelObject>()> make;
        const char* className;
    };
    const Case cases[] = {
        {[] { return Patient::create(); }, "Patient"},
        {[] { return Study::create(); }, "Study"},
        {[] { return Exam::create(); }, "Study"},
        {[] { return Series::create(); }, "Series"},
        {[] { return Volume::create(); }, "Series"},
        {[] { return Instance::create(); }, "Instance"},
        {[] { return StructuredReport::create(); }, "StructuredReport"},
        {[] { return Folder::create(); }, "Study"},
        {[] { return NonDicomInstance::create(); }, "NonDicomInstance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        LogCapture log;
        // SeriesList is treated as a key like any other child and its content is not entered, so
        // two children give exactly two warnings and none for the inner Series.
        c.make()->parseFromXML(*tree("<X><Bogus>1</Bogus><SeriesList><Series/></SeriesList></X>"));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   std::string("WARN Unknown key: bogus for ") + c.className + ". Ignoring",
                                   std::string("WARN Unknown key: seriesList for ") + c.className + ". Ignoring",
                               }));
    }
    // Verbose lines only: with logging off nothing is written.
    base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultLogging);
    LogCapture log;
    Study::create()->setValueForKey("bogus", std::string("1"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ModelFillingTest, ServerXMLNeverSetsIdentityKeysReferencesOrPictures) {
    // A genuine key is 145 characters long, so the forged one is not turned away merely because of
    // its length.
    const std::string forged(145, 'x');
    auto series = Series::create();
    auto report = StructuredReport::create();
    auto document = NonDicomInstance::create();
    auto volume = Volume::create();
    LogCapture log;
    // Both spellings are tried because an element named PDFInstance arrives as pDFInstance: only
    // its first letter is made small.
    for (const char* key : {"hashedStudyKey", "hashedSeriesKey", "PDFInstance", "pDFInstance"})
        series->setValueForKey(key, forged);
    report->setValueForKey("hashedSeriesKey", forged);
    document->setValueForKey("hashedNonDicomInstanceKey", forged);
    document->setValueForKey("hashedStudyKey", forged);
    volume->setValueForKey("thumbnail", std::string("89504e47"));
    // The getters still return keys, but not the forged text.
    EXPECT_NE(series->hashedStudyKey(), forged);
    EXPECT_NE(series->hashedSeriesKey(), forged);
    EXPECT_FALSE(series->isPDF());
    EXPECT_NE(report->hashedSeriesKey(), forged);
    EXPECT_NE(document->hashedNonDicomInstanceKey(), forged);
    EXPECT_NE(document->hashedStudyKey(), forged);
    EXPECT_FALSE(volume->thumbnail());
    // One warning for each refused value: four on the series, one on the report, two on the
    // document and one on the volume.
    EXPECT_EQ(log.linesStartingWith("WARN Unknown key: ").size(), 8u);
}

TEST_F(ModelFillingTest, TheBuilderSkipsEmptyChildrenAndTakesTheLaterDuplicate) {
    // The attribute and the root's own text are ignored. studyDate and StudyDate become the same
    // key, so the later one wins, and the blanks around A17 are kept.
    auto study = populateFromXmlElement<Study>(*element(R"(<Study a="1">ignored own text
        <PatientID>00123</PatientID><PatientName></PatientName><Undeclared>x</Undeclared>
        <studyDate>20240101</studyDate><StudyDate>20240202</StudyDate>
        <AccessionNumber> A17 </AccessionNumber><Nested><StudyTime>1200</StudyTime></Nested></Study>)"));
    EXPECT_EQ(study->patientID(), "00123");
    EXPECT_FALSE(study->patientName());
    EXPECT_EQ(study->studyDate(), "20240202");
    EXPECT_EQ(study->accessionNumber(), " A17 ");
    // StudyTime sits inside Nested, and only direct children of the root are read.
    EXPECT_FALSE(study->studyTime());

    auto instance = populateFromXmlElement<Instance>(*element("<Instance><InstanceNumber>7</InstanceNumber></Instance>"));
    EXPECT_EQ(instance->instanceNumber(), 7);

    // An empty element still gives an object, every field unset; a person name goes through the rule.
    auto empty = populateFromXmlElement<Series>(*element("<Series/>"));
    EXPECT_FALSE(empty->seriesInstanceUID());
    EXPECT_TRUE(empty->visibleOnClient());
    // The builder applies the name rule of the class it fills, so the same element gives "A, B" on
    // a study and the raw "A^B" on a folder.
    EXPECT_EQ(populateFromXmlElement<Study>(*element("<S><PatientName>A^B</PatientName></S>"))->patientName(), "A, B");
    EXPECT_EQ(populateFromXmlElement<Folder>(*element("<F><PatientName>A^B</PatientName></F>"))->patientName(), "A^B");
}

TEST_F(ModelFillingTest, TheTwoFillingRulesDifferOnEmptyElements) {
    // The difference matters most for a field that starts out true: the same empty element leaves
    // the series visible by one route and hides it by the other.
    const char* text = "<Series><Modality/><VisibleOnClient/></Series>";
    auto byBuilder = populateFromXmlElement<Series>(*element(text));
    auto byTree = Series::create();
    // Set beforehand so that the clearing can be seen; on a new series an unset modality would
    // prove nothing.
    byTree->setModality("CT");
    byTree->parseFromXML(*tree(text));
    EXPECT_TRUE(byBuilder->visibleOnClient());  // skipped
    EXPECT_FALSE(byTree->visibleOnClient());    // cleared
    EXPECT_FALSE(byTree->modality());
}

TEST_F(ModelFillingTest, ElementNamesTurnIntoKeysByTheirFirstCharacter) {
    EXPECT_EQ(ModelObject::keyForElementName("StudyInstanceUID"), "studyInstanceUID");
    EXPECT_EQ(ModelObject::keyForElementName("studyDate"), "studyDate");
    // Only the first character changes, even in a run of capitals, so the key for this name is not
    // "pdfInstance".
    EXPECT_EQ(ModelObject::keyForElementName("PDFInstance"), "pDFInstance");
    // The first character is lowered, not the first byte: C3 84 becomes C3 A4, so here it is the
    // second byte that changes.
    EXPECT_EQ(ModelObject::keyForElementName("\xC3\x84rzte"), "\xC3\xA4rzte");  // "Ärzte"
    EXPECT_EQ(ModelObject::keyForElementName("\xC3"), "\xC3");                    // not UTF-8: as it is
    EXPECT_EQ(ModelObject::keyForElementName(""), "");
}

TEST_F(ModelFillingTest, ImportsCopyTheirFieldsAndNeverTheKeys) {
    auto source = Series::create();
    source->setPatientID("P");
    // The issuer and the series URL further down are set on the source although the import leaves
    // them out; the checks below rely on that.
    source->setIssuerOfPatientID("issuer");
    source->setPatientName("Family^Given");
    source->setRepositoryName("R");
    source->setStudyInstanceUID("1.2");
    source->setSeriesURL("https://s.example/series");
    source->setSeriesInstanceUID("1.2.3");
    source->setVisibleOnClient(false);
    // Both keys are given recognisable texts, so a copied key would show up at once in the new
    // series.
    source->setHashedStudyKey("study key");
    source->setHashedSeriesKey("series key");

    auto copy = Series::create();
    copy->importPropertyValuesFromSeries(*source);
    EXPECT_EQ(copy->patientID(), "P");
    EXPECT_EQ(copy->patientName(), "Family^Given");  // plain setters: no person-name rule
    EXPECT_FALSE(copy->issuerOfPatientID());
    EXPECT_EQ(copy->studyInstanceUID(), "1.2");
    EXPECT_FALSE(copy->seriesURL());
    EXPECT_EQ(copy->seriesInstanceUID(), "1.2.3");
    // Visibility starts out true, so false here can only have come from the source.
    EXPECT_FALSE(copy->visibleOnClient());
    EXPECT_NE(copy->hashedStudyKey(), "study key");
    EXPECT_NE(copy->hashedSeriesKey(), "series key");
}

TEST_F(ModelFillingTest, AnExamShowsItsMostRecentStudy) {
    auto study = [](const char* date, const char* time, const char* description) {
        auto s = Study::create();
        s->setStudyDate(std::string(date));
        s->setStudyTime(std::string(time));
        s->setStudyDescription(std::string(description));
        return s;
    };
    auto exam = Exam::create();
    // Set by hand to show that adding studies changes the fields the exam displays but not its
    // key.
    exam->setHashedStudyKey("exam key");
    auto second = study("20240302", "0900", "second");
    auto fifth = study("20240305", "0800", "fifth");
    auto third = study("20240303", "2300", "third");
    // The studies are added out of date order. The list keeps the order of adding, while the
    // displayed fields follow the latest date, 5 March.
    for (const auto& s : {second, fifth, third}) exam->addStudy(s);
    EXPECT_EQ(exam->studyDescription(), "fifth");
    EXPECT_EQ(exam->studies(), (std::vector<std::shared_ptr<Study>>{second, fifth, third}));
    EXPECT_EQ(exam->hashedStudyKey(), "exam key");

    // The dates are equal, so the time decides: 0801 is later than 0800.
    exam->addStudy(study("20240305", "0801", "later that day"));
    EXPECT_EQ(exam->studyDescription(), "later that day");
    // On a full tie the study that was added first stays on display.
    exam->addStudy(study("20240305", "0801", "same time, added later"));
    EXPECT_EQ(exam->studyDescription(), "later that day");
    // A study without a date does not displace one that has a date, even when it is added last.
    auto undated = Study::create();
    exam->addStudy(undated);
    EXPECT_EQ(exam->studyDescription(), "later that day");
}

TEST_F(ModelFillingTest, APDFReportItemRefersToItselfWithoutKeepingItselfAlive) {
    // Declared outside the block so that it can still be asked once the block's strong references
    // are gone.
    std::weak_ptr<Instance> watched;
    {
        auto instance = Instance::create();
        // The instance is handed a reference to itself. If it held that strongly, it would keep
        // itself alive for good and the check after the block would fail.
        instance->setIsPDF(instance);
        std::shared_ptr<Instance> out;
        EXPECT_TRUE(instance->isPDF(&out));
        EXPECT_EQ(out, instance);
        EXPECT_TRUE(instance->isPDF());
        watched = instance;
    }
    EXPECT_TRUE(watched.expired());
    // When the answer is no, the output pointer must stay as it was, here null.
    std::shared_ptr<Instance> untouched;
    EXPECT_FALSE(Series::create()->isPDF(&untouched));
    EXPECT_FALSE(untouched);
    EXPECT_FALSE(NonDicomInstance::create()->isPDF(&untouched));
}

}  // namespace
