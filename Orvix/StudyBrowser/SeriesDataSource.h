#pragma once
// The model of one study's content list in the study browser: the series the user can open, the study's PDF
// reports and its RIS reports, each a section of its own. Given the study's series and non-DICOM documents, it asks
// the server which of the study's instances are encapsulated PDF documents (the instance list operation), lists those
// as report items, keeps the remaining visible series, adds one item for the whole study's image stack when the current
// server offers stacks, and then runs its completion.
//
// The completion runs once per request chain: without an error once the instance list has been applied, or with
// an error (SeriesDataSourceErrorDomain) when the instance list failed, so a browser waiting for the content
// always hears the end. Only the answer to the latest request counts: a new setSeriesFromArray or a clearAll
// makes every answer still under way stale, and a stale answer (told by its operation generation) changes
// nothing and runs nothing. Answers without a generation (not from the operation service) are taken as they come.
//
// SRSeriesDataSource extends it with a structured-report section in front and renumbers the sections; one object
// per study, owned by the study's content manager. Main thread only; results arrive on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/ui/IndexPath.h"

namespace orvix {

class Instance;
class NonDicomInstance;
class Series;
class StudyContentViewModelConverter;

inline constexpr const char* SeriesDataSourceErrorDomain = "com.tovanelabs.orvix.SeriesDataSource";
enum SeriesDataSourceErrorCode : long long {
    SeriesDataSourceInstanceListFailed = 1,
    SeriesDataSourceStructuredReportListFailed = 2,
};

// The request parameters of the PDF instance list.
inline constexpr const char* EncapsulatedPDFSopClassUID = "1.2.840.10008.5.1.4.1.1.104.1";
inline constexpr const char* PDFInstanceTags = "SeriesDate|SeriesTime|SeriesDescription|InstitutionName";

class SeriesDataSource : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<SeriesDataSource>;
    using Item = std::shared_ptr<StudyContentViewModelConverter>;
    using ItemList = std::vector<Item>;
    using SeriesList = std::vector<std::shared_ptr<Series>>;
    using DocumentList = std::vector<std::shared_ptr<NonDicomInstance>>;
    // No error after success; the error of the request that failed.
    using Completion = std::function<void(const std::optional<base::Error>& error)>;

    // initWithCapacity: (the series list's; the report lists start at 10).
    static Ref createWithCapacity(std::size_t capacity);

    // ---- filling
    // Documents are appended to the series section at once; series send the instance-list request.
    virtual void setSeriesFromArray(const SeriesList& series, const DocumentList& documents);
    void processOperationResult(const base::Dictionary& result) override;
    // Key-object series at the front, in the given order; one already listed (the same object) is skipped.
    void addKOSeriesFromArray(const SeriesList& koSeries);
    // Empties the section lists and makes answers under way stale; the key-object sets stay.
    virtual void clearAll();

    // ---- sections and items
    virtual std::int64_t numberOfSections() const { return 3; }
    virtual std::int64_t countForSection(std::int64_t section) const;
    // Empty text here; SRSeriesDataSource names its sections.
    virtual std::string titleForHeaderInSection(std::int64_t section) const;
    virtual Item objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const;
    bool isIndexPathInSeriesSection(const std::optional<ui::IndexPath>& indexPath) const;
    // The row of the section's most recent item by its own series date and time; -1 for an empty section, 0 for
    // another section. The first of equal date-times wins; an item whose date-time does not read never replaces
    // one that does, and when none reads the last item wins.
    virtual std::int64_t mostRecentForSection(std::int64_t section) const;
    // The first item with the key, searching the series, the PDF, then the RIS section.
    std::optional<ui::IndexPath> indexPathForSeriesObjectKey(const std::string& key) const;
    // The item's row by its identity key.
    virtual std::optional<ui::IndexPath> indexPathForStudyContentItem(const StudyContentViewModelConverter& item) const;

    // ---- fields
    std::uint64_t seriesSection() const { return _seriesSection; }
    std::uint64_t pdfReportSection() const { return _pdfReportSection; }
    std::uint64_t risReportSection() const { return _risReportSection; }
    const std::optional<std::set<std::string>>& koReferencedSopInstanceUID() const { return _koReferencedSopInstanceUID; }
    std::optional<std::set<std::string>>& mutableKoReferencedSopInstanceUID() { return _koReferencedSopInstanceUID; }
    void setKoReferencedSopInstanceUID(std::optional<std::set<std::string>> uids) {
        _koReferencedSopInstanceUID = std::move(uids);
    }
    const std::optional<std::set<std::string>>& referencedSeries() const { return _referencedSeries; }
    std::optional<std::set<std::string>>& mutableReferencedSeries() { return _referencedSeries; }
    void setReferencedSeries(std::optional<std::set<std::string>> uids) { _referencedSeries = std::move(uids); }
    const ItemList& seriesArray() const { return _seriesArray; }
    const std::vector<std::shared_ptr<Instance>>& pdfReportArray() const { return _pdfReportArray; }
    const ItemList& risReportArray() const { return _risReportArray; }
    const Completion& completion() const { return _completion; }
    void setCompletion(Completion completion) { _completion = std::move(completion); }
    bool isHandlingNonDicomData() const { return _isHandlingNonDicomData; }

    // The row of the most recent of the items (the ranking above); -1 when there are none.
    static std::int64_t mostRecentIndex(const ItemList& items);

protected:
    explicit SeriesDataSource(std::size_t capacity);

    void appendDocuments(const DocumentList& documents);
    // Sends the instance-list request of the series (not empty) and awaits its answer.
    void sendInstanceListRequest(const SeriesList& series);
    void processSeriesAndInstances(const base::Array& series, const base::Array& instances);
    // Runs the completion, if one is set.
    void runCompletion(const std::optional<base::Error>& error);
    // Whether a result of the kind is the answer awaited: its generation (when it carries one) is the awaited
    // one. An awaited answer is no longer awaited afterwards.
    static bool takeAwaitedAnswer(const base::Dictionary& result, std::uint64_t& awaited);
    static base::Error errorForFailure(SeriesDataSourceErrorCode code);
    // Makes every answer under way stale.
    void forgetAwaitedAnswers() { _awaitedInstanceList = 0; }

    std::uint64_t _seriesSection = 2;
    std::uint64_t _pdfReportSection = 0;
    std::uint64_t _risReportSection = 1;
    std::optional<std::set<std::string>> _koReferencedSopInstanceUID;
    std::optional<std::set<std::string>> _referencedSeries;
    ItemList _seriesArray;
    std::vector<std::shared_ptr<Instance>> _pdfReportArray;
    ItemList _risReportArray;
    Completion _completion;
    bool _isHandlingNonDicomData = false;

private:
    void addWholeStudyStack();
    const ItemList* listOfSection(std::int64_t section, ItemList& pdfItems) const;

    std::uint64_t _awaitedInstanceList = 0;
};

}  // namespace orvix
