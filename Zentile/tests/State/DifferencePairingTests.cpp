// The difference pairs the children of a list that kept its shape since the threshold by position, and visits only
// those stamped since; a list that changed shape is compared by name. Whatever the writes, the pruned script must
// do to the server's copy exactly what the script of a full comparison does. The copy is advanced by replaying
// the script, as the application state does, so its lists can hold the client's names in another order.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlState.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

std::string replayed(const ZTXmlElement::Ref& server, const ZTXmlElement::Ref& script) {
    auto copy = server->copyElement();
    XmlDifference::mergeInPlace(copy, script, nullptr);
    return copy->XMLString();
}

TEST(DifferencePairing, ScriptsOfRandomWritesTurnTheServersCopyIntoTheClientsTree) {
    std::mt19937 random(11);
    auto state = ZTXmlState::create();
    // Names repeat under "R" beside an ordered list, so pairing by the first of a name is exercised too.
    state->initialize(statetest::xml("<ApplicationState><A><B>1</B><C>2</C></A><L OrderedChildName=\"I\"><I>x</I>"
                                     "</L><R><D>1</D><D>2</D><E/></R></ApplicationState>"));
    auto server = state->getTree("/");
    std::int64_t threshold = state->version();
    const std::vector<std::string> parents = {"/A", "/A/B", "/R", "/L", "/N", "/A/C"};
    const std::vector<std::string> names = {"B", "C", "F", "G", "D", "#0", "#1", "#2"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        for (int writes = 1 + static_cast<int>(random() % 4); writes > 0; --writes) {
            const std::string parent = parents[random() % parents.size()];
            std::string child = names[random() % names.size()];
            if (child[0] == '#' && parent != "/L") child = "F";
            const std::string path = parent + "/" + child;
            try {
                switch (random() % 4) {
                    case 0: state->remove(path); break;
                    case 1: state->remove(parent); break;
                    default: state->setValue(path, std::to_string(random() % 5)); break;
                }
            } catch (const base::Exception&) {
                // a position beyond the list's end, a name the list does not take: the write is refused, fine here
            }
        }
        const auto pruned = state->difference(server, threshold);
        const auto full = state->difference(server, 0);
        const std::string expected = replayed(server, full);
        ASSERT_EQ(replayed(server, pruned), expected) << pruned->description();
        XmlDifference::mergeInPlace(server, full, nullptr);
        threshold = state->version();
    }
}

// A rename keeps the list's length: the new name must be sent, not paired by position with the old one.
TEST(DifferencePairing, ARenamedChildIsNotPairedWithTheOldName) {
    auto state = ZTXmlState::create();
    state->initialize(statetest::xml("<ApplicationState><A><B>1</B><C>2</C></A></ApplicationState>"));
    auto server = state->getTree("/");
    const std::int64_t threshold = state->version();
    auto a = state->Root()->resolvePath("/A", false);
    a->childAtIndex(1)->setName("D");
    a->childAtIndex(1)->updateVersion();
    const auto script = state->difference(server, threshold);
    EXPECT_EQ(replayed(server, script), replayed(server, state->difference(server, 0))) << script->description();
    EXPECT_EQ(replayed(server, script), state->getTree("/")->XMLString());
}

// The server's copy holds the same names in another order (as after a replay): the changed second "D" must be
// compared with the copy's first "D", the one a path by name reaches, not with the "D" standing in its place. (The
// list names its ordered children "I", so the repeated "D" are named children.)
TEST(DifferencePairing, AListHeldInAnotherOrderIsComparedByName) {
    auto client = statetest::xml("<S OrderedChildName=\"I\"><X/><D>a</D><D>b</D></S>");
    auto server = statetest::xml("<S OrderedChildName=\"I\"><D>a</D><D>c</D><X/></S>");
    const std::int64_t threshold = ZTXmlElement::elementWithName("Stamp")->updateVersion();
    client->childAtIndex(2)->replaceText(std::optional<std::string>("c"));
    client->childAtIndex(2)->updateVersion();
    const auto pruned = XmlDifference::difference(client, server, threshold);
    const auto full = XmlDifference::difference(client, server, 0);
    EXPECT_EQ(pruned->XMLString(), full->XMLString());
    EXPECT_EQ(pruned->childCount(), 1u);
}

}  // namespace
