/*
 * Checks element trees in memory: how nodes are made, linked, copied, renamed, stamped, written
 * and released. Much of it rests on the parent link, which decides whether addChild takes a node
 * in as itself or adds a copy, and which does not keep the parent alive. The tests build trees
 * with the factories or with parse, change them, and compare the lists, the accessors or the
 * written XML. Others run the same work on several threads, at thread exit and on a very deep
 * tree, where shared state or recursion would show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

TEST(XmlElement, FactoriesSetKindNameAndValue) {
    // Kinds without a name of their own report a fixed one: "text", "comment", "xmlns" for a
    // namespace and "?" for a document. Lookups by name see these too.
    struct Case {
        Ref node;
        std::int64_t type;
        std::string name;
    } cases[] = {
        {ZTXmlElement::elementWithName("a"), ZTXmlNodeKindElement, "a"},
        {ZTXmlElement::textWithStringValue("x"), ZTXmlNodeKindText, "text"},
        {ZTXmlElement::commentWithStringValue("c"), ZTXmlNodeKindComment, "comment"},
        {ZTXmlElement::attributeWithName("k", "v"), ZTXmlNodeKindAttribute, "k"},
        {ZTXmlElement::namespaceWithPrefix("p", "urn:p"), ZTXmlNodeKindNamespace, "xmlns"},
        {ZTXmlDocument::document(), ZTXmlNodeKindDocument, "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.node->type(), c.type) << c.name;
        EXPECT_EQ(c.node->name(), c.name);
        // A new node starts at version 1, whatever the shared version counter has reached.
        EXPECT_EQ(c.node->version(), 1);
        EXPECT_FALSE(c.node->parent());
    }
    auto withText = ZTXmlElement::elementWithName("a", "hello");
    // The value given with the name is not stored on the element but becomes a text node below it.
    ASSERT_EQ(withText->childCount(), 1u);
    EXPECT_EQ(withText->childAtIndex(0)->type(), ZTXmlNodeKindText);
    EXPECT_EQ(withText->getText(), "hello");
    auto nsAttribute = ZTXmlElement::attributeWithName("k", "v", "urn:x");
    EXPECT_EQ(nsAttribute->URI(), "urn:x");
    // Giving an attribute a URI does not make up a prefix for it; the two are set separately.
    EXPECT_FALSE(nsAttribute->prefix());
}

TEST(XmlElement, AddingANodeWithAParentAddsACopy) {
    auto first = ZTXmlElement::elementWithName("first");
    auto second = ZTXmlElement::elementWithName("second");
    auto child = ZTXmlElement::elementWithName("child", "text");

    // A node without a parent moves in as itself.
    EXPECT_EQ(first->addChild(child), child);
    // The returned pointer is the argument itself, so a caller may go on using either one.
    EXPECT_EQ(child->parent(), first);

    // A node with a parent stays where it is; a copy is added and returned.
    auto added = second->addChild(child);
    ASSERT_TRUE(added);
    EXPECT_NE(added, child);
    EXPECT_EQ(added->parent(), second);
    EXPECT_EQ(child->parent(), first);
    // Adding the node elsewhere does not take it out of its first parent, so code that means to
    // move a node must detach it first.
    EXPECT_EQ(first->childCount(), 1u);
    // The copy is deep: its text comes from a copied text node.
    EXPECT_EQ(added->getText(), "text");

    // A null child is refused with a null result, so a chained call on the result needs a check.
    EXPECT_FALSE(first->addChild(nullptr));
}

TEST(XmlElement, ListRemovalKeepsTheParentLinkButDetachClearsIt) {
    auto parent = ZTXmlElement::elementWithName("p");
    auto other = ZTXmlElement::elementWithName("o");
    auto removed = parent->addChild(ZTXmlElement::elementWithName("r"));
    auto detached = parent->addChild(ZTXmlElement::elementWithName("d"));

    // Removal finds the node by its address and takes it out of the list. The local reference
    // keeps the node alive after the parent lets go of its own.
    parent->removeChild(removed.get());
    EXPECT_EQ(parent->childCount(), 1u);
    EXPECT_NE(other->addChild(removed), removed);  // still linked to p: arrives as a copy

    // Unlike removeChild, this both takes the node out of its parent's list and clears the link,
    // which makes it the way to move a node.
    detached->detach();
    EXPECT_EQ(parent->childCount(), 0u);
    EXPECT_FALSE(detached->parent());
    EXPECT_EQ(other->addChild(detached), detached);  // arrives as itself
}

TEST(XmlElement, KindsGoToTheirOwnLists) {
    auto element = ZTXmlElement::elementWithName("e");
    // One addChild serves every kind used here: the node's type picks the attribute, namespace or
    // content list.
    auto attribute = element->addChild(ZTXmlElement::attributeWithName("a", "1"));
    auto ns = element->addChild(ZTXmlElement::namespaceWithPrefix("p", "urn:p"));
    element->addChild(ZTXmlElement::textWithStringValue("t"));
    element->addChild(ZTXmlElement::commentWithStringValue("c"));
    EXPECT_EQ(element->attributeCount(), 1u);
    EXPECT_EQ(element->namespaceCount(), 1u);
    EXPECT_EQ(element->childCount(), 2u);  // text nodes count
    EXPECT_EQ(element->children().size(), 1u);  // without text nodes
    EXPECT_TRUE(element->hasElements());       // the comment counts
    EXPECT_TRUE(element->hasAttributes());

    // An attribute of the same name stays; the new one follows it.
    element->setAttribute(ZTXmlElement::attributeWithName("a", "2"));
    EXPECT_EQ(element->attributeCount(), 2u);
    // Lookup returns the first match, so after setAttribute the old value "1" still answers.
    // Replacing a value means removing the old attribute first.
    EXPECT_EQ(*element->attributeForName("a")->value(), "1");

    // Detaching works on the list that fits the node's kind. The first "a" goes and the second
    // stays, which leaves one attribute.
    attribute->detach();
    ns->detach();
    EXPECT_EQ(element->attributeCount(), 1u);
    EXPECT_EQ(element->namespaceCount(), 0u);

    auto textOnly = ZTXmlElement::elementWithName("t", "x");
    EXPECT_FALSE(textOnly->hasElements());
}

TEST(XmlElement, ReturnedListsAreCopies) {
    auto element = parse("<a><b/><c/></a>");
    auto content = element->content();
    // Only the local list is emptied; the element keeps its two children.
    content.clear();
    EXPECT_EQ(element->childCount(), 2u);
}

TEST(XmlElement, NamesAndTextAccessors) {
    auto element = parse("<a>x<b>inner</b><!--note-->y</a>");
    // Lookup compares node names, and a text node's name is "text". An element really called text
    // would be missed here if a text node came before it.
    EXPECT_EQ(element->elementForName("text"), element->childAtIndex(0));
    EXPECT_EQ(element->elementForName("comment")->type(), ZTXmlNodeKindComment);
    EXPECT_FALSE(element->elementForName("missing"));
    // getText joins the element's own text nodes, "x" and "y". stringValue also goes down into b
    // and gives "xinnery"; both pass over the comment.
    EXPECT_EQ(element->getText(), "xy");
    EXPECT_EQ(element->stringValue(), "xinnery");
    EXPECT_EQ(element->getChildText("b"), "inner");
    EXPECT_FALSE(element->getChildText("missing"));
    EXPECT_EQ(element->getTextNodes().size(), 2u);

    auto onlyChild = parse("<a><b>inner</b></a>");
    // With no text node of its own the element has no text at all, which differs from having an
    // empty one.
    EXPECT_FALSE(onlyChild->getText());
    EXPECT_EQ(onlyChild->stringValue(), "inner");

    element->removeTextNodes();
    EXPECT_FALSE(element->getText());
    // Just the two text nodes go; b and the comment keep their order and move up to indexes 0 and
    // 1.
    EXPECT_EQ(element->childCount(), 2u);
    EXPECT_EQ(element->childAtIndex(0)->name(), "b");

    // Replaces the whole content, so b and the comment are lost along with their subtrees.
    element->setStringValue("only");
    ASSERT_EQ(element->childCount(), 1u);
    EXPECT_EQ(element->childAtIndex(0)->type(), ZTXmlNodeKindText);
    EXPECT_EQ(element->getText(), "only");

    // The name is cut at the first colon, so "a:b:c" keeps the second one.
    EXPECT_EQ(ZTXmlElement::localNameForName("a:b:c"), "b:c");
    EXPECT_EQ(ZTXmlElement::localNameForName("plain"), "plain");
    EXPECT_EQ(ZTXmlElement::namespaceWithPrefix(std::nullopt, "urn:d")->localName(), "");
    // For a namespace the string value is its URI. A comment has none, although its value can be
    // read with value().
    EXPECT_EQ(ZTXmlElement::namespaceWithPrefix("p", "urn:p")->stringValue(), "urn:p");
    EXPECT_FALSE(ZTXmlElement::commentWithStringValue("c")->stringValue());
}

// Nodes of one name (siblings of a parse, a copy and what it copies, nodes made one after the other) may share
// what holds their name, prefix and URI; a change of one node's must leave the others as they were.
TEST(XmlElement, ANodeRenamedOrRequalifiedChangesAlone) {
    // Each row makes one change to a node that starts as name "a", prefix "p" and URI "urn:p", and
    // lists all three as they must read afterwards.
    struct Case {
        const char* change;
        std::function<void(ZTXmlElement&)> apply;
        const char* name;
        std::optional<std::string> prefix;
        std::optional<std::string> URI;
    } cases[] = {
        {"name", [](ZTXmlElement& n) { n.setName("b"); }, "b", "p", "urn:p"},
        {"prefix", [](ZTXmlElement& n) { n.setPrefix("q"); }, "a", "q", "urn:p"},
        {"no prefix", [](ZTXmlElement& n) { n.setPrefix(std::nullopt); }, "a", std::nullopt, "urn:p"},
        {"URI", [](ZTXmlElement& n) { n.setURI("urn:q"); }, "a", "p", "urn:q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        auto root = parse("<r xmlns:p=\"urn:p\"><p:a/><p:a/></r>");
        // Copied before the change, so that anything the copy shares with the original is already
        // shared when the change comes.
        auto copy = root->copyElement();
        root->childAtIndex(0)->addChild(ZTXmlElement::attributeWithName("x", "1", "urn:p"));
        c.apply(*root->childAtIndex(0));
        const auto& changed = *root->childAtIndex(0);
        EXPECT_EQ(changed.name(), c.name);
        EXPECT_EQ(changed.prefix(), c.prefix);
        EXPECT_EQ(changed.URI(), c.URI);
        // The sibling in the same tree and both nodes of the copy must still read as parsed.
        for (const auto& other : {root->childAtIndex(1), copy->childAtIndex(0), copy->childAtIndex(1)}) {
            EXPECT_EQ(other->name(), "a");
            EXPECT_EQ(other->prefix(), "p");
            EXPECT_EQ(other->URI(), "urn:p");
        }
        // Just the name and prefix reach the written tag. The row that changes the URI therefore
        // writes the same tag as before, and no new declaration is added for it.
        EXPECT_EQ(root->XMLString(), std::string("<r xmlns:p=\"urn:p\"><") + (c.prefix ? *c.prefix + ":" : "") +
                                         c.name + " x=\"1\" /><p:a /></r>");
    }
    // Elements made one after the other by name alike.
    auto first = ZTXmlElement::elementWithName("same");
    auto second = ZTXmlElement::elementWithName("same");
    first->setName("renamed");
    second->setURI("urn:s");
    EXPECT_EQ(first->name(), "renamed");
    EXPECT_EQ(first->URI(), std::nullopt);
    EXPECT_EQ(second->name(), "same");
    // An element made after the changes must not pick up the URI set on an earlier one of the same
    // name.
    EXPECT_EQ(ZTXmlElement::elementWithName("same")->URI(), std::nullopt);
}

// Destructors that run when a thread ends (or the program) may still make nodes, after the thread's own objects
// of the framework are gone: a controller that sends its last command.
TEST(XmlElement, NodesAreMadeRightWhileAThreadEnds) {
    // Each thread has its own copy of this pointer. Being a plain pointer it has no destructor, so
    // it can still be read while the thread's other objects are being destroyed.
    static thread_local std::string* madeLate = nullptr;
    struct MakesNodesWhenDestroyed {
        ~MakesNodesWhenDestroyed() {
            auto late = ZTXmlElement::elementWithName("late", "v");
            late->addChild(ZTXmlElement::elementWithName("late"));
            *madeLate = late->XMLString();
        }
    };
    std::string written;
    std::thread([&] {
        // Set inside the new thread, since a value set outside would go to the calling thread's
        // copy.
        madeLate = &written;
        // Objects of a thread are destroyed in reverse order of their making. Made first, this one
        // is destroyed last, after whatever the making of nodes has set up for the thread.
        static thread_local MakesNodesWhenDestroyed before;  // made before the thread makes any node
        (void)before;
        // Makes nodes now, so that any per-thread state they need exists and is gone again when
        // the destructor above runs.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ZTXmlElement::elementWithName("late")->name(), "late");
    }).join();
    // join returns after the thread's destructors have finished, so the text can be read here
    // without a lock.
    EXPECT_EQ(written, "<late>v<late /></late>");
}

// Trees parsed, copied and released on several threads at once share nothing that one thread changes unseen.
TEST(XmlElement, TreesOfTheSameNamesLiveOnSeveralThreads) {
    // Several threads read and copy this tree at once, but none changes it; each one renames a
    // node in its own copy.
    auto shared = parse("<r><a x=\"1\">t</a><a x=\"2\"/></r>");
    std::vector<std::thread> threads;
    // One slot per thread, sized beforehand, so the threads write without a lock.
    std::vector<std::string> texts(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto mine = parse("<r><a x=\"1\">t</a><a x=\"2\"/></r>");
                // Odd rounds copy the shared tree, even rounds the thread's own. A slot keeps the
                // text of its last round, i = 199, which comes from a copy of the shared tree.
                auto copy = (i % 2 ? shared : mine)->copyElement();
                copy->childAtIndex(1)->setName("b");
                texts[t] = copy->XMLString() + ZTXmlElement::elementWithName("a")->XMLString();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& text : texts) EXPECT_EQ(text, "<r><a x=\"1\">t</a><b x=\"2\" /></r><a />");
    // The renames to "b" were made in copies and must not reach the tree they were copied from.
    EXPECT_EQ(shared->XMLString(), "<r><a x=\"1\">t</a><a x=\"2\" /></r>");
}

TEST(XmlElement, ReplaceNodesAddsEachNodeAsAddChildDoes) {
    auto source = parse("<s><x/><y/></s>");
    auto target = parse("<t><old/></t>");
    // The old content is dropped first, so x and y are the only children left.
    target->replaceNodes(source->content());
    ASSERT_EQ(target->childCount(), 2u);
    EXPECT_EQ(target->childAtIndex(0)->name(), "x");
    EXPECT_EQ(target->childAtIndex(0)->parent(), target);
    EXPECT_EQ(source->childCount(), 2u);  // the originals had a parent: copies were added

    // The element's own lists given back to it: the nodes stay (as copies, since they kept their parent link).
    target->replaceNodes(target->contentView());
    ASSERT_EQ(target->childCount(), 2u);
    // Order is kept as well: y is still second after the list was replaced with itself.
    EXPECT_EQ(target->childAtIndex(1)->name(), "y");

    target->replaceAttributes({ZTXmlElement::attributeWithName("k", "v")});
    // The argument views the very list being replaced, so the attribute must survive the clearing
    // of that list.
    target->replaceAttributes(target->attributesView());
    EXPECT_EQ(target->attributeCount(), 1u);
    EXPECT_EQ(target->attributeCount(), 1u);
    target->removeAll();
    EXPECT_EQ(target->childCount() + target->attributeCount() + target->namespaceCount(), 0u);
}

TEST(XmlElement, UpdateVersionStampsTheNodeAndEveryAncestorOnly) {
    auto root = parse("<root><parent><child/><sibling/></parent><uncle/></root>");
    auto parent = root->elementForName("parent");
    auto child = parent->elementForName("child");
    auto sibling = parent->elementForName("sibling");
    auto uncle = root->elementForName("uncle");

    // The version counter is shared by all nodes. Restarting it at 0 makes the numbers below
    // exact, which holds only while no other thread is stamping.
    ZTXmlElement::resetVersion();
    auto scratch = ZTXmlElement::elementWithName("scratch");
    // The scratch node belongs to no other tree, so these 41 calls move the counter and leave the
    // tree under test at version 1.
    for (int i = 0; i < 41; ++i) scratch->updateVersion();
    ASSERT_EQ(ZTXmlElement::currentVersion(), 41);

    // The call takes the next number, 42, and writes that same number to child, parent and root.
    // Siblings and uncles are not on the way up and keep 1.
    EXPECT_EQ(child->updateVersion(), 42);
    EXPECT_EQ(child->version(), 42);
    EXPECT_EQ(parent->version(), 42);
    EXPECT_EQ(root->version(), 42);
    EXPECT_EQ(sibling->version(), 1);
    EXPECT_EQ(uncle->version(), 1);
    EXPECT_EQ(child->updateVersion(), 43);

    // Copies keep the versions of what they copy, all the way down.
    auto copy = root->copyElement();
    // The second stamp, 43, reached the root too, and the copy takes it over without drawing a new
    // number.
    EXPECT_EQ(copy->version(), 43);
    EXPECT_EQ(copy->elementForName("uncle")->version(), 1);
    EXPECT_FALSE(copy->parent());

    root->addChild(ZTXmlElement::attributeWithName("a", "1"));
    root->setVersionRecursive(7);
    EXPECT_EQ(child->version(), 7);
    EXPECT_EQ(uncle->version(), 7);
    // The recursive form goes down instead of up, and it reaches attributes as well as children.
    EXPECT_EQ(root->attributeAtIndex(0)->version(), 7);
}

TEST(XmlElement, ConcurrentStampsAreAllDifferent) {
    constexpr int kThreads = 4;
    constexpr int kStamps = 2000;
    // Sized before the threads start, so the outer vector never moves while each thread appends to
    // its own inner one.
    std::vector<std::vector<std::int64_t>> stamps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto node = ZTXmlElement::elementWithName("n");
            for (int i = 0; i < kStamps; ++i) stamps[t].push_back(node->updateVersion());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::int64_t> all;
    for (auto& s : stamps) all.insert(all.end(), s.begin(), s.end());
    // Sorting puts equal stamps side by side, so one pass finds any duplicate among the 8000
    // values.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(XmlElement, CopyOfADocumentIsAPlainElementOfKindDocument) {
    auto document = ZTXmlDocument::createWithString("<?xml version=\"1.0\"?><r/>");
    ASSERT_TRUE(document);
    auto copy = document->copyElement();
    EXPECT_EQ(copy->type(), ZTXmlNodeKindDocument);
    // The type still says document, so code must not cast to ZTXmlDocument on the strength of the
    // type alone.
    EXPECT_FALSE(std::dynamic_pointer_cast<ZTXmlDocument>(copy));
    EXPECT_EQ(copy->XMLString(), document->XMLString());
}

TEST(XmlElement, ParentLinkReadsAsAbsentOnceTheParentIsGone) {
    // Declared outside the block so that the child outlives its parent.
    Ref child;
    {
        auto parent = ZTXmlElement::elementWithName("p");
        child = parent->addChild(ZTXmlElement::elementWithName("c"));
        EXPECT_EQ(child->parent(), parent);
    }
    // The link does not own the parent, and it reads as null instead of pointing at a released
    // node.
    EXPECT_FALSE(child->parent());
    // Without a parent it is added as itself.
    auto other = ZTXmlElement::elementWithName("o");
    EXPECT_EQ(other->addChild(child), child);
}

TEST(XmlElement, AVeryDeepTreeIsCopiedWrittenAndDestroyedWithoutOverflowingTheStack) {
    // Code that called itself once per level would need 100000 nested calls to copy, write or
    // destroy this tree.
    constexpr int kLevels = 100000;
    auto root = ZTXmlElement::elementWithName("r");
    ZTXmlElement* current = root.get();
    // Each new element has no parent, so addChild returns it and not a copy. The raw pointer stays
    // valid because the tree owns the node.
    for (int i = 0; i < kLevels; ++i) current = current->addChild(ZTXmlElement::elementWithName("d")).get();
    current->addTextContent("leaf");
    current->setAttribute(ZTXmlElement::attributeWithName("k", "v"));

    auto copy = root->copyElement();
    const std::string text = copy->XMLString();
    // The empty root takes 7 characters, each level 7, and the attribute with the text 10, so the
    // total is 7 + 700000 + 10 = 700017.
    EXPECT_EQ(text.size(), std::string("<r></r>").size() + kLevels * std::string("<d></d>").size() +
                               std::string(" k=\"v\"leaf").size());
    EXPECT_NE(text.find("<d><d k=\"v\">leaf</d></d>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "</d></r>");
    EXPECT_EQ(copy->stringValue(), "leaf");
    // The original and its copy are released one after the other, and each must come apart without
    // a call per level.
    root.reset();
    copy.reset();
}

// Releasing a tree releases only what it held alone: a node someone else still holds keeps its whole subtree
// (content in order, attributes, namespaces), and only the link to its released parent reads as gone. Parsed
// trees (nodes carved from blocks) and built ones (nodes on the heap) alike.
TEST(XmlElement, ReleasingATreeKeepsTheSubtreesHeldElsewhere) {
    // Mixes text with elements, attributes and a namespace declaration, so that a lost or
    // reordered part of a held subtree changes its written form.
    const std::string text =
        "<r><a k=\"1\"><b><c>one</c><d p=\"2\"><e>two<x/>2</e></d></b><f>three</f></a><g><h>four</h></g>"
        "<i xmlns:q=\"urn:q\"><q:j q:y=\"5\">five</q:j></i><k>six</k></r>";
    // Paths start below the root. The sets cover a single node, a node inside another held one,
    // held nodes in separate branches, and a held node with an unheld one between it and its held
    // ancestor.
    const std::vector<std::vector<std::string>> heldSets = {
        {"/a/b"}, {"/a/b/d/e"}, {"/a/b", "/a/b/d"}, {"/g", "/i/j", "/k"}, {"/a", "/a/b/c"}, {"/a/f", "/i"},
    };
    for (const bool built : {false, true}) {
        for (const auto& paths : heldSets) {
            // Copying a parsed tree gives the built variant; the parsed one it came from is
            // released at the end of this statement.
            Ref root = built ? parse(text)->copyElement() : parse(text);
            ASSERT_TRUE(root);
            std::vector<Ref> held;
            std::vector<std::string> before;
            for (const auto& path : paths) {
                held.push_back(root->resolvePath(path, false));
                ASSERT_TRUE(held.back()) << path;
                // Taken while the whole tree is alive, as the measure for what must be left after
                // the release.
                before.push_back(held.back()->XMLString());
            }
            // Drops the last reference to the root. What stays alive from here on does so through
            // the references in held.
            root.reset();
            for (std::size_t n = 0; n < held.size(); ++n) {
                EXPECT_EQ(held[n]->XMLString(), before[n]) << paths[n] << (built ? " built" : " parsed");
                // Held only through a held ancestor: its parent stays; otherwise the parent was released.
                const bool ancestorHeld = std::any_of(paths.begin(), paths.end(), [&](const std::string& other) {
                    // True when the other path is a real ancestor. The added slash stops a path
                    // from matching a sibling whose name merely begins the same way. With "/a/b"
                    // and "/a/b/d" held, d still has its parent while b has lost its own.
                    return other != paths[n] && paths[n].rfind(other + "/", 0) == 0;
                });
                EXPECT_EQ(held[n]->hasParent(), ancestorHeld) << paths[n];
            }
        }
    }
}

TEST(XmlElement, PrefixLookupWalksUpTheAncestors) {
    auto root = parse("<g xmlns:p=\"urn:p\" xmlns=\"urn:default\"><m><c/></m></g>");
    auto c = root->resolvePath("/m/c", false);
    ASSERT_TRUE(c);
    // Neither c nor m declares anything, so the search has to climb two levels to g to find p.
    EXPECT_EQ(c->resolvePrefixForNamespaceURI("urn:p"), "p");
    EXPECT_FALSE(c->resolvePrefixForNamespaceURI("urn:default"));  // default declaration: no prefix
    EXPECT_FALSE(c->resolvePrefixForNamespaceURI("urn:none"));
    // With no node to start from there is nothing to climb, and the answer is simply absent.
    EXPECT_FALSE(ZTXmlElement::resolvePrefixForURI("urn:p", nullptr));
}

TEST(XmlElement, RootElementOfAnotherTreeIsCopiedIntoANewDocument) {
    auto owner = parse("<owner><r/></owner>");
    auto r = owner->elementForName("r");
    auto document = ZTXmlDocument::createWithRootElement(r);
    ASSERT_TRUE(document->root());
    // The document follows the rule of addChild: r still belongs to owner, so the document gets a
    // copy and owner keeps r.
    EXPECT_NE(document->root(), r);
    EXPECT_EQ(r->parent(), owner);
    EXPECT_EQ(document->root()->parent(), document);
    // A new document has no root, so callers must check before using it.
    EXPECT_FALSE(ZTXmlDocument::document()->root());
}

TEST(XmlElement, RemoveChildAtIndexAndIdentityRemoval) {
    auto element = parse("<a><b/><b/><c/></a>");
    auto secondB = element->childAtIndex(1);
    // Both b elements look alike; the address decides which one goes, and what is left is the
    // first b and c.
    element->removeChild(secondB.get());
    ASSERT_EQ(element->childCount(), 2u);
    EXPECT_NE(element->childAtIndex(0), secondB);  // the equal-looking first b stays
    element->removeChildAtIndex(0);
    ASSERT_EQ(element->childCount(), 1u);
    EXPECT_EQ(element->childAtIndex(0)->name(), "c");
}

}  // namespace
