#include <gtest/gtest.h>

#include "Xml/ZTXmlElement.h"
#include "Xml/ZTXmlParentChild.h"
#include "XmlTestSupport.h"

namespace {

std::string reasonOf(const std::function<void()>& call, std::string* name = nullptr) {
    try {
        call();
    } catch (const base::Exception& e) {
        if (name) *name = e.name();
        return e.reason();
    }
    return "<no exception>";
}

TEST(XmlPath, NormalizeAndSplit) {
    struct Case {
        const char* path;
        const char* normalized;
    } cases[] = {{"", "/"}, {"/", "/"}, {"///", "/"}, {"A", "/A"}, {"A//B/", "/A/B"}, {"/A/B", "/A/B"},
                 {"/#0/x", "/#0/x"}};
    for (const auto& c : cases) EXPECT_EQ(ZTXmlElement::normalizePath(c.path), c.normalized) << c.path;

    EXPECT_TRUE(ZTXmlElement::getPathComponents("/").empty());
    EXPECT_TRUE(ZTXmlElement::getPathComponents("").empty());
    EXPECT_EQ(ZTXmlElement::getPathComponents("/A/#1/B"), (std::vector<std::string>{"A", "#1", "B"}));

    EXPECT_EQ(ZTXmlElement::getParentPath("/A", true), "/");
    EXPECT_EQ(ZTXmlElement::getParentPath("/A/B/C", true), "/A/B");
    EXPECT_EQ(ZTXmlElement::getParentPath("A//B/", false), "/A");
    EXPECT_FALSE(ZTXmlElement::getParentPath("/", false));
    EXPECT_FALSE(ZTXmlElement::getParentPath("", false));
    EXPECT_FALSE(ZTXmlElement::getParentPath("//", false));
}

TEST(XmlPath, OrdinalComponents) {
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
        EXPECT_EQ(ZTXmlElement::isOrderedChildName(c.component), c.ordinal != -1) << c.component;
    }
}

TEST(XmlPath, ResolveWithAndWithoutCreation) {
    auto root = ZTXmlElement::elementWithName("root");
    EXPECT_FALSE(root->resolvePath("/A/B/C", false));
    EXPECT_EQ(root->childCount(), 0u);

    auto c = root->resolvePath("A//B/C/");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "C");
    EXPECT_EQ(c->parent()->name(), "B");
    EXPECT_EQ(c->parent()->parent()->name(), "A");
    EXPECT_EQ(c->parent()->parent()->parent(), root);
    EXPECT_EQ(root->resolvePath("/A/B/C", false), c);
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
    auto list = parse("<List OrderedChildName=\" Item \"><Item>0</Item><Other/><Item>1</Item></List>");
    EXPECT_EQ(list->getOrderedChildName(), "Item");
    EXPECT_EQ(list->resolvePath("#1", false)->getText(), "1");
    EXPECT_FALSE(list->resolvePath("#3", false));
    EXPECT_EQ(list->childCount(), 3u);

    auto third = list->resolvePath("#3", true);
    ASSERT_TRUE(third);
    EXPECT_EQ(list->getOrderedChildren("Item").size(), 4u);
    EXPECT_EQ(list->getOrderedChildren("Item").back(), third);
    EXPECT_EQ(list->attributeCount(), 1u);  // nothing declared besides what was there

    // A negative ordinal with creation changes nothing and stays at the list.
    EXPECT_EQ(list->resolvePath("#-3", true), list);
    EXPECT_FALSE(list->resolvePath("#-3", false));
}

TEST(XmlPath, OrderedChildNameFromTheOneRepeatedName) {
    auto a = parse("<p><A/><B/><A/><C/></p>");
    EXPECT_EQ(a->getOrderedChildName(), "A");
    EXPECT_EQ(a->resolvePath("#1", false), a->childAtIndex(2));

    EXPECT_FALSE(parse("<p><A/><B/></p>")->getOrderedChildName());
    EXPECT_FALSE(parse("<p>text<A/>more</p>")->getOrderedChildName());

    // The attribute wins over repeated names, whatever its prefix.
    auto declared = parse("<p xmlns:t=\"urn:t\" t:OrderedChildName=\"B\"><A/><A/><B/></p>");
    EXPECT_EQ(declared->getOrderedChildName(), "B");

    // Many children take the same rule.
    auto many = ZTXmlElement::elementWithName("many");
    for (int i = 0; i < 100; ++i) many->addChild(ZTXmlElement::elementWithName("u" + std::to_string(i)));
    many->addChild(ZTXmlElement::elementWithName("u42"));
    EXPECT_EQ(many->getOrderedChildName(), "u42");
}

TEST(XmlPath, TwoRepeatedNamesRaiseAPlatformException) {
    for (const char* text : {"<p><A/><B/><A/><C/><B/></p>", "<p><A/><A/><B/><B/><B/></p>"}) {
        auto p = parse(text);
        std::string name;
        EXPECT_EQ(reasonOf([&] { p->getOrderedChildName(); }, &name),
                  "getOrderedChildName: To many ordered children candidates: 2 and B.");
        EXPECT_EQ(name, "ArgumentNullException");
    }
    // The same rule for lists too long for the short scan.
    auto many = ZTXmlElement::elementWithName("many");
    for (int i = 0; i < 50; ++i) many->addChild(ZTXmlElement::elementWithName(i % 2 ? "odd" : "even"));
    EXPECT_THROW(many->getOrderedChildName(), base::Exception);
}

TEST(XmlPath, OrdinalWithoutOrderedChildrenRaises) {
    auto p = parse("<p><Only/></p>");
    for (bool create : {false, true}) {
        std::string name;
        EXPECT_EQ(reasonOf([&] { p->resolvePath("#0", create); }, &name),
                  "resolvePath: Unable to determine ordered child for element p");
        EXPECT_EQ(name, "ArgumentException");
    }
}

TEST(XmlPath, CreationOfOrderedChildrenIsBounded) {
    auto list = parse("<List OrderedChildName=\"Item\"/>");
    EXPECT_FALSE(list->resolvePath("#2000000000", true));
    EXPECT_EQ(list->childCount(), 0u);
    EXPECT_TRUE(list->resolvePath("#999", true));
    EXPECT_EQ(list->childCount(), 1000u);
}

TEST(XmlPath, ResolveParent) {
    auto root = parse("<r><List OrderedChildName=\"Item\"><Item/><Item/><Item/></List><Top/></r>");

    auto top = root->resolveParent("Top", false);
    EXPECT_EQ(top->parentPath(), "");
    EXPECT_EQ(top->parent(), root);
    EXPECT_EQ(top->childName(), "Top");
    EXPECT_EQ(top->ordinal(), 0);

    auto item = root->resolveParent("/List/#2", false);
    EXPECT_EQ(item->parentPath(), "/List");
    EXPECT_EQ(item->parent(), root->elementForName("List"));
    EXPECT_EQ(item->childName(), "Item");
    EXPECT_EQ(item->ordinal(), 2);

    auto self = root->resolveParent("/", false);
    EXPECT_EQ(self->parent(), root);
    EXPECT_EQ(self->childName(), "");

    auto missing = root->resolveParent("/No/Such", false);
    EXPECT_FALSE(missing->parent());
    EXPECT_EQ(missing->childName(), "Such");
    auto created = root->resolveParent("/New/Child", true);
    ASSERT_TRUE(created->parent());
    EXPECT_EQ(created->parent()->name(), "New");

    EXPECT_EQ(reasonOf([&] { root->resolveParent("/Missing/#0", false); }),
              "resolveParent: Unable to determine ordered child for specified path /Missing/#0");
    EXPECT_EQ(ZTXmlParentChild::create()->ordinal(), -1);
}

TEST(XmlPath, RemoveElementsByPathAndIndex) {
    auto root = parse("<r OrderedChildName=\"i\"><i>0</i><i>1</i><i>2</i><k/></r>");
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
