#pragma once
#include <string>
#include <vector>

namespace refserver {

// The server's study catalogue: synthetic patients with DICOM studies and a non-DICOM folder, consistent with the
// one volume the server renders (every image series has the phantom's 128 slices of 256 x 256). It is one fixed
// table (Catalogue.cpp), the same in every process, so tests and the demo can rely on what is in it; README.md
// lists it. Immutable: safe on any thread.

// One item of a structured report's content tree.
struct ContentItem {
    std::string valueType;    // "CONTAINER", "TEXT", "NUM" or "IMAGE"
    std::string codeMeaning;  // the heading
    std::string text;         // TEXT: the text; NUM: the number; IMAGE: the SOP instance UID
    std::string units;        // NUM: the units
    std::vector<ContentItem> children;
};

struct CatalogueSeries {
    std::string seriesInstanceUID;
    std::string modality;  // "CT", "MR", "KO", "SR", "DOC"
    std::string description;
    std::string date;  // yyyyMMdd
    std::string time;  // HHmmss
    std::string number;
    std::string institution;
    std::string performingPhysician;
    std::string sopClassUID;  // of its instances
    int instanceCount = 1;
    // How its thumbnail is rendered from the phantom; an empty type: the series has no pictures (404).
    std::string thumbnailType;  // "image/jpeg" or "image/png"
    int thumbnailSlice = 64;
    double windowWidth = 400;
    double windowCenter = 40;
    // SR series: the report's content tree.
    std::vector<ContentItem> content;
    // KO series: the instances its key object selects (series UID, SOP instance UID).
    std::vector<std::pair<std::string, std::string>> keyImages;
};

struct CataloguePatient {
    std::string id;
    std::string issuer;
    std::string name;  // DICOM person name ("FAMILY^GIVEN")
    std::string birthDate;
    std::string sex;
};

struct CatalogueStudy {
    int patient = 0;  // index into Catalogue::patients
    std::string repository;
    std::string studyInstanceUID;
    std::string accessionNumber;
    std::string date;
    std::string time;
    std::string description;
    std::string referringPhysician;
    std::vector<CatalogueSeries> series;
    // A report the server offers only as a document at /zentile/data/reports/ID (RIS); empty: none.
    std::string risReportID;
    std::string risReportText;

    // The distinct modalities of its series, in series order, joined by "\".
    std::string modalities() const;
};

struct CatalogueDocument {
    std::string uid;
    std::string description;
    std::string mimeType;  // "application/pdf" or "image/png"
    std::string date;
    std::string time;
    std::string institution;
    std::string thumbnailType;  // "image/jpeg" or "image/png"
    bool relativeThumbnailURL = false;  // the list names its thumbnail relative to the server
    int pages = 1;                      // of a PDF
    std::string loadQuery;              // after the load URL ("?part=1"), or nothing
};

struct CatalogueFolder {
    int patient = 0;
    std::string repository;
    std::string uuid;
    std::string date;
    std::string time;
    std::string description;
    std::vector<CatalogueDocument> documents;
};

struct Catalogue {
    std::vector<CataloguePatient> patients;
    std::vector<CatalogueStudy> studies;
    std::vector<CatalogueFolder> folders;

    const CatalogueStudy* study(const std::string& studyInstanceUID) const;
    const CatalogueFolder* folder(const std::string& uuid) const;
    // The series and its study.
    const CatalogueSeries* series(const std::string& seriesInstanceUID, const CatalogueStudy** study = nullptr) const;
    const CatalogueDocument* document(const std::string& uid, const CatalogueFolder** folder = nullptr) const;
    const CatalogueStudy* studyWithRISReport(const std::string& id) const;
};

const Catalogue& catalogue();

// The SOP class UIDs the catalogue uses.
inline constexpr const char* kCTImageStorage = "1.2.840.10008.5.1.4.1.1.2";
inline constexpr const char* kMRImageStorage = "1.2.840.10008.5.1.4.1.1.4";
inline constexpr const char* kKeyObjectSelection = "1.2.840.10008.5.1.4.1.1.88.59";
inline constexpr const char* kComprehensiveSR = "1.2.840.10008.5.1.4.1.1.88.33";
inline constexpr const char* kEncapsulatedPDF = "1.2.840.10008.5.1.4.1.1.104.1";

// The SOP instance UID of an instance of a series (numbered from 1).
std::string instanceUID(const CatalogueSeries& series, int number);

} // namespace refserver
