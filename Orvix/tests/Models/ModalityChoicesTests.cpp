// Modality options: the defaults, the at-most-five rule, the user's list with its file, and the search-criteria
// defaults the search panel starts from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityList.h"
#include "Orvix/Models/ModalityOption.h"
#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "platform/base/KeyedArchiver.h"
#include "support/LogCapture.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedDocumentsDirectory;

// "CT+,MR+,US-": each code with + for selected.
std::string optionsText(const std::vector<ModalityOption::Ref>& options) {
    // An option without a modality prints as "(none)", and an empty list gives an empty text.
    std::string text;
    for (const auto& option : options)
        text += (text.empty() ? "" : ",") + option->modality().value_or("(none)") + (option->enabled() ? "+" : "-");
    return text;
}

// Keeps a list that is not there ("absent") apart from one that is there but empty ("").
std::string listText(const ModalityList& list) { return list.modalities() ? optionsText(*list.modalities()) : "absent"; }

// The reverse of optionsText: "CT+,US-" gives CT selected and US not selected. The last character
// of each item is its flag, so no item may be empty; an empty text gives an empty list.
std::vector<ModalityOption::Ref> options(const std::string& text) {
    std::vector<ModalityOption::Ref> made;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        // The last item has no comma after it and ends with the text; start then moves past the
        // end and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        made.push_back(ModalityOption::create(item.substr(0, item.size() - 1), item.back() == '+'));
        start = end + 1;
    }
    return made;
}

// An empty list still puts the key in the answer, with an empty array. That is a different answer
// from a null value or a missing key, which lead to the defaults.
base::Dictionary answerWith(const std::vector<ModalityOption::Ref>& list) {
    return {{SupportedModalitiesResultKey, base::Array(list.begin(), list.end())}};
}

// Order matters as much as the flags, since the texts are compared whole. The move table below
// points into this string, which lives as long as the program.
const std::string kDefaults = "CT+,MR+,US-,XA-,NM-,SC-,CR-,DX-,MG-,OT-,PT-";

TEST(ModalityUtilities, DefaultsAndTheAnyOption) {
    EXPECT_EQ(optionsText(ModalityUtilities::defaultModalityOptions()), kDefaults);
    // Each call makes new option objects, so changing a selection in one list cannot alter the
    // defaults handed out next.
    EXPECT_NE(ModalityUtilities::defaultModalityOptions()[0], ModalityUtilities::defaultModalityOptions()[0]);
    auto any = ModalityOption::create();
    EXPECT_EQ(any->modality(), ModalityUtilities::anyModalityString());
    EXPECT_EQ(ModalityUtilities::anyModalityString(), "Any");
    EXPECT_TRUE(any->enabled());
    EXPECT_EQ(ModalityUtilities::maxNumberOfSelectableModalities(), 5u);
}

TEST(ModalityUtilities, KeepsTheFirstFiveSelectedOptions) {
    // The limit counts selected options, not positions. In the second row the selected ones are B,
    // C, E, F and G, exactly five, so nothing changes; in the fourth H is the sixth and loses its
    // selection.
    const std::pair<const char*, const char*> cases[] = {
        {"A+,B+,C+,D+,E+,F+,G+", "A+,B+,C+,D+,E+,F-,G-"},
        {"A-,B+,C+,D-,E+,F+,G+,H-", "A-,B+,C+,D-,E+,F+,G+,H-"},
        {"A+,B+,C+,D+,E+", "A+,B+,C+,D+,E+"},
        {"A-,B+,C+,D+,E+,F+,G-,H+", "A-,B+,C+,D+,E+,F+,G-,H-"},
    };
    for (const auto& [before, after] : cases) {
        auto list = options(before);
        ModalityUtilities::validateModalitiesForMaxEnabled(list);
        EXPECT_EQ(optionsText(list), after) << before;
    }
}

class ModalityListTest : public ::testing::Test {
protected:
    // Declared before the list, so it is set up before the list is made and torn down after it.
    ScopedDocumentsDirectory documents;
    ModalityList::Ref list = ModalityList::create();
};

TEST_F(ModalityListTest, TheServersAnswerBecomesTheListAndIsNotSaved) {
    int told = 0;
    auto observer = ModalityList::create();
    list->addObserver(observer, "modalities", [&](auto&, const auto&) { ++told; });

    // Seven options arrive selected: all seven stay in the list, but the sixth and seventh, SC and
    // CR, lose their selection.
    list->processOperationResult(answerWith(options("CT+,MR+,US+,XA+,NM+,SC+,CR+")));
    EXPECT_EQ(listText(*list), "CT+,MR+,US+,XA+,NM+,SC-,CR-");
    EXPECT_EQ(list->count(), 7u);
    EXPECT_EQ(list->countEnabled(), 5u);
    // An empty list is a valid answer and is shown as such; the defaults do not replace it.
    list->processOperationResult(answerWith({}));
    EXPECT_EQ(listText(*list), "");
    // No list at all (a failed request, or a document naming no modalities): the defaults.
    list->processOperationResult({{SupportedModalitiesResultKey, base::Value()}});
    EXPECT_EQ(listText(*list), kDefaults);
    list->processOperationResult({});
    EXPECT_EQ(listText(*list), kDefaults);
    // Four answers give four notifications: trimming the first one to five adds none, and the last
    // one counts although the defaults were already in place.
    EXPECT_EQ(told, 4);
    EXPECT_FALSE(documents.exists(SavedModalityOptionsFileName));
}

TEST_F(ModalityListTest, TheSavedListComesBackFromItsFile) {
    // Order and flags differ from the defaults, so falling back to them could not pass for a
    // successful load.
    list->setModalities(options("MR+,CT-,PT+"));
    ASSERT_TRUE(list->saveModalityList());
    EXPECT_EQ(ModalityList::modalityOptionsPath(), documents.file(SavedModalityOptionsFileName));
    // A second list object has nothing in memory, so what it shows must come from the file.
    auto again = ModalityList::create();
    again->loadModalityList();
    EXPECT_EQ(listText(*again), "MR+,CT-,PT+");
}

TEST_F(ModalityListTest, ADamagedFileGivesTheDefaultsAndIsKeptAside) {
    const std::string valid = base::KeyedArchiver::archivedDataWithRootObject(
                                  base::Array{ModalityOption::create("MR", true), ModalityOption::create("CT", false)})
                                  ->toString();
    // Damage includes more than unreadable bytes: an intact archive whose root is not an array of
    // options is handled the same way.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "garbage"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"root is no list of options", base::KeyedArchiver::archivedDataWithRootObject(base::Array{1, 2})->toString()},
        {"wrong root", base::KeyedArchiver::archivedDataWithRootObject(base::Value("text"))->toString()},
    };
    for (const auto& [what, contents] : cases) {
        SCOPED_TRACE(what);
        documents.write(SavedModalityOptionsFileName, contents);
        LogCapture log;
        list->loadModalityList();
        EXPECT_EQ(listText(*list), kDefaults);
        EXPECT_TRUE(log.contains("ERROR Reading modality options file. Will use default modality options."));
        const std::string kept = documents.file(std::string(SavedModalityOptionsFileName) + ".damaged");
        EXPECT_TRUE(log.contains("INFO Kept the damaged file " + documents.file(SavedModalityOptionsFileName) + " as " + kept));
        EXPECT_FALSE(documents.exists(SavedModalityOptionsFileName));
        EXPECT_EQ(documents.contents(std::string(SavedModalityOptionsFileName) + ".damaged"), contents);
        // Frees the ".damaged" name for the next case, which would otherwise be kept as
        // ".damaged-2".
        std::filesystem::remove(kept);
    }
}

TEST_F(ModalityListTest, ASecondDamagedFileIsKeptBesideTheFirstAndTheNextSaveWritesAFreshOne) {
    const std::string name = SavedModalityOptionsFileName;
    documents.write(name, "first damage");
    // Loading moves the damaged file aside, so the next write creates a new file under the
    // original name.
    list->loadModalityList();
    documents.write(name, "second damage");
    list->loadModalityList();
    // The failed load left the defaults in the list. Moving MR from 1 to 0 puts it before CT and
    // saves, which must leave both damaged copies alone.
    list->moveModalityOptionWithIndex(1, 0);

    auto again = ModalityList::create();
    again->loadModalityList();
    EXPECT_EQ(listText(*again), "MR+,CT+,US-,XA-,NM-,SC-,CR-,DX-,MG-,OT-,PT-");
    EXPECT_EQ(documents.contents(name + ".damaged"), "first damage");
    EXPECT_EQ(documents.contents(name + ".damaged-2"), "second damage");
}

TEST_F(ModalityListTest, MovingAnOptionSavesTheList) {
    // The target is the option's index after the move: taking US from 2 to 3 puts it behind XA.
    // With eleven options the valid indexes are 0 to 10, so 11 on either side changes nothing.
    struct Move {
        std::size_t from, to;
        const char* after;
    } const moves[] = {
        {0, 10, "MR+,US-,XA-,NM-,SC-,CR-,DX-,MG-,OT-,PT-,CT+"},
        {10, 0, "PT-,CT+,MR+,US-,XA-,NM-,SC-,CR-,DX-,MG-,OT-"},
        {2, 3, "CT+,MR+,XA-,US-,NM-,SC-,CR-,DX-,MG-,OT-,PT-"},
        {0, 11, kDefaults.c_str()},
        {11, 0, kDefaults.c_str()},
    };
    for (const auto& move : moves) {
        list->setModalities(ModalityUtilities::defaultModalityOptions());
        // Removes what the previous round saved, so that a file found afterwards was written by
        // this move.
        std::filesystem::remove(documents.file(SavedModalityOptionsFileName));
        list->moveModalityOptionWithIndex(move.from, move.to);
        EXPECT_EQ(listText(*list), move.after) << move.from << " to " << move.to;
        // Rows that expect the defaults are the refused moves, and those must not write a file.
        const bool moved = std::string(move.after) != kDefaults;
        EXPECT_EQ(documents.exists(SavedModalityOptionsFileName), moved);
        if (!moved) continue;
        auto saved = ModalityList::create();
        saved->loadModalityList();
        EXPECT_EQ(listText(*saved), move.after);
    }
}

TEST_F(ModalityListTest, ASixthSelectionIsRefused) {
    // Four are selected, so the fifth is accepted and the sixth refused without changing the list.
    // Deselecting A makes room for F.
    list->setModalities(options("A+,B+,C+,D+,E-,F-"));
    EXPECT_TRUE(list->setModalityAtIndex(4, true));
    EXPECT_FALSE(list->setModalityAtIndex(5, true));
    EXPECT_EQ(listText(*list), "A+,B+,C+,D+,E+,F-");
    EXPECT_TRUE(list->setModalityAtIndex(0, false));
    EXPECT_TRUE(list->setModalityAtIndex(5, true));
    EXPECT_EQ(listText(*list), "A-,B+,C+,D+,E+,F+");
    // Both the limit and the index rule this out: five options are selected again, and the six
    // options end at index 5.
    EXPECT_FALSE(list->setModalityAtIndex(6, true));
    // Unlike a move, changing a selection does not write the file.
    EXPECT_FALSE(documents.exists(SavedModalityOptionsFileName));
}

TEST(SearchCriteriaDefaults, StartsPermissiveAndTakesEachAnswerWhole) {
    auto defaults = SearchCriteriaDefaults::create();
    EXPECT_TRUE(defaults->allowUnboundedSearch());
    EXPECT_TRUE(defaults->warnOnUnboundedSearch());
    EXPECT_EQ(defaults->modalitiesInStudy(), "Any");
    EXPECT_EQ(defaults->mobileDefaultDateSpanSelectedIndex(), 0u);

    struct Case {
        base::Dictionary answer;
        bool allow, warn;
    } const cases[] = {
        {{{AllowUnboundedSearchKey, true}, {WarnOnUnboundedSearchKey, false}}, true, false},
        {{{AllowUnboundedSearchKey, false}, {WarnOnUnboundedSearchKey, true}}, false, true},
        {{{AllowUnboundedSearchKey, true}}, true, false},
        {{}, false, false},
    };
    // One object takes all the answers in turn, so a value left over from the row before would
    // show. Row two leaves the warning on and row three does not mention it, yet it must end up
    // false.
    for (const auto& c : cases) {
        defaults->processOperationResult(c.answer);
        EXPECT_EQ(defaults->allowUnboundedSearch(), c.allow);
        EXPECT_EQ(defaults->warnOnUnboundedSearch(), c.warn);
    }
}

}  // namespace
