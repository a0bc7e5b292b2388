// The query a search sends, the rule that makes a search unbounded, the two warnings and the birth-date check, on
// a fixed clock in a fixed local zone (five hours west of UTC, so a date taken in UTC shows as the wrong day).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Models/Repository.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Search/OrvixSearchPanelUtilities.h"
#include "Orvix/Search/SearchParameters.h"
#include "platform/base/Clock.h"
#include "support/ScopedDocumentsDirectory.h"
#include "platform/ui/SegmentedControl.h"

using namespace orvix;

namespace {

// 2026-03-31 22:30 local: already 1 April in UTC.
constexpr double kNow = 1775014200;
constexpr double kDay = 86400;

// Replaces process-wide state, namely the time zone, the clock, the shared configuration and the
// repository list, and puts it back in TearDown so that other tests are not affected.
class SearchQuery : public testing::Test {
protected:
    void SetUp() override {
        // A TZ that was not set leaves _savedZone empty, which TearDown takes as the sign to unset
        // it again.
        if (const char* saved = std::getenv("TZ")) _savedZone = saved;
        // In a POSIX zone string the sign counts westward, so +5 means local time is UTC minus
        // five hours. The tzset that follows makes the C library read the new value.
        setenv("TZ", "XYZ+5", 1);
        tzset();
        _clock = base::VirtualClock::create();
        _clock->setNow({kNow});
        base::Clock::install(_clock);
        // Starts without repositories, so that a query holds no DicomRepository entry unless a
        // test asks for one.
        setRepositories({});
    }
    void TearDown() override {
        base::Clock::install(nullptr);
        AppConfiguration::setSharedAppConfiguration(nullptr);
        RepositoryList::singleton()->resetList();
        if (_savedZone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", _savedZone.c_str(), 1);
        // Needed after either branch, or the C library would go on using the test's zone.
        tzset();
    }
    // Replaces the whole list, so a second call in the same test does not add to the first. Names
    // keep their order, which is also their order in the query.
    static void setRepositories(std::initializer_list<std::pair<const char*, bool>> entries) {
        auto list = RepositoryList::singleton();
        list->resetList();
        list->setPreferencesManager(RepositoryPreferencesManager::create(std::nullopt));
        std::vector<Repository::Ref> loaded;
        for (const auto& [name, enabled] : entries) loaded.push_back(Repository::create(name, enabled));
        // With no entries nothing is processed, and the list stays as empty as the reset left it.
        if (!loaded.empty()) list->processOperationResult({{RepositoryListResultKey, base::Array(loaded.begin(), loaded.end())}});
    }
    // Turning the alternate spans off installs a plain configuration rather than leaving the old
    // one, so a case that follows one with the feature on starts without it.
    static void useTarselSpans(bool on) {
        auto configuration = AppConfiguration::create();
        if (on) configuration->setFeatures({AppFeatureCustomDateSpanTarsel});
        AppConfiguration::setSharedAppConfiguration(configuration);
    }
    // Joins the entries as key=value with one space between them, in the dictionary's own order,
    // so the expected texts fix the order of the criteria as well as their values.
    static std::string render(const base::Dictionary& query) {
        std::string text;
        for (const auto& [key, value] : query) text += (text.empty() ? "" : " ") + key + "=" + value.textValue();
        return text;
    }

    orvixtest::ScopedDocumentsDirectory _documents;
    std::shared_ptr<base::VirtualClock> _clock;
    std::string _savedZone;
};

// Spans in days count today: 3d on 31 March starts on the 29th and 1w on the 25th. Spans in months
// go back by calendar month and stop at the month's last day, so 1m gives 28 February and 6m gives
// 30 September.
TEST_F(SearchQuery, DictionaryHoldsExactlyTheCriteriaSet) {
    const struct {
        const char* name;
        // Chooses the set of spans, which changes what an index means: 3 is a week in the usual
        // set and two weeks in the alternate one. The alternate set ends at index 4, the usual one
        // at 5.
        bool tarsel;
        void (*fill)(SearchParameters&);
        const char* expected;
        // Listed apart from the query because the two can disagree: an index past the set yields
        // no StudyDate, yet the search counts as bounded since a span other than 0 is chosen. A
        // single blank in the name also counts as a criterion.
        bool unbounded;
    } cases[] = {
        {"nothing typed", false, [](SearchParameters&) {}, "", true},
        {"one blank", false, [](SearchParameters& p) { p.setPatientName(" "); }, "PatientName= ", false},
        {"texts as stored", false,
         [](SearchParameters& p) {
             p.setPatientName("Doe*");
             p.setPatientID("P-1");
             p.setAccessionNumber("A 7");
             p.setStudyDescription("Chest");
             p.setReferringPhysiciansName("Grey");
         },
         "PatientName=Doe* PatientID=P-1 AccessionNumber=A 7 StudyDescription=Chest ReferringPhysiciansName=Grey", false},
        {"birth date only", false, [](SearchParameters& p) { p.setPatientBirthDate("19700131"); },
         "PatientBirthDate=19700131", false},
        {"MR", false, [](SearchParameters& p) { p.setModality("MR"); }, "ModalitiesInStudy=MR", false},
        {"any in lower case", false, [](SearchParameters& p) { p.setModality("any"); }, "", true},
        {"absent modality", false, [](SearchParameters& p) { p.setModality(std::nullopt); }, "", true},
        {"1d", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(1); }, "StudyDate=20260331-20260331", false},
        {"3d", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(2); }, "StudyDate=20260329-20260331", false},
        {"1w", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(3); }, "StudyDate=20260325-20260331", false},
        {"1m on 31 March", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(4); },
         "StudyDate=20260228-20260331", false},
        {"6m", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(5); }, "StudyDate=20250930-20260331", false},
        {"index past the set", false, [](SearchParameters& p) { p.setDateSpanSelectedIndex(6); }, "", false},
        {"2w", true, [](SearchParameters& p) { p.setDateSpanSelectedIndex(3); }, "StudyDate=20260318-20260331", false},
        {"4w is a month", true, [](SearchParameters& p) { p.setDateSpanSelectedIndex(4); },
         "StudyDate=20260228-20260331", false},
        {"alternate index 5", true, [](SearchParameters& p) { p.setDateSpanSelectedIndex(5); }, "", false},
        {"one-day range", false,
         [](SearchParameters& p) {
             p.setUserDefinedDateRange(true);
             p.setStartDate({kNow - 40 * kDay});
             // The end is a minute after the start and falls on the same local day, so both halves
             // of StudyDate read 20260219.
             p.setEndDate({kNow - 40 * kDay + 60});
         },
         "StudyDate=20260219-20260219", false},
        {"range wins over the span", false,
         [](SearchParameters& p) {
             p.setDateSpanSelectedIndex(5);
             p.setUserDefinedDateRange(true);
             // The end is left alone and keeps the time at which the parameters were created,
             // which gives 20260331. The six-month span set above has no effect once the range is
             // on.
             p.setStartDate({kNow - 2 * kDay});
         },
         "StudyDate=20260329-20260331", false},
        {"wildcard on the free texts only", false,
         [](SearchParameters& p) {
             // The asterisk is added to the study description and the referring physician. The
             // patient name goes out as typed, so "Doe" stays "Doe".
             p.setImplicitSuffixWildcard(true);
             p.setPatientName("Doe");
             p.setStudyDescription("Chest");
             p.setReferringPhysiciansName("Grey");
         },
         "PatientName=Doe StudyDescription=Chest* ReferringPhysiciansName=Grey*", false},
    };
    for (const auto& c : cases) {
        // The set of spans has to be in place before the query is built, as the index is turned
        // into dates through the shared configuration.
        useTarselSpans(c.tarsel);
        auto parameters = SearchParameters::create();
        c.fill(*parameters);
        EXPECT_EQ(render(parameters->parameterDictionary()), c.expected) << c.name;
        EXPECT_EQ(parameters->isUnbounded(), c.unbounded) << c.name;
    }
}

TEST_F(SearchQuery, RepositoriesAreReadWhenTheDictionaryIsBuiltAndNeverBoundASearch) {
    auto parameters = SearchParameters::create();
    // The parameters already exist at this point, so finding these names in the query shows that
    // the list is read at build time. MAIN is disabled and left out.
    setRepositories({{"ARCHIVE", true}, {"MAIN", false}, {"RESEARCH", true}});
    EXPECT_EQ(render(parameters->parameterDictionary()), "DicomRepository=ARCHIVE,RESEARCH");
    // Choosing archives narrows where to look, not what to look for, so the search is still
    // unbounded.
    EXPECT_TRUE(parameters->isUnbounded());
    setRepositories({});
    EXPECT_EQ(render(parameters->parameterDictionary()), "");
    parameters->setPatientID("7");
    setRepositories({{"ARCHIVE", true}});
    EXPECT_EQ(render(parameters->parameterDictionary()), "PatientID=7 DicomRepository=ARCHIVE");
}

// The table covers the eight combinations of the two settings and the search. A bounded search
// raises neither warning.
TEST_F(SearchQuery, WarningsFollowBothSettings) {
    const struct {
        bool allow, warn, unbounded;
        // The second warning is also true where unbounded searches are not allowed, whatever warn
        // says. A caller therefore has to ask for the first one before it offers to go on.
        bool notAllowed, permitted;
    } cases[] = {
        {false, false, true, true, true},   {false, true, true, true, true},   {true, true, true, false, true},
        {true, false, true, false, false},  {false, false, false, false, false}, {false, true, false, false, false},
        {true, true, false, false, false},  {true, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto defaults = SearchCriteriaDefaults::create();
        defaults->setAllowUnboundedSearch(c.allow);
        defaults->setWarnOnUnboundedSearch(c.warn);
        auto parameters = SearchParameters::create(defaults);
        if (!c.unbounded) parameters->setAccessionNumber("1");
        EXPECT_EQ(parameters->warnForUnboundedNotAllowed(), c.notAllowed) << c.allow << c.warn << c.unbounded;
        EXPECT_EQ(parameters->warnForPermittedUnboundedSearch(), c.permitted) << c.allow << c.warn << c.unbounded;
    }
}

// The digits must form a date of the calendar: 29 February passes in 2024 but not in 2023, and 31
// April fails. No birth date at all is valid. The hyphenated form fails here because the panel
// removes the hyphens before it sets the value.
TEST_F(SearchQuery, BirthDateMustBeARealDateOfEightDigits) {
    const struct {
        const char* text;
        bool invalid;
    } cases[] = {
        {"", false},        {"19700131", false}, {"20240229", false}, {"20230229", true}, {"20231301", true},
        {"20230431", true}, {"31/01/1970", true}, {"31.01.1970", true}, {"abcdefgh", true}, {"1970-01-31", true},
        {"1970013", true},  {"197001311", true},
    };
    for (const auto& c : cases) {
        auto parameters = SearchParameters::create();
        parameters->setPatientBirthDate(c.text);
        EXPECT_EQ(parameters->warnForInvalidBirthDate(), c.invalid) << c.text;
    }
}

TEST_F(SearchQuery, StartsFromTheDefaultsAndResetKeepsTheServersRules) {
    auto defaults = SearchCriteriaDefaults::create();
    defaults->setMobileDefaultDateSpanSelectedIndex(2);
    // Set before the parameters are created, because they take the rule over at that moment.
    defaults->setAllowUnboundedSearch(false);
    auto parameters = SearchParameters::create(defaults);
    EXPECT_EQ(parameters->modality(), "Any");
    EXPECT_EQ(parameters->dateSpanSelectedIndex(), 2u);
    EXPECT_FALSE(parameters->allowUnboundedSearch());
    EXPECT_EQ(parameters->startDate().timeIntervalSince1970, kNow);
    EXPECT_EQ(parameters->queryFormat(), "%@");
    parameters->setImplicitSuffixWildcard(true);
    EXPECT_EQ(parameters->queryFormat(), "%@*");

    parameters->setPatientName("Doe");
    parameters->setPatientBirthDate("19700131");
    parameters->setModality("CT");
    parameters->setDateSpanSelectedIndex(4);
    parameters->setUserDefinedDateRange(true);
    // Changed after the parameters were created. The reset below must not pick it up, so
    // allowUnboundedSearch is still false afterwards.
    defaults->setAllowUnboundedSearch(true);
    // A day passes, so the end date after the reset can equal now only if the reset reads the
    // clock again.
    _clock->advance(kDay);
    parameters->reset();
    EXPECT_EQ(parameters->patientName(), "");
    EXPECT_EQ(parameters->patientBirthDate(), "");
    EXPECT_EQ(parameters->modality(), "Any");
    EXPECT_EQ(parameters->dateSpanSelectedIndex(), 2u);
    EXPECT_FALSE(parameters->userDefinedDateRange());
    EXPECT_EQ(parameters->endDate().timeIntervalSince1970, kNow + kDay);
    EXPECT_FALSE(parameters->allowUnboundedSearch());
    // The wildcard setting is not a criterion the user typed, and it survives the reset along with
    // the server's rule.
    EXPECT_TRUE(parameters->implicitSuffixWildcard());
    EXPECT_EQ(parameters->description().find("Doe"), std::string::npos);
}

TEST_F(SearchQuery, SpanTitlesOfBothSets) {
    for (bool tarsel : {false, true}) {
        useTarselSpans(tarsel);
        // Starts with six segments, as many as the usual set needs. The alternate set has five
        // titles, so the setup has to remove the spare segment as well as name the others.
        auto control = ui::SegmentedControl::create({"", "", "", "", "", ""});
        OrvixSearchPanelUtilities::setupDateSegmentedControl(*control);
        std::string titles;
        for (long i = 0; i < control->numberOfSegments(); ++i) titles += control->titleForSegmentAtIndex(i) + " ";
        EXPECT_EQ(titles, tarsel ? "Any 1d 3d 2w 4w " : "Any 1d 3d 1w 1m 6m ");
        // Index 0 is "Any" in both sets and has no start date, which is why it adds no StudyDate
        // to a query.
        EXPECT_FALSE(OrvixSearchPanelUtilities::startDateForDateSpanSelectedIndex(0));
    }
}

}  // namespace
