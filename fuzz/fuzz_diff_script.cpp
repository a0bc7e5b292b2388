// Received diff scripts applied to a small state tree: whatever the bytes, applying either works or raises a
// base::Exception. Whatever tree results, the producer's script from the original to it, merged into the original,
// gives that tree again: what the client sends is what the server ends up with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/Xml/ZTXmlElement.h"

using namespace zentile;

namespace {

constexpr std::string_view kTree =
    "<ApplicationState xmlns:typeless=\"urn:zentile:typeless\">"
    "<AppStatus>Ready</AppStatus>"
    "<Layout><ImageCellList typeless:OrderedChildName=\"Cell\"><Cell id=\"a\"><View>V0</View></Cell>"
    "<Cell id=\"b\"><View>V1</View></Cell></ImageCellList></Layout>"
    "<ViewList><V0 w=\"512\" h=\"512\"/><V1/></ViewList>"
    "<TaskList/>"
    "</ApplicationState>";

// Paths may create up to 65536 ordered children each; a bounded number of entries keeps one input cheap.
constexpr std::size_t kMaxEntries = 32;

// The text of an element as a diff script carries it: a script cannot tell the empty text from none.
std::string textOf(const ZTXmlElement& element) { return element.getText().value_or(""); }

// Equal as state trees: the same names, the same attributes by name with the same values, the same text, and the
// same child elements in the same order. Comments and the split of text into nodes do not count.
bool sameTree(const ZTXmlElement& a, const ZTXmlElement& b, std::string& where) {
    if (a.name() != b.name()) {
        where = a.name() + " against " + b.name();
        return false;
    }
    std::map<std::string, std::string> attributesA, attributesB;
    for (const auto& attribute : a.attributesView()) attributesA[attribute->name()] = attribute->stringValue().value_or("");
    for (const auto& attribute : b.attributesView()) attributesB[attribute->name()] = attribute->stringValue().value_or("");
    if (attributesA != attributesB) {
        where = "attributes of " + a.name();
        return false;
    }
    if (textOf(a) != textOf(b)) {
        where = "text of " + a.name() + ": \"" + textOf(a) + "\" against \"" + textOf(b) + "\"";
        return false;
    }
    auto childrenA = a.children(), childrenB = b.children();
    auto isElement = [](const ZTXmlElement::Ref& node) { return node->type() == ZTXmlNodeKindElement; };
    childrenA.erase(std::remove_if(childrenA.begin(), childrenA.end(), [&](auto& n) { return !isElement(n); }),
                    childrenA.end());
    childrenB.erase(std::remove_if(childrenB.begin(), childrenB.end(), [&](auto& n) { return !isElement(n); }),
                    childrenB.end());
    if (childrenA.size() != childrenB.size()) {
        where = "children of " + a.name() + ": " + std::to_string(childrenA.size()) + " against " +
                std::to_string(childrenB.size());
        return false;
    }
    for (std::size_t i = 0; i < childrenA.size(); ++i)
        if (!sameTree(*childrenA[i], *childrenB[i], where)) {
            where = a.name() + "/" + where;
            return false;
        }
    return true;
}

[[noreturn]] void fail(const std::string& what, const ZTXmlElement::Ref& expected, const ZTXmlElement::Ref& script,
                       const ZTXmlElement::Ref& got) {
    std::fprintf(stderr, "round trip broken: %s\nexpected %s\nscript   %s\ngot      %s\n", what.c_str(),
                 expected->XMLString().c_str(), script->XMLString().c_str(), got ? got->XMLString().c_str() : "-");
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ZTXmlElement::Ref original = ZTXmlElement::createWithXMLString(kTree);
    auto script = ZTXmlElement::createWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!script) return 0;
    std::size_t entries = 0;
    for (const auto& child : script->contentView())
        if (child->name() == "Diff") ++entries;
    if (entries > kMaxEntries) return 0;

    auto tree = original->copyElement();
    XmlDifference::ChangeSet changeSet;
    std::size_t applied = 0;
    try {
        XmlDifference::mergeInPlace(tree, script, &changeSet, &applied);
    } catch (const base::Exception&) {
    }
    // Every applied entry left its record (a skipped removal records nothing).
    if (changeSet.size() > applied) __builtin_trap();
    for (const auto& record : changeSet)
        if (record->path().empty() || record->path().front() != '/') __builtin_trap();

    // The producer refuses trees whose lists it cannot tell apart (a name repeated outside an ordered list); what
    // it does produce must bring the original to the tree, also after a trip through the wire's text form.
    ZTXmlElement::Ref difference;
    try {
        difference = XmlDifference::difference(tree, original, 0);
    } catch (const base::Exception&) {
        return 0;
    }
    for (const auto& sent : {difference, ZTXmlElement::createWithXMLString(difference->XMLString())}) {
        if (!sent) fail("the script does not read back", tree, difference, nullptr);
        ZTXmlElement::Ref merged;
        try {
            merged = XmlDifference::merge(original, sent, nullptr);
        } catch (const base::Exception& e) {
            fail(std::string("the script does not apply: ") + e.reason(), tree, sent, nullptr);
        }
        std::string where;
        if (!sameTree(*merged, *tree, where)) fail(where, tree, sent, merged);
    }
    return 0;
}
