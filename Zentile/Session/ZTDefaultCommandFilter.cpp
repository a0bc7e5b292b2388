/*
 * Thins a command batch in up to three passes, each switched by a flag bit. Passes read the child
 * elements of a command to recognise it and overwrite superfluous slots instead of erasing them,
 * so indexes and iterators stay valid throughout. The order matters: a "Ping" blanked by the first
 * pass no longer ends a mouse run in the second.
 */
#include "Zentile/Session/ZTDefaultCommandFilter.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

namespace {

using Command = std::shared_ptr<ZTXmlElement>;

std::optional<std::string> childText(const Command& command, const char* name) {
    if (!command) return std::nullopt;
    auto child = command->childForName(name);
    if (!child) return std::nullopt;
    return child->getText();
}

// The delta of a wheel event: 0 when the element, its text or a number in it is missing.
double deltaOf(const Command& command) {
    auto child = command->childForName("Delta");
    if (!child) return 0;
    try {
        // The command must not be null here; callers pass only commands whose "__Type" has already
        // matched.
        return child->getTextAsWithDefault("d", base::Value(0.0)).doubleValue(0);
    } catch (const base::Exception&) {
        return 0;
    }
}

}  // namespace

std::shared_ptr<ZTDefaultCommandFilter> ZTDefaultCommandFilter::create() {
    return std::shared_ptr<ZTDefaultCommandFilter>(new ZTDefaultCommandFilter());
}

void ZTDefaultCommandFilter::filterCommands(std::vector<Command>& commands) {
    if (commands.empty()) return;
    // Read once, so a change of the flags from another thread takes effect with the next batch,
    // not between two passes.
    const std::uint64_t flags = CommandFilterFlags();
    Command empty;
    // Every dropped slot points to the same element, made at the first drop; changing it through
    // one slot changes it in all.
    auto drop = [&](Command& slot) {
        if (!empty) empty = ZTXmlElement::elementWithName("command");
        slot = empty;
    };

    if (flags & kSinglePing) {
        bool seenPing = false;
        for (auto& command : commands) {
            if (childText(command, "__Type") != "Ping") continue;
            if (seenPing) drop(command);
            seenPing = true;
        }
    }

    if (flags & kMergeMouseEvents) {
        bool inRun = false;
        std::optional<std::string> runType;
        std::optional<std::string> runPath;
        std::size_t runLast = 0;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const auto type = childText(commands[i], "__Type");
            if (type == "Ping") {
                inRun = false;
                continue;
            }
            if (type != "InputEvent") continue;
            const auto eventType = childText(commands[i], "EventType");
            if (eventType != "MouseMove" && eventType != "MouseWheel") {
                inRun = false;
                continue;
            }
            const auto path = childText(commands[i], "Path");
            // A missing "Path" never equals another, so events without one are all kept.
            const bool sameRun = inRun && runType && runPath && path && *eventType == *runType && *path == *runPath;
            if (sameRun) {
                if (*eventType == "MouseWheel") {
                    // The sum moves along with the run: deltas 1, 2, 3 first give 3 on the second
                    // event, then 6 on the third, written as "6.000000".
                    const double sum = deltaOf(commands[runLast]) + deltaOf(commands[i]);
                    char text[64];
                    std::snprintf(text, sizeof text, "%f", sum);
                    auto delta = commands[i]->childForName("Delta");
                    // An event without its own delta must still carry what the dropped ones had
                    // gathered.
                    if (!delta) delta = commands[i]->addChild(ZTXmlElement::elementWithName("Delta"));
                    delta->setStringValue(text);
                }
                drop(commands[runLast]);
                runLast = i;
            } else {
                inRun = true;
                runType = eventType;
                runPath = path;
                runLast = i;
            }
        }
    }

    if (flags & kLastResizeOnly) {
        std::set<std::string> seen;
        // Walks backwards, so the first command met for a path is the last one queued and stays;
        // those without a path are left alone.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            if (childText(*it, "__Type") != "ResizeView") continue;
            const auto path = childText(*it, "Path");
            if (!path || path->empty()) continue;
            if (!seen.insert(*path).second) drop(*it);
        }
    }
}

}  // namespace zentile
