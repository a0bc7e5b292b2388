#pragma once
// Diff scripts: the XML documents by which client and server keep the application-state tree in step.
//
//   <DiffScript>
//     <Diff><Type>Modified|Inserted|Removed</Type><Path>/A/B/x<IsAttribute>true</IsAttribute></Path>
//           <Value>...</Value></Diff>
//     ...
//   </DiffScript>
//
// Producing (`difference`) walks the new tree depth-first (text, attributes, ordered children by position, named
// children by name) and skips every subtree whose version is not above the threshold: a node not stamped since
// then has no descendant stamped since then, so the cost follows what changed, not the size of the tree. The walk
// recurses once per level; the state tree keeps its trees within ZTXmlElement::kMaximumDepth levels. An element
// whose ordered child name differs between the trees is sent whole, as one "Inserted" over it.
// Applying (`mergeInPlace`, `merge`) runs the "Diff" entries in order and stops at the first that fails; the entries
// before it stay applied (and stamped). Neither keeps any state; both run on any thread, one tree per thread.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

class ZTXmlChangedEventArgs;
struct ZTXmlCreationBudget;

namespace XmlDifference {

using ChangeSet = std::vector<std::shared_ptr<ZTXmlChangedEventArgs>>;

// The text a client writes for an attribute whose new value is the empty string.
inline constexpr const char* kEmptyAttributeValueText = "<!CDATA[]]>";

// Applies one "Diff" entry to the target; records its change in the change set when one is given. What the entry
// adds (new path elements, the content of its "Value") is spent from the budget when one is given; an entry that
// would put anything below ZTXmlElement::kMaximumDepth is refused (NSRangeException) before its content is added.
void applyDiff(const ZTXmlElement::Ref& target, const ZTXmlElement::Ref& diff, ChangeSet* changeSet,
               ZTXmlCreationBudget* budget = nullptr);

// Applies every "Diff" child of the script, in order, to the target itself. `appliedEntries`, when given, holds the
// number of entries applied so far, also when an entry fails and the exception propagates. At most `entryLimit`
// entries are applied.
void mergeInPlace(const ZTXmlElement::Ref& target, const ZTXmlElement::Ref& diffScript, ChangeSet* changeSet,
                  std::size_t* appliedEntries = nullptr,
                  std::size_t entryLimit = std::numeric_limits<std::size_t>::max(),
                  ZTXmlCreationBudget* budget = nullptr);

// The size of a subtree: its nodes (the node itself, attributes and namespace declarations included) and its
// levels (1 for a node without children). Walked iteratively.
struct TreeShape {
    std::size_t nodes = 0;
    std::size_t levels = 0;
};
TreeShape measure(const ZTXmlElement& node);

// The path an entry names, trimmed and normalised.
std::string entryPath(const ZTXmlElement::Ref& diff);

// The script that turns oldXml into newXml, skipping subtrees of newXml not stamped above the threshold.
ZTXmlElement::Ref difference(const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
                             std::int64_t versionThreshold);

// Applies the script to a deep copy of oldXml and returns the copy; oldXml is not changed.
ZTXmlElement::Ref merge(const ZTXmlElement::Ref& oldXml, const ZTXmlElement::Ref& diffScript, ChangeSet* changeSet);

// The producer's steps, for one element pair at `path`.
void diff(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
          const ZTXmlElement::Ref& diffScript, std::int64_t versionThreshold);
void diffAttributes(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
                    const ZTXmlElement::Ref& diffScript);
void diffValue(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
               const ZTXmlElement::Ref& diffScript);
void diffElements(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
                  const std::optional<std::string>& orderedName, const ZTXmlElement::Ref& diffScript,
                  std::int64_t versionThreshold);
void diffOrderedChildren(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
                         const std::optional<std::string>& orderedName, const ZTXmlElement::Ref& diffScript,
                         std::int64_t versionThreshold);
void diffNamedChildren(const std::string& path, const ZTXmlElement::Ref& newXml, const ZTXmlElement::Ref& oldXml,
                       const std::optional<std::string>& orderedName, const ZTXmlElement::Ref& diffScript,
                       std::int64_t versionThreshold);

// Entry builders; each appends one "Diff" to the script.
void appendModifyDiff(const std::string& path, bool isAttribute, const std::optional<std::string>& value,
                      const ZTXmlElement::Ref& diffScript);
void appendRemoveDiff(const std::string& path, bool isAttribute, const ZTXmlElement::Ref& diffScript);
void appendInsertDiff(const std::string& path, bool isAttribute, const ZTXmlElement::Ref& value,
                      const ZTXmlElement::Ref& diffScript);
void markAsAttribute(const ZTXmlElement::Ref& diff);
bool isAttribute(const ZTXmlElement::Ref& diff);

// Replaces the target's attributes and child nodes by those of `source`, a private copy whose nodes are moved,
// not copied again. `source` is left empty.
void replaceContent(const ZTXmlElement::Ref& target, const ZTXmlElement::Ref& source);

}  // namespace XmlDifference

}  // namespace zentile
