// A search answer of 5 000 mixed studies, exams and folders in the study browser: set into the list data source
// and sorted by each of the browser's four sort indexes (its five keys per index), beside std::stable_sort of the
// same records with a hand-written comparator over the same keys; and the whole road of an answer, set, sorted and
// the first screen of study cells filled.
//
// The paired benchmarks (BM_Paired...) time ours and the baseline alternately in one loop; their "ratio" is the
// figure to quote.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "PairedTiming.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "platform/base/Bundle.h"
#include "platform/ui/TableView.h"

using namespace zentile;
using namespace orvix;

namespace {

// Everything here works on one generated answer, built on first use and then shared: answer()
// makes model objects, and records() copies the same values into plain records. The paired
// benchmark hands the objects to the data source and sorts them by descriptors, while the baseline
// sorts a fresh copy of the records with recordBefore, whose key order has to follow those
// descriptors or the ratio compares two different sorts. The screen benchmark sends the same
// objects through a browser and its table.
constexpr int kItems = 5000;

struct Answer {
    std::vector<std::shared_ptr<Study>> studies;
    std::vector<std::shared_ptr<Folder>> folders;
};

// Names repeat (about 40 items a patient), so the later keys decide often; some items lack a time or modalities.
std::string field(const char* prefix, int value, int width) {
    // Pads with zeros on the left, so numbers compare as text in their numeric order: PID, 5 and 4
    // give PID0005. A value wider than the width is kept whole, since the padding count is held at
    // 0.
    std::string digits = std::to_string(value);
    return prefix + std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0') + digits;
}

const Answer& answer() {
    static const Answer made = [] {
        Answer a;
        for (int i = 0; i < kItems; ++i) {
            // 7919 leaves 44 by 125, which shares no factor with it, so neighbours in i fall on
            // different patients and each of the 125 gets 40 of the 5000 items.
            const int patient = (i * 7919) % 125;
            const std::string name = (patient % 2 ? "family" : "FAMILY") + std::to_string(patient) + "^Given";
            // Only 97 IDs serve 125 patients: patients 0 and 97 both get PID0000, so equal IDs do
            // not mean equal names, and under index 1 the name still has to decide.
            const std::string id = field("PID", (patient * 31) % 97, 4);
            // The number stays between 100000 and 139999, so the text has eight digits, and
            // comparing dates as text is comparing them as numbers; i = 1 gives 20124729.
            const std::string date = field("20", 100000 + (i * 104729) % 40000, 6).substr(0, 8);
            const std::string time = field("", (i * 37) % 240000, 6);
            const char* modalities[] = {"CT\\SR", "MR", "ct", "US\\KO"};
            if (i % 3 == 2) {
                auto folder = Folder::create();
                folder->setFolderUUID(field("f-", i, 6));
                folder->setPatientName(name);
                folder->setPatientID(id);
                folder->setStudyDate(date);
                if (i % 4) folder->setStudyTime(time);
                folder->setRepositoryName("ARCHIVE");
                a.folders.push_back(folder);
            } else {
                auto study = i % 3 ? std::static_pointer_cast<Study>(Exam::create()) : Study::create();
                study->setStudyInstanceUID(field("1.2.3.", i, 6));
                study->setPatientName(name);
                study->setPatientID(id);
                study->setStudyDate(date);
                if (i % 4) study->setStudyTime(time);
                // An i that divides by 5 leaves the modalities unset, which compareOptional tells
                // apart from an empty text.
                if (i % 5) study->setModalitiesInStudy(modalities[i % 4]);
                study->setRepositoryName("ARCHIVE");
                a.studies.push_back(study);
            }
        }
        return a;
    }();
    return made;
}

// The same records as plain values for the baseline.
struct Record {
    std::string name, foldedName, id, date, time, modalities, foldedModalities;
    bool hasTime, hasModalities;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::vector<Record>& records() {
    static const std::vector<Record> made = [] {
        std::vector<Record> out;
        auto add = [&out](const auto& item, const std::optional<std::string>& modalities) {
            // Name, ID and date are read without a check because answer() sets them on each item;
            // time and modalities may be absent and keep a flag beside an empty text. Case is
            // folded once here, so the baseline's sort spends no time on it.
            out.push_back({*item.patientName(), lower(*item.patientName()), *item.patientID(), *item.studyDate(),
                           item.studyTime().value_or(""), modalities.value_or(""), lower(modalities.value_or("")),
                           item.studyTime().has_value(), modalities.has_value()});
        };
        for (const auto& study : answer().studies) add(*study, study->modalitiesInStudy());
        for (const auto& folder : answer().folders) add(*folder, folder->modalitiesInStudy());
        return out;
    }();
    return made;
}

// Below 0, 0, above 0 as a before b; an absent value first.
int compareOptional(bool hasA, const std::string& a, bool hasB, const std::string& b) {
    // Two absent values both hold empty text and compare equal. The time key negates this result,
    // so there an absent time comes last.
    if (hasA != hasB) return hasA ? 1 : -1;
    return a.compare(b);
}

// Each key is a lambda, so a later one is computed only when those before it tie: under index 0,
// two records of one patient on one day fall through name, ID and date to time. Date and time are
// negated to put the latest first. Full ties give false both ways, as stable_sort requires, and
// keep their input order.
bool recordBefore(long index, const Record& a, const Record& b) {
    auto name = [&] { return a.foldedName.compare(b.foldedName); };
    auto id = [&] { return a.id.compare(b.id); };
    auto date = [&] { return -a.date.compare(b.date); };
    auto time = [&] { return -compareOptional(a.hasTime, a.time, b.hasTime, b.time); };
    auto modalities = [&] { return compareOptional(a.hasModalities, a.foldedModalities, b.hasModalities, b.foldedModalities); };
    int keys[5];
    switch (index) {
        case 0: keys[0] = name(); if (keys[0]) return keys[0] < 0; keys[1] = id(); if (keys[1]) return keys[1] < 0;
                keys[2] = date(); if (keys[2]) return keys[2] < 0; keys[3] = time(); if (keys[3]) return keys[3] < 0;
                return modalities() < 0;
        case 1: keys[0] = id(); if (keys[0]) return keys[0] < 0; keys[1] = name(); if (keys[1]) return keys[1] < 0;
                keys[2] = date(); if (keys[2]) return keys[2] < 0; keys[3] = time(); if (keys[3]) return keys[3] < 0;
                return modalities() < 0;
        case 2: keys[0] = date(); if (keys[0]) return keys[0] < 0; keys[1] = time(); if (keys[1]) return keys[1] < 0;
                keys[2] = name(); if (keys[2]) return keys[2] < 0; keys[3] = id(); if (keys[3]) return keys[3] < 0;
                return modalities() < 0;
        default: keys[0] = modalities(); if (keys[0]) return keys[0] < 0; keys[1] = name(); if (keys[1]) return keys[1] < 0;
                 keys[2] = id(); if (keys[2]) return keys[2] < 0; keys[3] = date(); if (keys[3]) return keys[3] < 0;
                 return time() < 0;
    }
}

void BM_PairedSortSearchAnswer(benchmark::State& state) {
    const long index = state.range(0);
    auto dataSource = StudyListDataSource::create();
    const auto descriptors = OrvixStudyBrowserViewController::sortDescriptorsForSortIndex(index);
    std::vector<Record> copy;
    bench::runPaired(
        state,
        [&] {
            dataSource->setSearchResultsFromStudies(answer().studies, answer().folders);
            dataSource->sortUsingDescriptors(descriptors);
            benchmark::DoNotOptimize(dataSource->searchResults().front());
        },
        [&] {
            // Copied anew each round, because the next one would otherwise sort a list already in
            // order; the copy is timed, as the setting of the results is on our side.
            copy = records();
            std::stable_sort(copy.begin(), copy.end(),
                             [index](const Record& a, const Record& b) { return recordBefore(index, a, b); });
            benchmark::DoNotOptimize(copy.front());
        });
    // The data source lives through the whole run, so this also catches results that pile up from
    // round to round.
    if (dataSource->searchResults().size() != static_cast<std::size_t>(kItems)) state.SkipWithError("items lost");
}
BENCHMARK(BM_PairedSortSearchAnswer)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole road of an answer in the browser: set, sorted by "Date" and the first screen of cells filled.
void BM_SearchAnswerIntoTheFirstScreen(benchmark::State& state) {
    base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
    TovAppearance::applyBrandStyle();
    auto data = StudyDataController::create();
    auto browser = OrvixStudyBrowserViewController::create(nullptr, nullptr, data,
                                                           OrvixStudyContentInImageViewerTracker::create());
    browser->view()->setFrame({0, 0, 375, 667});
    browser->loadViewIfNeeded();
    auto table = browser->tableView();
    table->setFrame({0, 45, 375, 622});
    std::size_t cells = 0;
    for (auto _ : state) {
        // The answer goes into the data controller that the browser was created over, so the sort
        // below works on it.
        data->studyListDataSource()->setSearchResultsFromStudies(answer().studies, answer().folders);
        browser->sortResultsWithSortIndex(2);
        table->reloadData();
        table->layoutIfNeeded();
        cells = table->visibleCells().size();
    }
    if (cells < 7) state.SkipWithError("the first screen has too few cells");
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_SearchAnswerIntoTheFirstScreen)->Unit(benchmark::kMillisecond);

}  // namespace
