// The window's title: the program's name, its role in a collaboration as the navigation state says, its number
// where it is not the first window; never more.
#include <gtest/gtest.h>

#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/TovUIElements/OrvixWindowTitle.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"

using namespace orvix;

namespace {

using OrvixWindowTitle::Role;

TEST(WindowTitle, NamesTheProgramItsRoleAndANumberPastTheFirst) {
    struct Case {
        int number;
        Role role;
        const char* title;
    };
    // Role and number share one pair of brackets, role first, so 3 with participant gives
    // "(participant, window 3)". Number 1 is left out, and without a role the brackets go too.
    const Case cases[] = {
        {1, Role::none, "Orvix"},
        {2, Role::none, "Orvix (window 2)"},
        {1, Role::host, "Orvix (host)"},
        {1, Role::participant, "Orvix (participant)"},
        {3, Role::participant, "Orvix (participant, window 3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvixWindowTitle::compose("Orvix", c.number, c.role), c.title);
}

TEST(WindowTitle, FollowsTheNavigationStateOfACollaboration) {
    const auto screen = ui::Screen::mainScreen();
    // The main screen outlives this test, so its title is kept here and put back at the end.
    const std::string before = screen->title();
    OrvixWindowTitle::setApplication("Orvix", 2);
    auto items = OrvixMainNavigationItemController::create(ui::NavigationItem::create());
    struct Step {
        std::uint64_t state;
        const char* title;
    };
    // Returning to normal after each role would expose a role left behind, while the number 2, set
    // once, must outlast every step. The acetate variant reads the same as plain participant.
    const Step steps[] = {
        {OrvixNavigationStateCollaborationHost, "Orvix (host, window 2)"},
        {OrvixNavigationStateNormal, "Orvix (window 2)"},
        {OrvixNavigationStateCollaborationParticipant, "Orvix (participant, window 2)"},
        {OrvixNavigationStateCollaborationParticipantWithAcetate, "Orvix (participant, window 2)"},
        {OrvixNavigationStateNormal, "Orvix (window 2)"},
    };
    for (const Step& step : steps) {
        items->setNavigationState(step.state);
        EXPECT_EQ(screen->title(), step.title) << step.state;
    }
    // The saved title is written last, so it stands whatever setApplication does to the title.
    OrvixWindowTitle::setApplication("Orvix", 1);
    screen->setTitle(before);
}

}  // namespace
