// Session storage through the reference server: the server stores, echoes every change to every client of the
// session, and the client's own suppressed change calls no handler.
#include <gtest/gtest.h>

#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTSessionStorage.h"
#include "Zentile/Session/ZTSessionStorageChangedEventArgs.h"
#include "platform/base/Selector.h"

using namespace zentile;

namespace zentile::test {
namespace {

class StorageWatcher : public base::Object {
public:
    static std::shared_ptr<StorageWatcher> create() { return std::shared_ptr<StorageWatcher>(new StorageWatcher()); }
    // Records a change as key=value/type, for example "theirs=loud/0". A call off the main thread
    // adds a suffix, so the plain comparisons in the test also check the thread.
    void changed(std::shared_ptr<ZTSessionStorageChangedEventArgs> args) {
        seen.push_back(args->key() + "=" + args->value() + "/" + std::to_string(args->changeType()) +
                       (base::isMainThread() ? "" : " (not main)"));
    }
    std::vector<std::string> seen;

private:
    StorageWatcher() = default;
};

using StorageSession = SessionTest;

TEST_F(StorageSession, ServerEchoesReachTheCopyAndOurSuppressedChangeCallsNoHandler) {
    connectAndWaitForState();
    auto storage = client->session();
    auto watcher = StorageWatcher::create();
    storage->addValueChangedHandler("mine", watcher, base::Selector(&StorageWatcher::changed));
    // One watcher listens to both keys, so silence about "mine" comes from the suppression and not
    // from a missing handler.
    storage->addValueChangedHandler("theirs", watcher, base::Selector(&StorageWatcher::changed));

    storage->setKey("mine", "quiet", true);
    storage->setKey("theirs", "loud");
    ASSERT_TRUE(pumpUntil([&] { return storage->getValue("mine") && storage->getValue("theirs"); }));
    // The values may be there before all queued calls have run; draining gives an unwanted call
    // for "mine" the chance to show up.
    drainMainLoop();
    EXPECT_EQ(storage->getValue("mine"), "quiet");
    EXPECT_EQ(watcher->seen, std::vector<std::string>{"theirs=loud/0"});
    // The echo has used up the suppression entry. The delegate still hears of both keys.
    EXPECT_TRUE(storage->suppressedChanges().empty());
    EXPECT_EQ(delegate->eventsOf("keyAdded").size(), 2u);

    auto stored = controlXml(*server, "/_control/storage");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->elementsForName("entry").size(), 2u);

    storage->removeValue("theirs");
    ASSERT_TRUE(pumpUntil([&] { return !storage->containsKey("theirs"); }));
    drainMainLoop();
    // A removal arrives with an empty value and change type 1.
    EXPECT_EQ(watcher->seen.back(), "theirs=/1");
}

}  // namespace
}  // namespace zentile::test
