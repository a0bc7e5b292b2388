#pragma once
#include "Catalogue.h"

#include <set>
#include <string>
#include <vector>

namespace refserver {

// The catalogue's answers as the client reads them (README.md): XML list documents, one element per item and one
// child element per field, and the key-object list as JSON. `origin` ("http://host:port") makes the absolute
// addresses the lists hand out. Pure: safe on any thread.
namespace cataloguedocuments {

// <ROOT><Study>…</Study>…<Folder>…</Folder>…</ROOT> ("Results" or "StudyList").
std::string studyList(const Catalogue& catalogue, const std::vector<const CatalogueStudy*>& studies,
                      const std::vector<const CatalogueFolder*>& folders, const char* root, const std::string& origin);
// <SeriesList><Series>…</Series>…</SeriesList>: every series of the study, key objects and reports included.
std::string seriesList(const Catalogue& catalogue, const CatalogueStudy& study);
// <DocumentList><NonDicomDocument>…</NonDicomDocument>…</DocumentList>.
std::string documentList(const Catalogue& catalogue, const CatalogueFolder& folder, const std::string& origin);
// <InstanceList><Instance>…</Instance>…</InstanceList>: the study's instances of that SOP class and series (empty:
// any), each with its identifiers and the asked tags that the catalogue knows.
std::string instanceList(const Catalogue& catalogue, const CatalogueStudy& study, const std::string& sopClassUID,
                         const std::string& seriesInstanceUID, const std::set<std::string>& tags);
// <StructuredReportList><StructuredReport>…</StructuredReport>…</StructuredReportList>: each SR series with its
// content tree (the catalogue's, then `posted`, the reports saved since the server started), and the study's RIS
// report with its address relative to the server.
std::string structuredReportList(const Catalogue& catalogue, const CatalogueStudy& study,
                                 const std::vector<CatalogueSeries>& posted = {});
// {"KeyObjectList":[{"SeriesInstanceUID","NumberReferencedInstances","ReferencedInstance":[…]}…]}.
std::string keyObjectList(const CatalogueStudy& study);

} // namespace cataloguedocuments

} // namespace refserver
