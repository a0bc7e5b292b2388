/*
 * Checks slash-separated paths and name lookups on the XML tree. The string helpers come first,
 * then resolution with and without creating elements, ordinal components such as #2, and the
 * limits that creation keeps. Trees come from parse() or elementWithName, and most failing calls
 * go through reasonOf, which turns a thrown exception into strings, so the exact wording of a
 * reason is fixed here. The lookup tests change one list step by step and, after each step,
 * compare its answers with a plain walk of contentView().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Xml/ZTXmlParentChild.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

// Runs the call and returns the reason of the base::Exception it throws, also storing the
// exception's name when a string is passed. Exceptions of other types are not caught here and end
// the test through gtest.
std::string reasonOf(const std::function<void()>& call, std::string* name = nullptr) {
    try {
        call();
    } catch (const base::Exception& e) {
        if (name) *name = e.name();
        return e.reason();
    }
    // A call that throws nothing yields a marker that matches no expected reason, so the
    // comparison fails with readable output.
    return "<no exception>";
}

TEST(XmlPath, NormalizeAndSplit) {
    // The normal form has one leading slash, single separators and no trailing slash: A//B/
    // becomes /A/B, and an empty path becomes the root path.
    struct Case {
        const char* path;
        const char* normalized;
    } cases[] = {{"", "/"}, {"/", "/"}, {"///", "/"}, {"A", "/A"}, {"A//B/", "/A/B"}, {"/A/B", "/A/B"},
                 {"/#0/x", "/#0/x"}};
    for (const auto& c : cases) EXPECT_EQ(ZTXmlElement::normalizePath(c.path), c.normalized) << c.path;

    // The root has no components, not one empty component. Ordinals such as #1 come back as
    // written, still with their #.
    EXPECT_TRUE(ZTXmlElement::getPathComponents("/").empty());
    EXPECT_TRUE(ZTXmlElement::getPathComponents("").empty());
    EXPECT_EQ(ZTXmlElement::getPathComponents("/A/#1/B"), (std::vector<std::string>{"A", "#1", "B"}));

    EXPECT_EQ(ZTXmlElement::getParentPath("/A", true), "/");
    EXPECT_EQ(ZTXmlElement::getParentPath("/A/B/C", true), "/A/B");
    // The input need not be in normal form: A//B/ stands for /A/B, and cutting the last component
    // leaves /A.
    EXPECT_EQ(ZTXmlElement::getParentPath("A//B/", false), "/A");
    // The root has no parent path. The result is then without a value, which callers must tell
    // apart from the / returned for /A.
    EXPECT_FALSE(ZTXmlElement::getParentPath("/", false));
    EXPECT_FALSE(ZTXmlElement::getParentPath("", false));
    EXPECT_FALSE(ZTXmlElement::getParentPath("//", false));
}

TEST(XmlPath, OrdinalComponents) {
    // An ordinal is # followed by an integer read from the front: a blank or plus sign before the
    // digits is accepted and what follows them is ignored, so #7abc is 7. Values outside the
    // 32-bit range are clamped to its ends.
    struct Case {
        const char* component;
        std::int32_t ordinal;
    } cases[] = {
        {"#0", 0},          {"#7", 7},   {"#7abc", 7},   {"# 3", 3},   {"#+4", 4},
        {"#a", -1},         {"#", -1},   {"#-1", -1},    {"#-5", -5},  {"7", -1},
        {"Item", -1},       {"#99999999999", 2147483647}, {"#-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTXmlElement::parseOrdinal(c.component), c.ordinal) << c.component;
        // -1 doubles as the answer for "no ordinal", so #-1 cannot be told from a plain name,
        // while #-5 still counts as an ordered child name.
        EXPECT_EQ(ZTXmlElement::isOrderedChildName(c.component), c.ordinal != -1) << c.component;
    }
}

TEST(XmlPath, ResolveWithAndWithoutCreation) {
    auto root = ZTXmlElement::elementWithName("root");
    // Without creation a missing step gives null and leaves the tree as it was.
    EXPECT_FALSE(root->resolvePath("/A/B/C", false));
    EXPECT_EQ(root->childCount(), 0u);

    // The second argument is left out and three levels appear, so creation is the default. Code
    // that only wants to look must pass false.
    auto c = root->resolvePath("A//B/C/");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "C");
    EXPECT_EQ(c->parent()->name(), "B");
    EXPECT_EQ(c->parent()->parent()->name(), "A");
    EXPECT_EQ(c->parent()->parent()->parent(), root);
    // Resolving the same path again gives the same element, not a second C beside it.
    EXPECT_EQ(root->resolvePath("/A/B/C", false), c);
    // Both spellings of the root path lead to the element the call is made on, whatever its own
    // name.
    EXPECT_EQ(root->resolvePath("/", false), root);
    EXPECT_EQ(root->resolvePath("", false), root);
    EXPECT_TRUE(root->childExists("A/B"));
    EXPECT_FALSE(root->childExists("A/X"));
    EXPECT_EQ(c->version(), 1);  // creation does not stamp

    // The first of equal names wins.
    auto twins = parse("<r><x>1</x><x>2</x></r>");
    EXPECT_EQ(twins->resolvePath("x", false)->getText(), "1");
}

TEST(XmlPath, OrdinalsUseTheDeclaredOrderedChildName) {
    // The declared name is used without the blanks around it. Ordinals count only children of that
    // name: #1 skips Other and finds the Item at content index 2.
    auto list = parse("<List OrderedChildName=\" Item \"><Item>0</Item><Other/><Item>1</Item></List>");
    EXPECT_EQ(list->getOrderedChildName(), "Item");
    EXPECT_EQ(list->resolvePath("#1", false)->getText(), "1");
    EXPECT_FALSE(list->resolvePath("#3", false));
    EXPECT_EQ(list->childCount(), 3u);

    // Creation fills the gap up to the ordinal asked for. The list has Items 0 and 1, so #3 adds
    // two more and returns the last, which makes four.
    auto third = list->resolvePath("#3", true);
    ASSERT_TRUE(third);
    EXPECT_EQ(list->getOrderedChildren("Item").size(), 4u);
    EXPECT_EQ(list->getOrderedChildren("Item").back(), third);
    EXPECT_EQ(list->attributeCount(), 1u);  // nothing declared besides what was there

    // A negative ordinal with creation changes nothing and stays at the list.
    EXPECT_EQ(list->resolvePath("#-3", true), list);
    // The same ordinal without creation gives null instead of the list.
    EXPECT_FALSE(list->resolvePath("#-3", false));
}

TEST(XmlPath, OrderedChildNameFromTheOneRepeatedName) {
    // A occurs twice, B and C once, so A is the ordered name without any declaration. Ordinal 1 is
    // then the second A, at content index 2.
    auto a = parse("<p><A/><B/><A/><C/></p>");
    EXPECT_EQ(a->getOrderedChildName(), "A");
    EXPECT_EQ(a->resolvePath("#1", false), a->childAtIndex(2));

    EXPECT_FALSE(parse("<p><A/><B/></p>")->getOrderedChildName());
    // The two pieces of text are not counted as a repeated name, so there is still no ordered
    // child name.
    EXPECT_FALSE(parse("<p>text<A/>more</p>")->getOrderedChildName());

    // The attribute wins over repeated names, whatever its prefix.
    auto declared = parse("<p xmlns:t=\"urn:t\" t:OrderedChildName=\"B\"><A/><A/><B/></p>");
    EXPECT_EQ(declared->getOrderedChildName(), "B");

    // Many children take the same rule.
    auto many = ZTXmlElement::elementWithName("many");
    // u0 to u99 are all different; the second u42 added below is the only repeat.
    for (int i = 0; i < 100; ++i) many->addChild(ZTXmlElement::elementWithName("u" + std::to_string(i)));
    many->addChild(ZTXmlElement::elementWithName("u42"));
    EXPECT_EQ(many->getOrderedChildName(), "u42");
}

TEST(XmlPath, TwoRepeatedNamesRaiseAPlatformException) {
    // Both documents repeat A and B and give the same message, though B occurs twice in the first
    // and three times in the second. The 2 therefore does not count the Bs.
    for (const char* text : {"<p><A/><B/><A/><C/><B/></p>", "<p><A/><A/><B/><B/><B/></p>"}) {
        auto p = parse(text);
        std::string name;
        EXPECT_EQ(reasonOf([&] { p->getOrderedChildName(); }, &name),
                  "getOrderedChildName: To many ordered children candidates: 2 and B.");
        EXPECT_EQ(name, "ArgumentNullException");
    }
    // The same rule for lists too long for the short scan.
    auto many = ZTXmlElement::elementWithName("many");
    // Fifty children, 25 of each name, so two names repeat.
    for (int i = 0; i < 50; ++i) many->addChild(ZTXmlElement::elementWithName(i % 2 ? "odd" : "even"));
    EXPECT_THROW(many->getOrderedChildName(), base::Exception);
}

TEST(XmlPath, OrdinalWithoutOrderedChildrenRaises) {
    // Only occurs once and nothing is declared, so neither source gives an ordered child name.
    auto p = parse("<p><Only/></p>");
    // An ordinal that cannot be given a name raises in both modes. A lookup without creation is
    // thus not free of exceptions: null means "not there", not "cannot tell".
    for (bool create : {false, true}) {
        // Declared inside the loop, so a name stored by the first pass cannot satisfy the check in
        // the second.
        std::string name;
        EXPECT_EQ(reasonOf([&] { p->resolvePath("#0", create); }, &name),
                  "resolvePath: Unable to determine ordered child for element p");
        EXPECT_EQ(name, "ArgumentException");
    }
}

TEST(XmlPath, CreationOfOrderedChildrenIsBounded) {
    auto list = parse("<List OrderedChildName=\"Item\"/>");
    std::string name;
    // Ordinals start at 0, so #2000000000 in an empty list needs 2000000001 elements. The ordinal
    // fits 32 bits and is not clamped, and the refusal comes before the first element is added.
    EXPECT_EQ(reasonOf([&] { list->resolvePath("#2000000000", true); }, &name),
              "resolvePath: Unable to create the ordered child #2000000000 of List: 2000000001 new elements, the "
              "limit is 65536");
    EXPECT_EQ(name, base::NSRangeException);
    EXPECT_EQ(list->childCount(), 0u);
    // #999 needs 1000 new elements, well below the limit of 65536.
    EXPECT_TRUE(list->resolvePath("#999", true));
    EXPECT_EQ(list->childCount(), 1000u);
}

TEST(XmlPath, CreationIsBoundedInDepthBeforeAnythingIsCreated) {
    auto root = parse("<r><a><b/></a></r>");
    // Builds a path of the given number of components, all named c: two give /c/c.
    auto path = [](std::size_t components) {
        std::string text;
        for (std::size_t i = 0; i < components; ++i) text += "/c";
        return text;
    };
    // r is level 1 and b level 3: below b there is room for 253 levels.
    auto b = root->resolvePath("a/b", false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->level(), 3u);
    // 254 is the smallest count that fails: 3 + 254 = 257 levels, one over the limit. 20000 shows
    // that a far longer path is refused in the same way, with no part of it left behind.
    for (std::size_t components : {254u, 20000u}) {
        std::string name;
        EXPECT_EQ(reasonOf([&] { b->resolvePath(path(components), true); }, &name),
                  "resolvePath: Excessive depth in path: " + std::to_string(3 + components) +
                      " levels, the limit is 256");
        EXPECT_EQ(name, base::NSRangeException);
        EXPECT_EQ(b->childCount(), 0u);
    }
    // Existing elements are walked, not counted as new; the bound holds for what is made below them.
    auto deepest = b->resolvePath(path(253), true);
    // 253 components below level 3 end exactly at level 256, so the limit itself is still allowed.
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->level(), ZTXmlElement::kMaximumDepth);
    EXPECT_TRUE(root->resolvePath("a/b" + path(253), false));
    // 253 of the 254 c elements exist by now, so only one would be new. It is refused because it
    // would stand at level 257.
    EXPECT_THROW(root->resolvePath("a/b" + path(254), true), base::Exception);
}

TEST(XmlPath, CreationRefusesComponentsThatAreNotXmlNames) {
    auto root = parse("<r><L OrderedChildName=\"a b\"/></r>");
    // Covers blanks, a leading digit or hyphen, markup characters and malformed UTF-8, where the
    // byte after \xc3 does not continue the character. #x has no digits, so it is no ordinal and
    // is judged as a name.
    for (const char* component : {" ", "a b", "1a", "#x", "<", "a>b", "-a", "\xc3\x28"}) {
        std::string name;
        EXPECT_EQ(reasonOf([&] { root->resolvePath(std::string("/new/") + component, true); }, &name),
                  std::string("resolvePath: The path component ") + component + " is not a valid XML element name");
        EXPECT_EQ(name, "ArgumentException");
        // The name rule belongs to creation. A lookup of the same component just finds nothing and
        // does not raise.
        EXPECT_FALSE(root->resolvePath(std::string("/") + component, false));
    }
    // The ordered-child name a list declares is held to the same rule.
    EXPECT_EQ(reasonOf([&] { root->resolvePath("/L/#0", true); }),
              "resolvePath: The path component a b is not a valid XML element name");
    // Nothing was made, not even the valid components in front of the refused one.
    EXPECT_EQ(root->XMLString(), "<r><L OrderedChildName=\"a b\" /></r>");
    // Hyphens, dots and digits are accepted after the first character, a colon may separate a
    // prefix, and letters outside ASCII pass as UTF-8.
    for (const char* component : {"a", "_a", "a-1.b", "ns:a", "\xc3\xa9t\xc3\xa9"}) {
        EXPECT_TRUE(root->resolvePath(std::string("/ok/") + component, true)) << component;
    }
}

// Every lookup of the list's content answers as a walk of the content would: elements are found through an index
// once wide, and the ordered-child name is kept from one question to the next.
void expectLookupsFollowTheContent(const Ref& list, const std::string& step) {
    SCOPED_TRACE(step);
    std::map<std::string, ZTXmlElement::List> byName;
    // The walk keeps content order within each name, so front() and back() below are the first and
    // last node of that name. Text nodes are grouped here like the others.
    for (const auto& node : list->contentView()) byName[node->name()].push_back(node);
    for (const auto& [name, nodes] : byName) {
        EXPECT_EQ(list->elementForName(name), nodes.front());
        EXPECT_EQ(list->elementsForName(name), nodes);
        EXPECT_EQ(list->countForName(name), nodes.size());
        // The second argument is a zero-based position among nodes of equal name: with three of
        // them, 2 gives the last and 3 gives null.
        EXPECT_EQ(list->elementForName(name, nodes.size() - 1), nodes.back());
        EXPECT_EQ(list->elementForName(name, nodes.size()), nullptr);
    }
    EXPECT_EQ(list->elementForName("missing"), nullptr);
    std::vector<std::string> repeated;
    for (const auto& [name, nodes] : byName) {
        // Text nodes answer to lookups by name but do not make a name a repeated one.
        auto notText = std::count_if(nodes.begin(), nodes.end(),
                                     [](const Ref& n) { return n->type() != ZTXmlNodeKindText; });
        if (notText > 1) repeated.push_back(name);
    }
    // One repeated name is the ordered child name, none gives no value, and two or more raise.
    // This holds only for lists without a declared name, which would win over repeats.
    if (repeated.size() == 1) {
        EXPECT_EQ(list->getOrderedChildName(), repeated.front());
        const auto& ordered = byName[repeated.front()];
        EXPECT_EQ(list->resolvePath("#" + std::to_string(ordered.size() - 1), false), ordered.back());
    } else if (repeated.empty()) {
        EXPECT_EQ(list->getOrderedChildName(), std::nullopt);
    } else {
        EXPECT_THROW(list->getOrderedChildName(), base::Exception);
    }
}

TEST(XmlPath, LookupsOnNarrowElementsFollowEveryChangeOfTheContent) {
    auto list = parse("<L><A/><B/>t<A/><C/></L>");
    auto check = [&](const std::string& step) { expectLookupsFollowTheContent(list, step); };
    check("parsed");
    // One A and two Cs remain, so the answer must move from A to C; a name kept from the check
    // before would be wrong.
    list->childAtIndex(0)->setName("C");
    check("a child renamed");
    // The second C no longer counts as a repeat, which leaves no ordered child name at all.
    list->childAtIndex(4)->setType(ZTXmlNodeKindText);
    check("a child turned into text");
    list->addChild(ZTXmlElement::elementWithName("B"));
    check("an appended child repeats a name");
    // A and B now both occur twice, so the check expects the exception until the next step removes
    // this A again.
    list->addChild(ZTXmlElement::elementWithName("A"));
    check("a second name repeats");
    list->removeChildAtIndex(list->contentView().size() - 1);
    check("the last removed by position");
    // elementForName gives the first B, so the appended one stays and B no longer repeats.
    list->removeChild(list->elementForName("B").get());
    check("a B removed by identity");
    list->elementForName("C")->detach();
    check("a C detached");
    list->removeTextNodes();
    check("text removed");
    list->replaceNodes({ZTXmlElement::elementWithName("D"), ZTXmlElement::elementWithName("D")});
    check("content replaced");
    list->removeAll();
    check("emptied");
    list->setStringValue("only text");
    check("text only");
}

TEST(XmlPath, LookupsOnWideElementsFollowEveryChangeOfTheContent) {
    auto list = ZTXmlElement::elementWithName("L");
    // Sixty elements: every third is an I, twenty in all, and the other forty are spread over N0
    // to N6 by i % 7. Text follows the elements at i = 0, 10 and so on up to 50.
    for (int i = 0; i < 60; ++i) {
        list->addChild(ZTXmlElement::elementWithName(i % 3 == 0 ? "I" : "N" + std::to_string(i % 7)));
        if (i % 10 == 0) list->addTextContent("t");
    }
    auto check = [&](const std::string& step) { expectLookupsFollowTheContent(list, step); };
    check("built");
    list->elementsForName("I")[4]->detach();
    check("one I detached");
    // Removing the first child moves all the others down by one position, while the lookups must
    // still give them in content order.
    list->removeChildAtIndex(0);
    check("the first removed by position");
    list->removeChild(list->elementsForName("N1").back().get());
    check("an N1 removed by identity");
    list->removeTextNodes();
    check("text removed");
    for (const auto& n : list->elementsForName("N2")) n->detach();
    for (const auto& n : list->elementsForName("N4")) n->detach();
    for (const auto& n : list->elementsForName("N5")) n->detach();
    for (const auto& n : list->elementsForName("N6")) n->detach();
    for (const auto& n : list->elementsForName("N3")) n->detach();
    check("all but one other name gone");
    for (const auto& n : list->elementsForName("N1")) n->detach();
    check("I is the one repeated name");
    list->elementsForName("I")[2]->setName("J");
    check("a child renamed");
    list->addChild(ZTXmlElement::elementWithName("J"));
    check("J repeats too");
    list->elementsForName("J").back()->detach();
    list->addChild(ZTXmlElement::elementWithName("I"));
    check("appended after removals");
    // The nodes handed in are the list's own present children, so replacing has to work for nodes
    // that already have this list as parent.
    list->replaceNodes(list->content());
    check("content replaced");
    list->setStringValue("only text");
    check("text only");
}

TEST(XmlPath, ResolveParent) {
    auto root = parse("<r><List OrderedChildName=\"Item\"><Item/><Item/><Item/></List><Top/></r>");

    // A plain name stands for the first child so named, hence ordinal 0. The parent path of a
    // single component is empty here, not /.
    auto top = root->resolveParent("Top", false);
    EXPECT_EQ(top->parentPath(), "");
    EXPECT_EQ(top->parent(), root);
    EXPECT_EQ(top->childName(), "Top");
    EXPECT_EQ(top->ordinal(), 0);

    // The ordinal is translated through the list's declaration: #2 becomes child name Item with
    // ordinal 2.
    auto item = root->resolveParent("/List/#2", false);
    EXPECT_EQ(item->parentPath(), "/List");
    EXPECT_EQ(item->parent(), root->elementForName("List"));
    EXPECT_EQ(item->childName(), "Item");
    EXPECT_EQ(item->ordinal(), 2);

    auto self = root->resolveParent("/", false);
    EXPECT_EQ(self->parent(), root);
    EXPECT_EQ(self->childName(), "");

    // A parent that is not there is reported as null, not raised, and the child name is still
    // filled in from the path.
    auto missing = root->resolveParent("/No/Such", false);
    EXPECT_FALSE(missing->parent());
    EXPECT_EQ(missing->childName(), "Such");
    auto created = root->resolveParent("/New/Child", true);
    ASSERT_TRUE(created->parent());
    EXPECT_EQ(created->parent()->name(), "New");

    // An ordinal needs its parent to learn the child name, so here a missing parent raises, unlike
    // the plain name above.
    EXPECT_EQ(reasonOf([&] { root->resolveParent("/Missing/#0", false); }),
              "resolveParent: Unable to determine ordered child for specified path /Missing/#0");
    EXPECT_EQ(ZTXmlParentChild::create()->ordinal(), -1);
}

TEST(XmlPath, RemoveElementsByPathAndIndex) {
    auto root = parse("<r OrderedChildName=\"i\"><i>0</i><i>1</i><i>2</i><k/></r>");
    // The elements behind the removed one move up: the i holding 2 had ordinal 2 and now has
    // ordinal 1.
    root->removeElementWithIndex(1);
    ASSERT_EQ(root->getOrderedChildren("i").size(), 2u);
    EXPECT_EQ(root->getOrderedChildren("i")[1]->getText(), "2");
    root->removeElementWithName("/k");
    EXPECT_FALSE(root->childExists("k"));
    root->removeElementWithName("/absent");  // nothing there: nothing happens
    EXPECT_EQ(root->childCount(), 2u);
}

TEST(XmlPath, TypelessNamespaceIsDeclaredOnce) {
    auto root = ZTXmlElement::elementWithName("ApplicationState");
    root->addTypelessNamespace();
    root->addTypelessNamespace();
    ASSERT_EQ(root->namespaceCount(), 1u);
    EXPECT_EQ(root->namespaceAtIndex(0)->prefix(), kTypelessPrefix);
    EXPECT_EQ(root->namespaceAtIndex(0)->URI(), kTypelessNamespace);
    auto child = root->resolvePath("/A/B");
    child->addTypelessNamespace();  // declared on an ancestor already
    EXPECT_EQ(child->namespaceCount(), 0u);
    EXPECT_EQ(root->XMLString(),
              std::string("<ApplicationState xmlns:typeless=\"") + kTypelessNamespace + "\"><A><B /></A></ApplicationState>");

    // A root whose own "typeless" prefix names another URI keeps its declaration: two would be malformed.
    auto other = parse("<S xmlns:typeless=\"urn:other\"/>");
    other->addTypelessNamespace();
    EXPECT_EQ(other->namespaceCount(), 1u);
    EXPECT_TRUE(ZTXmlElement::createWithXMLString(other->XMLString()));
}

}  // namespace
