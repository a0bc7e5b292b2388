// The client's changes against the reference server: after every change of an ordered list, and after a script
// that cannot be replayed as it stands, the server's tree (read through its control endpoint) equals the client's.
#include <gtest/gtest.h>

#include "Session/SessionTestSupport.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlStateManager.h"

using namespace zentile;

namespace zentile::test {
namespace {

class StateServerSync : public SessionTest {
protected:
    // Sends what changed and waits until the server has applied it (a marker queued behind the change is
    // recorded only after the batch that carries the change).
    void sendAndWait() {
        client->queueServerStateUpdate();
        const std::string marker = "Marker" + std::to_string(++_markers);
        ASSERT_TRUE(firstCommand(sendMarkerAndWait(marker), marker));
    }

    // Equal content in both directions, positions and names alike.
    ::testing::AssertionResult serverEqualsClient() {
        auto server = controlXml(*this->server, "/_control/state");
        auto client = framework->state()->copyState();
        if (!server) return ::testing::AssertionFailure() << "no state from the server";
        auto lacking = XmlDifference::difference(client, server, 0);
        auto extra = XmlDifference::difference(server, client, 0);
        std::string serverText, clientText;
        for (const auto& node : server->contentView()) serverText += node->XMLString();
        for (const auto& node : client->contentView()) clientText += node->XMLString();
        if (lacking->childCount() == 0 && extra->childCount() == 0 && serverText == clientText)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "server: " << serverText << "\nclient: " << clientText;
    }

    ZTXmlElement::Ref list(const std::vector<std::string>& names, bool declared = true) {
        std::string text = declared ? "<ViewList OrderedChildName=\"View\">" : "<ViewList>";
        for (const auto& name : names) text += "<View><Name>" + name + "</Name><Zoom>1</Zoom></View>";
        return ZTXmlElement::createWithXMLString(text + "</ViewList>");
    }

    std::shared_ptr<ZTXmlStateManager> manager() { return framework->state()->stateManager(); }

private:
    int _markers = 0;
};

TEST_F(StateServerSync, EveryRemovalInsertionAndMoveOfOrderedChildrenLeavesTheServersTreeEqual) {
    connectAndWaitForState();
    struct Step {
        const char* label;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a list of four", [&] { manager()->setTree("/ViewList", list({"a", "b", "c", "d"})); }},
        {"the first removed", [&] { manager()->remove("/ViewList/#0"); }},
        {"a middle one removed", [&] { manager()->deleteTree("/ViewList/#1"); }},
        {"a change behind a removal",
         [&] {
             manager()->remove("/ViewList/#0");
             manager()->setValue("/ViewList/#0/Zoom", "2");
         }},
        {"one inserted in front", [&] { manager()->setTree("/ViewList", list({"x", "d"})); }},
        {"appended by path", [&] { manager()->setValue("/ViewList/#2/Name", "e"); }},
        {"moved to the end", [&] { manager()->setTree("/ViewList", list({"d", "e", "x"})); }},
        {"removed, then one appended at the freed position",
         [&] {
             manager()->remove("/ViewList/#0");
             manager()->setValue("/ViewList/#2/Name", "f");
         }},
        {"the last removed", [&] { manager()->remove("/ViewList/#2"); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        sendAndWait();
        EXPECT_TRUE(serverEqualsClient());
    }
}

TEST_F(StateServerSync, AScriptThatCannotBeReplayedStillLeavesTheServersTreeEqual) {
    connectAndWaitForState();
    // Without "OrderedChildName" the list is known only by its repeated name: once one of two is removed, a "#0"
    // names nothing on the server, and the client sends the list whole instead.
    manager()->setTree("/ViewList", list({"a", "b"}, false));
    sendAndWait();
    ASSERT_TRUE(serverEqualsClient());
    manager()->remove("/ViewList/#0");
    sendAndWait();
    EXPECT_TRUE(serverEqualsClient());
    // The server took everything: nothing is left to send.
    EXPECT_EQ(framework->state()->difference()->XMLString(), "<DiffScript />");

    // And the same when the server's own change makes the client's positions name other children.
    manager()->setTree("/ViewList", list({"a", "b", "c"}));
    sendAndWait();
    manager()->remove("/ViewList/#0");
    ASSERT_EQ(server->control("POST", "/_control/diff",
                              "<DiffScript><Diff><Type>Removed</Type><Path>/ViewList/#2</Path></Diff></DiffScript>")
                  .status,
              200);
    // Applied to the server's copy, where the client's last list still stood; the client's list of two had no #2.
    ASSERT_TRUE(pumpUntil([&] {
        return framework->state()->copyServerState()->resolvePath("/ViewList", false)->childCount() == 2;
    }));
    sendAndWait();
    EXPECT_TRUE(serverEqualsClient());
}

}  // namespace
}  // namespace zentile::test
