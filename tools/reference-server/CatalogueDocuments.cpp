/*
 * Turns catalogue entries into the text of the server's list answers: XML for studies, series,
 * documents, instances and reports, JSON for key objects. The XML functions share one pattern:
 * create a document with a root, append one element per entry, fill it through the field helpers,
 * and serialise it with text(). The helpers nest, since a study's fields include its patient's and
 * a series item repeats both. Nothing is kept between calls; the results depend on the arguments
 * alone.
 */
#include "CatalogueDocuments.h"

#include "Xml.h"

#include <cstdio>

namespace refserver::cataloguedocuments {

namespace {

// An empty value leaves the element out altogether, so in these lists a missing element and an
// empty value are the same thing.
void field(xmlNode* parent, const char* name, const std::string& value) {
    if (!value.empty()) xml::addChild(parent, name, value);
}

// The repository comes as its own argument because it belongs to the study or folder, not to the
// patient.
void patientFields(xmlNode* item, const CataloguePatient& patient, const std::string& repository) {
    field(item, "PatientID", patient.id);
    field(item, "IssuerOfPatientID", patient.issuer);
    field(item, "PatientName", patient.name);
    field(item, "PatientBirthDate", patient.birthDate);
    field(item, "PatientSex", patient.sex);
    field(item, "RepositoryName", repository);
}

void studyFields(xmlNode* item, const Catalogue& catalogue, const CatalogueStudy& study) {
    // at() throws std::out_of_range for an index outside the patient list, where operator[] would
    // read past its end.
    patientFields(item, catalogue.patients.at(study.patient), study.repository);
    field(item, "StudyInstanceUID", study.studyInstanceUID);
    field(item, "AccessionNumber", study.accessionNumber);
    field(item, "StudyDate", study.date);
    field(item, "StudyTime", study.time);
    field(item, "ReferringPhysiciansName", study.referringPhysician);
    field(item, "StudyDescription", study.description);
    field(item, "ModalitiesInStudy", study.modalities());
}

// Goes into the same flat element as studyFields(), which is why the names carry their level:
// StudyDate there, SeriesDate here.
void seriesFields(xmlNode* item, const CatalogueSeries& series) {
    field(item, "SeriesInstanceUID", series.seriesInstanceUID);
    field(item, "SeriesDate", series.date);
    field(item, "SeriesTime", series.time);
    field(item, "Modality", series.modality);
    field(item, "SeriesDescription", series.description);
    field(item, "InstitutionName", series.institution);
    field(item, "PerformingPhysiciansName", series.performingPhysician);
    // A number never becomes an empty string, so this element is present even for a count of 0.
    field(item, "NumberOfSeriesRelatedInstances", std::to_string(series.instanceCount));
    field(item, "SeriesNumber", series.number);
}

// Calls itself for nested items, so its depth is that of the report tree. The sequence element is
// created before the items are looked at; callers test for an empty list first.
void contentSequence(xmlNode* parent, const std::vector<ContentItem>& items) {
    xmlNode* sequence = xml::addChild(parent, "ContentSequence");
    for (const auto& item : items) {
        xmlNode* entry = xml::addChild(sequence, "ContentSequenceEntry");
        field(entry, "ValueType", item.valueType);
        field(entry, "CodeMeaning", item.codeMeaning);
        // A CONTAINER matches none of these branches and gets no Value; its content lies in its
        // children. The branches call addChild directly, not field(), so that an empty text does
        // not drop the element.
        if (item.valueType == "TEXT") {
            xml::addChild(xml::addChild(entry, "Value"), "Text", item.text);
        } else if (item.valueType == "NUM") {
            // "Cyst diameter" becomes Value / NumericMeasurement with the children Value "12" and
            // Units "mm"; the inner Value is a different element from the outer one.
            xmlNode* measurement = xml::addChild(xml::addChild(entry, "Value"), "NumericMeasurement");
            xml::addChild(measurement, "Value", item.text);
            xml::addChild(measurement, "Units", item.units);
        } else if (item.valueType == "IMAGE") {
            xml::addChild(xml::addChild(xml::addChild(entry, "Value"), "Image"), "SopInstanceUid", item.text);
        }
        if (!item.children.empty()) contentSequence(entry, item.children);
    }
}

std::string text(const xml::Doc& doc) {
    // Only the root element is serialised, so the XML declaration has to be put in front here.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml::toString(xmlDocGetRootElement(doc.get())) + "\n";
}

// Returns the value with its surrounding quotes, so callers must not add their own. Bytes from
// 0x80 up pass unchanged, which keeps UTF-8 names intact.
std::string json(const std::string& value) {
    std::string out = "\"";
    // With a signed char, UTF-8 bytes would be negative, fall below 0x20 and be escaped as control
    // characters; unsigned prevents that.
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

// Studies come first, then folders, both in the order given. The pointers are dereferenced without
// a test, so none may be null.
std::string studyList(const Catalogue& catalogue, const std::vector<const CatalogueStudy*>& studies,
                      const std::vector<const CatalogueFolder*>& folders, const char* root, const std::string& origin) {
    auto doc = xml::newDocument(root);
    xmlNode* list = xmlDocGetRootElement(doc.get());
    for (const auto* study : studies) studyFields(xml::addChild(list, "Study"), catalogue, *study);
    for (const auto* folder : folders) {
        xmlNode* item = xml::addChild(list, "Folder");
        field(item, "FolderUUID", folder->uuid);
        patientFields(item, catalogue.patients.at(folder->patient), folder->repository);
        // A folder uses the study's element names for its date, time and description; FolderUUID
        // and SeriesURL set it apart.
        field(item, "StudyDate", folder->date);
        field(item, "StudyTime", folder->time);
        field(item, "StudyDescription", folder->description);
        // Must agree with the folder route in CatalogueInterface::install. The UUID goes in
        // unescaped, so it may not contain characters with a meaning in a URL, such as "/" or "?".
        field(item, "SeriesURL", origin + "/zentile/data/folders/" + folder->uuid + "/documents");
    }
    return text(doc);
}

std::string seriesList(const Catalogue& catalogue, const CatalogueStudy& study) {
    auto doc = xml::newDocument("SeriesList");
    xmlNode* list = xmlDocGetRootElement(doc.get());
    for (const auto& series : study.series) {
        xmlNode* item = xml::addChild(list, "Series");
        studyFields(item, catalogue, study);
        seriesFields(item, series);
    }
    return text(doc);
}

std::string documentList(const Catalogue& catalogue, const CatalogueFolder& folder, const std::string& origin) {
    auto doc = xml::newDocument("DocumentList");
    xmlNode* list = xmlDocGetRootElement(doc.get());
    for (const auto& document : folder.documents) {
        xmlNode* item = xml::addChild(list, "NonDicomDocument");
        field(item, "FolderUUID", folder.uuid);
        patientFields(item, catalogue.patients.at(folder.patient), folder.repository);
        field(item, "StudyDate", folder.date);
        field(item, "StudyDescription", folder.description);
        field(item, "DocumentUID", document.uid);
        field(item, "DocumentDescription", document.description);
        field(item, "InstitutionName", document.institution);
        field(item, "MimeType", document.mimeType);
        field(item, "DocumentDate", document.date);
        field(item, "DocumentTime", document.time);
        // The knee photograph gives the origin followed by
        // "/zentile/data/documents/2.25.31415926535.9.3?frame=1".
        field(item, "LoadURL", origin + "/zentile/data/documents/" + document.uid + document.loadQuery);
        // Built from the UID alone: loadQuery belongs to the load URL and does not appear in the
        // thumbnail address.
        const std::string thumbnail = "/zentile/data/documents/" + document.uid + "/thumbnail";
        field(item, "ThumbnailURL", document.relativeThumbnailURL ? thumbnail : origin + thumbnail);
    }
    return text(doc);
}

std::string instanceList(const Catalogue& catalogue, const CatalogueStudy& study, const std::string& sopClassUID,
                         const std::string& seriesInstanceUID, const std::set<std::string>& tags) {
    auto doc = xml::newDocument("InstanceList");
    xmlNode* list = xmlDocGetRootElement(doc.get());
    const auto& patient = catalogue.patients.at(study.patient);
    for (const auto& series : study.series) {
        // Both filters must hold. If no series passes, the answer is an InstanceList without
        // entries, not an error.
        if (!sopClassUID.empty() && series.sopClassUID != sopClassUID) continue;
        if (!seriesInstanceUID.empty() && series.seriesInstanceUID != seriesInstanceUID) continue;
        // Without filters the chest study yields 128 + 128 + 1 + 1 + 1 = 259 entries.
        for (int number = 1; number <= series.instanceCount; ++number) {
            xmlNode* item = xml::addChild(list, "Instance");
            field(item, "StudyInstanceUID", study.studyInstanceUID);
            field(item, "SeriesInstanceUID", series.seriesInstanceUID);
            field(item, "SopClassUID", series.sopClassUID);
            field(item, "SopInstanceUID", instanceUID(series, number));
            field(item, "InstanceNumber", std::to_string(number));
            field(item, "PatientID", patient.id);
            field(item, "RepositoryName", study.repository);
            // Tag names are compared exactly and unknown ones have no effect. A known tag is still
            // left out when the series has no value for it.
            if (tags.count("SeriesDate")) field(item, "SeriesDate", series.date);
            if (tags.count("SeriesTime")) field(item, "SeriesTime", series.time);
            if (tags.count("SeriesDescription")) field(item, "SeriesDescription", series.description);
            if (tags.count("InstitutionName")) field(item, "InstitutionName", series.institution);
            if (tags.count("Modality")) field(item, "Modality", series.modality);
            if (tags.count("SeriesNumber")) field(item, "SeriesNumber", series.number);
        }
    }
    return text(doc);
}

std::string structuredReportList(const Catalogue& catalogue, const CatalogueStudy& study,
                                 const std::vector<CatalogueSeries>& posted) {
    auto doc = xml::newDocument("StructuredReportList");
    xmlNode* list = xmlDocGetRootElement(doc.get());
    for (const auto* all : {&study.series, &posted})
        for (const auto& series : *all) {
            // The content decides, not the modality: a series marked "SR" without a content tree
            // is passed over.
            if (series.content.empty()) continue;
            xmlNode* item = xml::addChild(list, "StructuredReport");
            studyFields(item, catalogue, study);
            seriesFields(item, series);
            contentSequence(item, series.content);
        }
    if (!study.risReportID.empty()) {
        xmlNode* item = xml::addChild(list, "StructuredReport");
        studyFields(item, catalogue, study);
        // The RIS report is no series of the catalogue, so it gets a UID of its own: the MR head
        // study yields "2.25.31415926535.1.3.0", outside the ".2" branch of real series.
        field(item, "SeriesInstanceUID", study.studyInstanceUID + ".0");
        field(item, "Modality", "RIS");
        field(item, "SeriesDescription", "RIS report");
        field(item, "ReportType", "RIS");
        field(item, "ReportURL", "/zentile/data/reports/" + study.risReportID);
    }
    return text(doc);
}

std::string keyObjectList(const CatalogueStudy& study) {
    std::string out = "{\"KeyObjectList\":[";
    bool first = true;
    for (const auto& series : study.series) {
        if (series.modality != "KO") continue;
        if (!first) out += ",";
        first = false;
        // The count goes through json() and so is a string: "3" for the chest study, not a bare 3.
        out += "{\"SeriesInstanceUID\":" + json(series.seriesInstanceUID) + ",\"NumberReferencedInstances\":" +
               json(std::to_string(series.keyImages.size())) + ",\"ReferencedInstance\":[";
        for (std::size_t i = 0; i < series.keyImages.size(); ++i) {
            if (i) out += ",";
            out += "{\"SeriesInstanceUID\":" + json(series.keyImages[i].first) +
                   ",\"SopInstanceUID\":" + json(series.keyImages[i].second) + "}";
        }
        out += "]}";
    }
    // A study without key objects gives an empty list, the same text handleKeyObjects sends when
    // it finds no study.
    return out + "]}";
}

} // namespace refserver::cataloguedocuments
