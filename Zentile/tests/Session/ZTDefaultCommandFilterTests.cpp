// The command filter's three rules over batches written in a compact notation:
//   "Ping", "X" (another command), "Move:v" / "Wheel:v:delta" / "Down:v" (input events of view v; "Move:" has no
//   path), "Resize:v"; "-" in an expectation is the empty placeholder element.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Zentile/Session/ZTDefaultCommandFilter.h"
#include "Zentile/Xml/ZTXmlElement.h"

using namespace zentile;

namespace {

using Batch = std::vector<std::shared_ptr<ZTXmlElement>>;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> chunks;
    std::stringstream stream(text);
    std::string chunk;
    while (std::getline(stream, chunk, separator)) chunks.push_back(chunk);
    return chunks;
}

std::shared_ptr<ZTXmlElement> command(const std::string& notation) {
    auto element = ZTXmlElement::elementWithName("command");
    const auto chunks = split(notation, ':');
    auto add = [&](const char* name, const std::string& text) {
        element->addChild(ZTXmlElement::elementWithName(name, text));
    };
    const std::string& kind = chunks[0];
    static const std::map<std::string, std::string> eventTypes = {
        {"Move", "MouseMove"}, {"Wheel", "MouseWheel"}, {"Down", "MouseDown"}};
    if (eventTypes.count(kind)) {
        add("__Type", "InputEvent");
        add("EventType", eventTypes.at(kind));
        if (chunks.size() > 1 && !chunks[1].empty()) add("Path", chunks[1]);
        if (chunks.size() > 2) add("Delta", chunks[2]);
    } else if (kind == "Resize") {
        add("__Type", "ResizeView");
        if (chunks.size() > 1) add("Path", chunks[1]);
    } else {
        add("__Type", kind);
    }
    add("sequence", "0");
    return element;
}

Batch batch(const std::string& notation) {
    Batch commands;
    for (const auto& chunk : split(notation, ' ')) commands.push_back(command(chunk));
    return commands;
}

// Writes a filtered batch back in the notation; a wheel event shows its delta text.
std::string notation(const Batch& commands) {
    std::string text;
    for (const auto& c : commands) {
        if (!text.empty()) text += ' ';
        if (c->childCount() == 0 && c->name() == "command") {
            text += '-';
            continue;
        }
        const auto type = c->getChildText("__Type").value_or("?");
        if (type == "InputEvent") {
            const auto eventType = c->getChildText("EventType").value_or("?");
            text += eventType == "MouseMove" ? "Move" : eventType == "MouseWheel" ? "Wheel" : "Down";
            text += ":" + c->getChildText("Path").value_or("");
            if (auto delta = c->getChildText("Delta")) text += ":" + *delta;
        } else if (type == "ResizeView") {
            text += "Resize:" + c->getChildText("Path").value_or("");
        } else {
            text += type;
        }
    }
    return text;
}

TEST(ZTDefaultCommandFilter, RulesOverBatches) {
    struct Case {
        std::uint64_t flags;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        // Repeated pings.
        {7, "Ping X Ping Ping", "Ping X - -"},
        // Runs of moves keep their last move; another view's move starts a new run.
        {7, "Move:a Move:a Move:a", "- - Move:a"},
        {7, "Move:a Move:b Move:a Move:a", "Move:a Move:b - Move:a"},
        // Wheel turns keep the last, with the sum of the deltas.
        {7, "Wheel:a:120 Wheel:a:-40", "- Wheel:a:80.000000"},
        {7, "Wheel:a:1.5 X Wheel:a:2 Wheel:a:junk", "- X - Wheel:a:3.500000"},
        // A move and a wheel turn of one view, or a press between two moves, keep both.
        {7, "Move:a Wheel:a:1", "Move:a Wheel:a:1"},
        {7, "Move:a Down:a Move:a", "Move:a Down:a Move:a"},
        // A ping ends a run; other commands do not.
        {7, "Move:a Ping Move:a", "Move:a Ping Move:a"},
        {7, "Move:a X Resize:a Move:a", "- X Resize:a Move:a"},
        // Events without a path are never merged.
        {7, "Move: Move:", "Move: Move:"},
        // Only the last resize of each view.
        {7, "Resize:a X Resize:a", "- X Resize:a"},
        {7, "Resize:a Resize:b", "Resize:a Resize:b"},
        {7, "Resize Resize", "Resize: Resize:"},
        // Flags select the rules.
        {0, "Ping Ping Move:a Move:a Resize:a Resize:a", "Ping Ping Move:a Move:a Resize:a Resize:a"},
        {2, "Ping Ping Move:a Move:a Resize:a Resize:a", "Ping Ping Move:a Move:a - Resize:a"},
        {4, "Ping Ping Move:a Move:a", "Ping - Move:a Move:a"},
        {1, "Ping Ping Move:a Move:a", "Ping Ping - Move:a"},
        // Rule 4 runs first: the empty command it leaves does not end a run.
        {5, "Move:a Ping Move:a Ping Move:a", "Move:a Ping - - Move:a"},
        {1, "Move:a Ping Move:a Ping Move:a", "Move:a Ping Move:a Ping Move:a"},
    };
    for (const auto& c : cases) {
        auto filter = ZTDefaultCommandFilter::create();
        filter->setCommandFilterFlags(c.flags);
        auto commands = batch(c.input);
        filter->filterCommands(commands);
        EXPECT_EQ(notation(commands), c.output) << "flags " << c.flags << ": " << c.input;
    }
}

TEST(ZTDefaultCommandFilter, DefaultsAndEmptyBatch) {
    auto filter = ZTDefaultCommandFilter::create();
    EXPECT_EQ(filter->CommandFilterFlags(), 7u);
    Batch none;
    filter->filterCommands(none);
    EXPECT_TRUE(none.empty());
    // One placeholder serves every replacement of a call.
    auto commands = batch("Ping Ping Ping");
    filter->filterCommands(commands);
    EXPECT_EQ(commands[1], commands[2]);
    EXPECT_EQ(commands[1]->childCount(), 0u);
}

}  // namespace
