#pragma once
// The application-state tree: one XML document whose root element (a new state's is "ApplicationState") is the
// state's root, and every change made to it.
//
// Each change stamps the changed nodes with a new version from the process-wide counter (which also stamps their
// ancestors, so the root's version is that of the newest change) and produces one change record, handed at once,
// on the calling thread, to the change notifier `Changed` when one is set.
//
// Paths are slash paths from the root element, normalised first ("", "/" and "A//B/" name the root and /A/B).
// Not thread-safe: ZTXmlStateManager serialises every use.
//
// Bounds: the tree never grows deeper than ZTXmlElement::kMaximumDepth levels (deeper paths and subtrees are
// refused with NSRangeException), and received scripts and documents are held to `limits()`.
//
// Removing one of several children of a name moves the later ones up a position (or makes another one the first
// of its name). Those are stamped as changed, subtree and all: the difference to the server compares children by
// position, and must not take a moved child for the one that stood there before.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "Zentile/State/ZTXmlStateLimits.h"

namespace zentile {

class ZTXmlDocument;
class ZTXmlElement;
class ZTXmlChangedEventArgs;
class ZTValueSelector;
struct ZTXmlCreationBudget;

class ZTXmlState : public base::Object {
public:
    static std::shared_ptr<ZTXmlState> create();

    // Calls the notifier with the record when one is set.
    void changed(const std::shared_ptr<ZTXmlChangedEventArgs>& record);

    // The live root element.
    std::shared_ptr<ZTXmlElement> Root() const;

    // The text of the element at the path, absent when there is none; creates nothing.
    std::optional<std::string> getValue(const std::string& path) const;
    base::Value getTextAs(const std::string& typeCode, const std::string& childPath) const;
    base::Value getTextAsWithChildPathAndDefault(const std::string& childPath, const base::Value& defaultValue) const;
    void setValue(const std::string& path, const std::optional<std::string>& value);

    // A deep copy (versions kept) of the element at the path; missing elements are created, silently.
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path);
    // The same, creating missing elements only when asked; nullptr when nothing is there.
    std::shared_ptr<ZTXmlElement> getTree(const std::string& path, bool allowCreate);
    // Replaces the subtree at the path (only the differences are applied and reported); nullptr removes it. With
    // fireClientNotification false nothing is reported.
    void setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree, bool fireClientNotification);
    void setTree(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree);
    void deleteTree(const std::string& path);
    void setTreeImplementation(const std::string& path, const std::shared_ptr<ZTXmlElement>& tree);

    // The live element at the path, created when missing (or only when allowed).
    std::shared_ptr<ZTXmlElement> element(const std::string& path);
    std::shared_ptr<ZTXmlElement> element(const std::string& path, bool allowCreate);

    // Empties the root and reports one Deletion for "/".
    void clear();

    // Applies a diff script to `parentElement` (whose path is `parentPath`) and reports its records with their paths
    // made full. When the script fails part-way, the records of the entries applied before the failure are reported
    // before the exception propagates. `appliedEntries`, when given, receives the number of "Diff" entries applied.
    void merge(const std::shared_ptr<ZTXmlElement>& diffScript, const std::shared_ptr<ZTXmlElement>& parentElement,
               const std::optional<std::string>& parentPath, std::size_t* appliedEntries = nullptr);
    // A received script, applied to the root and held to the limits.
    void merge(const std::shared_ptr<ZTXmlElement>& diffScript, std::size_t* appliedEntries = nullptr);

    // The diff script from the old tree to the root element, skipping subtrees not stamped above the threshold.
    std::shared_ptr<ZTXmlElement> difference(const std::shared_ptr<ZTXmlElement>& oldTree,
                                             std::int64_t versionThreshold) const;

    // Replaces the whole tree (a copy when the element already has a parent), stamps it with one new version and
    // reports one Insertion for "/". A tree beyond the limits is refused and nothing changes.
    void initialize(const std::shared_ptr<ZTXmlElement>& element);

    void remove(const std::string& path);
    void insert(const std::string& path, const std::shared_ptr<ZTXmlElement>& node);
    void modify(const std::string& path, const std::optional<std::string>& value);

    std::string stringValue() const;
    std::int64_t version() const;

    void setAppStatePathWithValue(const std::string& path, const std::optional<std::string>& value);
    // Resolves without creating anything; the element's text or absent.
    std::optional<std::string> getValueWithAppStatePath(const std::string& path) const;

    const std::shared_ptr<ZTValueSelector>& Changed() const { return _changed; }
    void setChanged(std::shared_ptr<ZTValueSelector> changed) { _changed = std::move(changed); }

    const ZTXmlStateLimits& limits() const { return _limits; }
    void setLimits(const ZTXmlStateLimits& limits) { _limits = limits; }

private:
    ZTXmlState() = default;
    void init();
    // Reports through the notifier when one is set.
    void report(std::shared_ptr<ZTXmlElement> element, const std::string& path, std::optional<std::string> text,
                std::int64_t changeType);
    void mergeWithBudget(const std::shared_ptr<ZTXmlElement>& diffScript,
                         const std::shared_ptr<ZTXmlElement>& parentElement, const std::string& parentPath,
                         std::size_t* appliedEntries, ZTXmlCreationBudget& budget);
    // What a received script may add: the smaller of the per-script bound and the room left in the tree.
    ZTXmlCreationBudget receivedBudget();
    // Refuses a subtree whose content would reach below the deepest level when it replaces the content of an
    // element at `targetLevel`; gives its nodes.
    static std::size_t admitSubtree(std::size_t targetLevel, const ZTXmlElement& subtree, const char* operation);

    std::shared_ptr<ZTXmlDocument> _xml;
    std::shared_ptr<ZTValueSelector> _changed;
    ZTXmlStateLimits _limits;
    // At least the number of nodes in the tree: counted exactly when the tree is replaced, raised by what is
    // added, and counted again when it nears the limit (removals are not subtracted).
    std::size_t _nodeCountBound = 1;
};

}  // namespace zentile
