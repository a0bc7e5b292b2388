/*
 * Builds a fixed table of patients, studies and folders in memory and finds entries in it. The
 * first call of catalogue() runs build(), which fills the table through small helpers that derive
 * UIDs from one root; later calls return the same constant object. The lookups scan the vectors in
 * order and hand out pointers into them, or null when nothing matches, so a caller owns nothing it
 * receives. Studies and folders refer to patients by position, which ties them to the order of the
 * patient list.
 */
#include "Catalogue.h"

namespace refserver {

namespace {

// Studies take the branch ".1", series ".2" and folder documents ".9" below this root, so UIDs of
// different kinds cannot collide as long as the numbers within a branch stay unique.
const std::string kRoot = "2.25.31415926535";

std::string studyUID(int n) { return kRoot + ".1." + std::to_string(n); }
// The number counts across all studies, not within one: Catalogue::series() stops at the first
// match, so a reused number would hide the later series.
std::string seriesUID(int n) { return kRoot + ".2." + std::to_string(n); }

CatalogueSeries imageSeries(int n, const std::string& modality, const std::string& description,
                            const std::string& date, const std::string& time, const std::string& number,
                            const std::string& thumbnailType, int slice, double width, double center) {
    CatalogueSeries series;
    series.seriesInstanceUID = seriesUID(n);
    series.modality = modality;
    series.description = description;
    series.date = date;
    series.time = time;
    series.number = number;
    series.institution = "Reference Hospital";
    series.performingPhysician = "TECH^ALEX";
    // Any modality other than "MR" gets the CT storage class, so a further image modality needs
    // its own case here.
    series.sopClassUID = modality == "MR" ? kMRImageStorage : kCTImageStorage;
    series.instanceCount = 128; // the phantom's slices
    series.thumbnailType = thumbnailType;
    series.thumbnailSlice = slice;
    series.windowWidth = width;
    series.windowCenter = center;
    return series;
}

// Leaves thumbnailType empty, which makes the thumbnail route answer 404, and performingPhysician
// empty, which drops that element from the series list.
CatalogueSeries documentSeries(int n, const std::string& modality, const std::string& description,
                               const std::string& date, const std::string& time, const std::string& number,
                               const char* sopClassUID) {
    CatalogueSeries series;
    series.seriesInstanceUID = seriesUID(n);
    series.modality = modality;
    series.description = description;
    series.date = date;
    series.time = time;
    series.number = number;
    series.institution = "Reference Hospital";
    series.sopClassUID = sopClassUID;
    series.instanceCount = 1;
    return series;
}

Catalogue build() {
    Catalogue c;
    // The order counts: `patient` below is an index into this list, so a new patient belongs at
    // the end. "\xC3\x9C" is Ü in UTF-8; the escape ends there because the L after it is not a hex
    // digit.
    c.patients = {
        {"RS1001", "REFSERVER", "DOE^JANE", "19700315", "F"},
        {"RS1002", "REFSERVER", "SMITH^JOHN^A", "19551122", "M"},
        {"RS1003", "REFSERVER", "M\xC3\x9CLLER^ANNA", "19881201", "F"},
    };

    // Jane Doe: two studies of one exam (accession ACC1001) and an older MR study with a RIS report.
    CatalogueStudy chest;
    chest.patient = 0;
    chest.repository = "ARCHIVE";
    chest.studyInstanceUID = studyUID(1);
    chest.accessionNumber = "ACC1001";
    chest.date = "20240105";
    chest.time = "101500";
    chest.description = "CT CHEST ABDOMEN";
    chest.referringPhysician = "HOUSE^GREGORY";
    // Width 400 around centre 40 shows values from about -160 to 240; the lung window of the next
    // series, 1500 around -600, shows about -1350 to 150.
    chest.series.push_back(imageSeries(1, "CT", "Axial 1.0 mm", "20240105", "101800", "1", "image/jpeg", 64, 400, 40));
    chest.series.push_back(imageSeries(2, "CT", "Lung window", "20240105", "101800", "2", "image/png", 80, 1500, -600));
    auto keyObjects = documentSeries(3, "KO", "Key images", "20240105", "104500", "3", kKeyObjectSelection);
    // The pairs spell out by hand what instanceUID() yields, so the suffixes must lie within 1 to
    // 128, the instance numbers of series 1 and 2.
    keyObjects.keyImages = {{seriesUID(1), seriesUID(1) + ".40"},
                            {seriesUID(1), seriesUID(1) + ".64"},
                            {seriesUID(2), seriesUID(2) + ".80"}};
    // push_back stores a copy, so the key images have to be filled in before this; the same goes
    // for the report's content below.
    chest.series.push_back(keyObjects);
    auto report = documentSeries(4, "SR", "Radiology report", "20240105", "120000", "4", kComprehensiveSR);
    // A client makes the report's text by running each value straight on after what precedes it, starting lines
    // only at the names of containers and texts: the measurement and the key image stand in named containers of
    // their own, so that the text reads as a report.
    report.content = {
        {"CONTAINER", "Findings", "", "", {
            {"TEXT", "Impression", "No acute cardiopulmonary abnormality. Small hepatic cyst.", "", {}},
            {"CONTAINER", "Cyst diameter", "", "", {{"NUM", "Cyst diameter", "12", "mm", {}}}},
            {"CONTAINER", "Key image", "", "", {{"IMAGE", "", seriesUID(1) + ".64", "", {}}}},
        }},
        {"CONTAINER", "Recommendation", "", "", {
            {"TEXT", "Follow-up", "Ultrasound of the liver in six months.", "", {}},
        }},
    };
    chest.series.push_back(report);
    // The one encapsulated PDF in the table, and so the only series for which handlePdfInstance
    // finds an answer.
    chest.series.push_back(documentSeries(5, "DOC", "Referral letter", "20240104", "160000", "5", kEncapsulatedPDF));
    c.studies.push_back(chest);

    CatalogueStudy angio;
    angio.patient = 0;
    angio.repository = "ARCHIVE";
    angio.studyInstanceUID = studyUID(2);
    angio.accessionNumber = "ACC1001";
    angio.date = "20240105";
    angio.time = "113000";
    angio.description = "CT ANGIO CHEST";
    angio.referringPhysician = "HOUSE^GREGORY";
    // The UID number runs on from the previous study, while the series number starts again at "1"
    // within this one.
    angio.series.push_back(imageSeries(6, "CT", "Arterial phase", "20240105", "113400", "1", "image/jpeg", 50, 600, 150));
    c.studies.push_back(angio);

    CatalogueStudy head;
    head.patient = 0;
    head.repository = "ARCHIVE";
    head.studyInstanceUID = studyUID(3);
    head.accessionNumber = "ACC1002";
    head.date = "20230610";
    head.time = "083000";
    head.description = "MR HEAD";
    head.referringPhysician = "CUDDY^LISA";
    head.series.push_back(imageSeries(7, "MR", "T1 axial", "20230610", "083500", "1", "image/png", 64, 800, 0));
    head.series.push_back(imageSeries(8, "MR", "T2 axial", "20230610", "084500", "2", "image/jpeg", 70, 1200, 200));
    // A filled ID has two effects: studyWithRISReport() finds the study by it, and
    // structuredReportList() adds an entry that carries the report's address.
    head.risReportID = "ris-1003";
    head.risReportText = "MR head: no intracranial abnormality.";
    c.studies.push_back(head);

    // John Smith: one CT study and a folder of documents.
    CatalogueStudy brain;
    brain.patient = 1;
    brain.repository = "ARCHIVE";
    brain.studyInstanceUID = studyUID(4);
    brain.accessionNumber = "ACC2001";
    brain.date = "20240220";
    brain.time = "141000";
    brain.description = "CT HEAD";
    brain.referringPhysician = "WILSON^JAMES";
    brain.series.push_back(imageSeries(9, "CT", "Brain 5 mm", "20240220", "141500", "1", "image/jpeg", 100, 80, 40));
    c.studies.push_back(brain);

    // Anna Müller, in the second repository.
    CatalogueStudy knee;
    knee.patient = 2;
    knee.repository = "RESEARCH";
    knee.studyInstanceUID = studyUID(5);
    knee.accessionNumber = "ACC3001";
    knee.date = "20221130";
    knee.time = "160000";
    knee.description = "MR KNEE";
    knee.referringPhysician = "FOREMAN^ERIC";
    knee.series.push_back(imageSeries(10, "MR", "PD sagittal", "20221130", "160500", "1", "image/png", 64, 1000, 0));
    c.studies.push_back(knee);

    CatalogueFolder wound;
    wound.patient = 1;
    wound.repository = "ARCHIVE";
    wound.uuid = "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f";
    wound.date = "20240221";
    wound.time = "090000";
    wound.description = "Wound care documents";
    // The values go by position, so a member inserted in the middle of CatalogueDocument shifts
    // them. The `true` of the summary makes its thumbnail address relative to the server.
    wound.documents = {
        {kRoot + ".9.1", "Wound photograph", "image/png", "20240221", "091500", "Reference Clinic", "image/png", false, 1, ""},
        {kRoot + ".9.2", "Discharge summary", "application/pdf", "20240222", "170000", "Reference Clinic",
         "image/jpeg", true, 1, ""},
    };
    c.folders.push_back(wound);

    // Anna Müller: the items a cell shows itself, in every kind the viewer knows and one it does not.
    CatalogueFolder items;
    items.patient = 2;
    items.repository = "RESEARCH";
    items.uuid = "0c5e7a91-3d2b-4f6e-9a8c-1b2d3e4f5a6b";
    items.date = "20221201";
    items.time = "100000";
    items.description = "Knee clinic items";
    auto item = [](const std::string& uid, const std::string& description, const std::string& type, int pages,
                   const std::string& query) {
        // The 1 and the "" at the end only hold the places of pages and loadQuery, which the next
        // two lines overwrite.
        CatalogueDocument d{uid, description, type, "20221201", "101500", "Reference Clinic", "image/png", false, 1, ""};
        d.pages = pages;
        // Appended to the load URL as it stands, so it brings its own "?". The document handler
        // cuts the target at "?" and finds the document whatever the query says.
        d.loadQuery = query;
        return d;
    };
    items.documents = {
        item(kRoot + ".9.3", "Knee photograph", "image/jpeg", 1, "?frame=1"),
        item(kRoot + ".9.4", "Knee scan", "image/tiff", 1, ""),
        item(kRoot + ".9.5", "Knee sketch", "image/bmp", 1, "?copy=1"),
        item(kRoot + ".9.6", "Consent form", "application/pdf", 2, ""),
        item(kRoot + ".9.7", "Gait video", "video/mp4", 1, ""),
        item(kRoot + ".9.8", "Gait video (AVI)", "video/x-msvideo", 1, "?take=2"),
        item(kRoot + ".9.9", "Gait video (QuickTime)", "video/quicktime", 1, ""),
        item(kRoot + ".9.10", "Knee scan (old type)", "image/tif", 1, ""),
    };
    c.folders.push_back(items);
    return c;
}

} // namespace

// Jane Doe's chest study has the series CT, CT, KO, SR and DOC and gives "CT\KO\SR\DOC". A study
// without series gives an empty string.
std::string CatalogueStudy::modalities() const {
    std::vector<std::string> seen;
    std::string joined;
    for (const auto& s : series) {
        bool known = false;
        for (const auto& m : seen) known = known || m == s.modality;
        if (known) continue;
        seen.push_back(s.modality);
        // One backslash, the DICOM separator between multiple values; testing `joined` keeps it
        // from leading the list.
        if (!joined.empty()) joined += "\\";
        joined += s.modality;
    }
    return joined;
}

// The match is exact, and the pointer stays valid only while `studies` is unchanged, which holds
// for the constant table of catalogue().
const CatalogueStudy* Catalogue::study(const std::string& uid) const {
    for (const auto& s : studies)
        if (s.studyInstanceUID == uid) return &s;
    return nullptr;
}

const CatalogueFolder* Catalogue::folder(const std::string& uuid) const {
    for (const auto& f : folders)
        if (f.uuid == uuid) return &f;
    return nullptr;
}

// `owner` is written only on a match, so a caller that passes it must initialise it or read it
// only after checking the result.
const CatalogueSeries* Catalogue::series(const std::string& uid, const CatalogueStudy** owner) const {
    for (const auto& s : studies) {
        for (const auto& series : s.series) {
            if (series.seriesInstanceUID != uid) continue;
            if (owner) *owner = &s;
            return &series;
        }
    }
    return nullptr;
}

const CatalogueDocument* Catalogue::document(const std::string& uid, const CatalogueFolder** owner) const {
    for (const auto& f : folders) {
        for (const auto& d : f.documents) {
            if (d.uid != uid) continue;
            if (owner) *owner = &f;
            return &d;
        }
    }
    return nullptr;
}

const CatalogueStudy* Catalogue::studyWithRISReport(const std::string& id) const {
    // Studies without a RIS report have an empty ID; without the first test an empty `id` would
    // match the first of them.
    for (const auto& s : studies)
        if (!s.risReportID.empty() && s.risReportID == id) return &s;
    return nullptr;
}

const Catalogue& catalogue() {
    // C++ runs this initialisation once even when several threads arrive together, and the table
    // is constant afterwards, so readers need no lock.
    static const Catalogue table = build();
    return table;
}

// Series 1 with number 64 gives "2.25.31415926535.2.1.64". The number is not checked against
// instanceCount; callers keep within 1 to that count.
std::string instanceUID(const CatalogueSeries& series, int number) {
    return series.seriesInstanceUID + "." + std::to_string(number);
}

} // namespace refserver
