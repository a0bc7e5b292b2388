/*
 * Fills the section lists of a study's content and answers row and section questions from them. A
 * refill goes from setSeriesFromArray through the instance-list request to processOperationResult,
 * which sorts the answer into PDF reports and series and then runs the completion. The awaited
 * generation number ties the two ends together: 0 means nothing is awaited, and an answer carrying
 * another number is dropped. Lookups compare against the section number fields, not constants, so
 * a subclass can renumber the sections. A refill adds to the lists, so a caller that wants fresh
 * content calls clearAll first.
 */
#include "Orvix/StudyBrowser/SeriesDataSource.h"

#include <algorithm>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/base/Bundle.h"

namespace orvix {

namespace {

using Item = SeriesDataSource::Item;
using ItemList = SeriesDataSource::ItemList;

// The English text itself is the lookup key, so rewording it at a call changes which translation
// is asked for.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// A missing link anywhere from the application delegate to the server's version data counts as no
// support.
bool currentServerSupportsImageStacks() {
    auto delegate = AppServices::applicationDelegate();
    auto session = delegate ? delegate->currentSession() : nullptr;
    if (!session || !session->server() || !session->server()->versionCompatibility()) return false;
    return session->server()->versionCompatibility()->serverSupportsImageStacks();
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks neither digits nor overflow: callers pass text that allDigits has accepted, at most eight
// digits long, which fits an int.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// yyyyMMddHHmmss as one number, so that later means larger; none when the date (or a given time) does not read.
// The time is read by its length ("HH", "HHmm" or "HHmmss", a fraction of a second ignored).
std::optional<std::int64_t> dateTimeOf(const std::optional<std::string>& date, const std::optional<std::string>& time) {
    if (!date || date->size() != 8 || !allDigits(*date)) return std::nullopt;
    const int month = number(std::string_view(*date).substr(4, 2));
    const int day = number(std::string_view(*date).substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::int64_t seconds = 0;
    // A missing time counts as midnight, but an empty one makes the whole value unreadable,
    // because allDigits refuses empty text.
    if (time) {
        std::string_view clock = *time;
        // Without a point, find gives npos and substr keeps the whole text; "143015.25" becomes
        // "143015".
        clock = clock.substr(0, clock.find('.'));
        if (!allDigits(clock) || (clock.size() != 2 && clock.size() != 4 && clock.size() != 6)) return std::nullopt;
        const int hours = number(clock.substr(0, 2));
        const int minutes = clock.size() >= 4 ? number(clock.substr(2, 2)) : 0;
        const int secs = clock.size() == 6 ? number(clock.substr(4, 2)) : 0;
        // A seconds value of 60 is let through, since a leap second is written that way.
        if (hours > 23 || minutes > 59 || secs > 60) return std::nullopt;
        seconds = hours * 10000 + minutes * 100 + secs;
    }
    // The date is widened before the multiplication, which would overflow a 32-bit int: "20240315"
    // with "1430" gives 20240315 * 1000000 + 143000 = 20240315143000.
    return static_cast<std::int64_t>(number(*date)) * 1000000 + seconds;
}

// The item's own date and time: a series' series date and time, a document's date and time.
std::optional<std::int64_t> dateTimeOfItem(const StudyContentViewModelConverter& item) {
    if (const auto* series = dynamic_cast<const Series*>(&item)) return dateTimeOf(series->seriesDate(), series->seriesTime());
    if (const auto* document = dynamic_cast<const NonDicomInstance*>(&item))
        return dateTimeOf(document->seriesDate(), document->seriesTime());
    return std::nullopt;
}

// Null entries are skipped, and of several items with one key the lowest row wins.
std::optional<ui::IndexPath> findKeyIn(const ItemList& items, const std::string& key, std::uint64_t section) {
    for (std::size_t row = 0; row < items.size(); ++row)
        if (items[row] && items[row]->getIdentifierKey() == key)
            return ui::IndexPath::forRow(static_cast<long>(row), static_cast<long>(section));
    return std::nullopt;
}

}  // namespace

SeriesDataSource::Ref SeriesDataSource::createWithCapacity(std::size_t capacity) {
    // The constructor is protected, so std::make_shared could not reach it.
    return Ref(new SeriesDataSource(capacity));
}

SeriesDataSource::SeriesDataSource(std::size_t capacity) {
    _seriesArray.reserve(capacity);
    _pdfReportArray.reserve(10);
    _risReportArray.reserve(10);
}

// ---- filling

void SeriesDataSource::appendDocuments(const DocumentList& documents) {
    if (documents.empty()) return;
    for (const auto& document : documents)
        if (document) _seriesArray.push_back(document);
    _isHandlingNonDicomData = true;
}

// Documents go in before any answer arrives, so they stand ahead of the series of this refill. The
// earlier request is forgotten even when no new one is sent; otherwise, with an empty series list,
// its late answer would still be accepted.
void SeriesDataSource::setSeriesFromArray(const SeriesList& series, const DocumentList& documents) {
    appendDocuments(documents);
    forgetAwaitedAnswers();
    if (!series.empty()) sendInstanceListRequest(series);
}

void SeriesDataSource::sendInstanceListRequest(const SeriesList& series) {
    // The list must not be empty and its first entry not null. The study UID and repository are
    // read from that entry alone, so all the series have to belong to one study.
    const Series& first = *series.front();
    base::Dictionary params{{"SopClassUID", EncapsulatedPDFSopClassUID}, {"Tags", PDFInstanceTags}};
    if (first.studyInstanceUID()) params.set("StudyInstanceUID", *first.studyInstanceUID());
    if (first.repositoryName()) params.set("DicomRepository", *first.repositoryName());
    // The series travel with the request under "OriginalSeries", and processOperationResult reads
    // them back from the answer instead of keeping them in a field.
    base::Dictionary request{{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::InstanceList)},
                             {OperationParamsKey, std::move(params)},
                             {"OriginalSeries", base::Array(series.begin(), series.end())}};
    auto self = std::dynamic_pointer_cast<SeriesDataSource>(shared_from_this());
    _awaitedInstanceList = OrvixOperationService::getSharedInstance()->performOperationWithParams(request, self);
    // A generation of 0 is taken as a request that did not start. The completion then runs before
    // setSeriesFromArray returns, so it has to be set beforehand.
    if (_awaitedInstanceList == 0) runCompletion(errorForFailure(SeriesDataSourceInstanceListFailed));
}

// The awaited number is passed by reference and zeroed on a match, so an answer delivered twice is
// applied once. With 7 awaited, an answer of 6 is refused and 7 stays awaited; 7 is accepted, and
// a second 7 is refused. An answer without a generation is accepted and leaves the awaited number
// as it was.
bool SeriesDataSource::takeAwaitedAnswer(const base::Dictionary& result, std::uint64_t& awaited) {
    const base::Value& generation = result[OperationGenerationKey];
    if (generation.isNull()) return true;
    const auto value = static_cast<std::uint64_t>(generation.integerValue(0));
    // The test for 0 keeps a generation that reads as 0 from matching the idle state.
    if (awaited == 0 || value != awaited) return false;
    awaited = 0;
    return true;
}

base::Error SeriesDataSource::errorForFailure(SeriesDataSourceErrorCode code) {
    base::Error error;
    error.domain = SeriesDataSourceErrorDomain;
    error.code = code;
    error.localizedDescription = localized(code == SeriesDataSourceInstanceListFailed
                                               ? "The study's content could not be loaded."
                                               : "The study's reports could not be loaded.");
    return error;
}

void SeriesDataSource::processOperationResult(const base::Dictionary& result) {
    const base::Dictionary* info = result["InstanceList"].dictionary();
    if (!info) return;
    // Staleness is tested before the status, so a failure of an outdated request does not reach
    // the completion of the current one.
    if (!takeAwaitedAnswer(result, _awaitedInstanceList)) {
        Logger::logInfo("Series data source: a stale instance list is dropped");
        return;
    }
    if ((*info)[OperationStatusKey].integerValue(-1) != static_cast<std::int64_t>(TOVOperationStatus::Success)) {
        runCompletion(errorForFailure(SeriesDataSourceInstanceListFailed));
        return;
    }
    const base::Array* series = (*info)["OriginalSeries"].array();
    const base::Array* instances = (*info)["Instances"].array();
    // A successful answer that lacks either array is handled as if that array were empty, and
    // still completes without an error.
    processSeriesAndInstances(series ? *series : base::Array{}, instances ? *instances : base::Array{});
    runCompletion(std::nullopt);
}

// Instances are read first because the series loop needs the full set of UIDs that hold PDFs. For
// series A and B with one PDF instance in B, the instance becomes a report and only A is listed as
// a series. An instance without a series UID is still listed as a report but hides no series.
void SeriesDataSource::processSeriesAndInstances(const base::Array& series, const base::Array& instances) {
    std::set<std::string> pdfSeries;
    for (const auto& value : instances) {
        auto instance = value.objectAs<Instance>();
        if (!instance) continue;
        _pdfReportArray.push_back(instance);
        if (!instance->seriesInstanceUID()) continue;
        pdfSeries.insert(*instance->seriesInstanceUID());
        instance->setIsPDF(instance);
    }
    for (const auto& value : series) {
        auto item = value.objectAs<Series>();
        if (!item || !item->seriesInstanceUID() || pdfSeries.count(*item->seriesInstanceUID()) ||
            !item->visibleOnClient())
            continue;
        item->setIsPDF(nullptr);
        _seriesArray.push_back(item);
    }
    addWholeStudyStack();
}

// Runs after the series have been added, because it looks for the first real Series in the list.
// Documents fail the cast and are passed over; when no Series is found, as in a study of PDFs
// alone, no stack is added.
void SeriesDataSource::addWholeStudyStack() {
    if (!currentServerSupportsImageStacks()) return;
    std::shared_ptr<Series> first;
    for (const auto& item : _seriesArray)
        if ((first = std::dynamic_pointer_cast<Series>(item))) break;
    if (!first) return;
    auto stack = Series::create();
    stack->importPropertyValuesFromStudy(*first);
    // Description and series UID are set after the import so that imported values cannot replace
    // them. The UID is built from the stack's own study UID: "1.2.3" gives "1.2.3.studystack".
    stack->setSeriesDescription(localized("All Images"));
    stack->setSeriesInstanceUID(stack->studyInstanceUID().value_or("") + ".studystack");
    _seriesArray.push_back(stack);
}

// The row advances only on an insertion, which keeps the given order without gaps. With A, B
// listed and K1, B, K2 given, K1 goes to row 0, B is skipped and K2 goes to row 1: K1, K2, A, B.
// Index paths taken earlier no longer fit afterwards.
void SeriesDataSource::addKOSeriesFromArray(const SeriesList& koSeries) {
    std::size_t row = 0;
    for (const auto& series : koSeries) {
        if (!series) continue;
        const bool listed = std::any_of(_seriesArray.begin(), _seriesArray.end(),
                                        [&](const Item& item) { return item.get() == series.get(); });
        if (listed) continue;
        _seriesArray.insert(_seriesArray.begin() + static_cast<std::ptrdiff_t>(row++), series);
    }
}

// The completion stays set but is not run for the abandoned request.
void SeriesDataSource::clearAll() {
    _seriesArray.clear();
    _pdfReportArray.clear();
    _risReportArray.clear();
    forgetAwaitedAnswers();
}

// Calling a local copy keeps the running function and its captures alive if it replaces the stored
// one. The stored completion is not cleared, so it serves later refills too.
void SeriesDataSource::runCompletion(const std::optional<base::Error>& error) {
    if (!_completion) return;
    Completion completion = _completion;  // it may set another one
    completion(error);
}

// ---- sections and items

const ItemList* SeriesDataSource::listOfSection(std::int64_t section, ItemList& pdfItems) const {
    // Negative numbers are refused before the cast, which would turn them into huge unsigned
    // values.
    if (section < 0) return nullptr;
    const auto number = static_cast<std::uint64_t>(section);
    if (number == _seriesSection) return &_seriesArray;
    if (number == _risReportSection) return &_risReportArray;
    if (number == _pdfReportSection) {
        // The PDF reports are held as another pointer type, so they are copied into the caller's
        // buffer; the returned pointer is valid only as long as that buffer.
        pdfItems.assign(_pdfReportArray.begin(), _pdfReportArray.end());
        return &pdfItems;
    }
    return nullptr;
}

std::int64_t SeriesDataSource::countForSection(std::int64_t section) const {
    // Answered directly to spare the copy that listOfSection makes for PDF reports.
    if (section >= 0 && static_cast<std::uint64_t>(section) == _pdfReportSection)
        return static_cast<std::int64_t>(_pdfReportArray.size());
    ItemList pdfItems;
    const ItemList* list = listOfSection(section, pdfItems);
    return list ? static_cast<std::int64_t>(list->size()) : 0;
}

std::string SeriesDataSource::titleForHeaderInSection(std::int64_t) const { return {}; }

Item SeriesDataSource::objectAtIndexPath(const std::optional<ui::IndexPath>& indexPath) const {
    if (!indexPath || indexPath->row < 0) return nullptr;
    const auto row = static_cast<std::size_t>(indexPath->row);
    if (indexPath->section >= 0 && static_cast<std::uint64_t>(indexPath->section) == _pdfReportSection)
        return row < _pdfReportArray.size() ? _pdfReportArray[row] : nullptr;
    ItemList pdfItems;
    const ItemList* list = listOfSection(indexPath->section, pdfItems);
    return list && row < list->size() ? (*list)[row] : nullptr;
}

bool SeriesDataSource::isIndexPathInSeriesSection(const std::optional<ui::IndexPath>& indexPath) const {
    return indexPath && indexPath->section >= 0 && static_cast<std::uint64_t>(indexPath->section) == _seriesSection;
}

// Until a dated item is found, each row replaces the candidate; after that only a strictly later
// date does. For rows undated, January, March, the same March moment, undated, the candidate moves
// 0, 1, 2 and stays at 2. Null entries count as undated.
std::int64_t SeriesDataSource::mostRecentIndex(const ItemList& items) {
    if (items.empty()) return -1;
    std::int64_t candidate = 0;
    // The candidate's date-time, when it has one (kept as a flag and a number: no optional in the loop).
    bool dated = false;
    std::int64_t best = 0;
    for (std::size_t row = 0; row < items.size(); ++row) {
        const auto when = items[row] ? dateTimeOfItem(*items[row]) : std::nullopt;
        if (row == 0 || !dated || (when && *when > best)) {
            candidate = static_cast<std::int64_t>(row);
            dated = when.has_value();
            best = when.value_or(0);
        }
    }
    return candidate;
}

std::int64_t SeriesDataSource::mostRecentForSection(std::int64_t section) const {
    ItemList pdfItems;
    const ItemList* list = listOfSection(section, pdfItems);
    return list ? mostRecentIndex(*list) : 0;
}

std::optional<ui::IndexPath> SeriesDataSource::indexPathForSeriesObjectKey(const std::string& key) const {
    if (auto found = findKeyIn(_seriesArray, key, _seriesSection)) return found;
    // The copy gives findKeyIn the list type it takes, and is made only when the series held no
    // match.
    ItemList pdfItems(_pdfReportArray.begin(), _pdfReportArray.end());
    if (auto found = findKeyIn(pdfItems, key, _pdfReportSection)) return found;
    return findKeyIn(_risReportArray, key, _risReportSection);
}

std::optional<ui::IndexPath> SeriesDataSource::indexPathForStudyContentItem(const StudyContentViewModelConverter& item) const {
    return indexPathForSeriesObjectKey(item.getIdentifierKey());
}

}  // namespace orvix
