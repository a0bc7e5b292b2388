// Received diff scripts applied to a small state tree: whatever the bytes, applying either works or raises a
// base::Exception, and the tree stays one that the producer can compare.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "State/ZTXmlChangedEventArgs.h"
#include "State/ZTXmlElement+XmlDifference.h"
#include "Xml/ZTXmlElement.h"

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

    try {
        auto back = XmlDifference::difference(tree, original, 0);
        XmlDifference::merge(original, back, nullptr);
        (void)tree->XMLString();
    } catch (const base::Exception&) {
    }
    return 0;
}
