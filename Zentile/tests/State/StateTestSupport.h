#pragma once
// Helpers of the state tests: trees from text, a recorder of handler calls, diff scripts and change records
// as lines, and pumping the main loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace statetest {

inline zentile::ZTXmlElement::Ref xml(const std::string& text) {
    auto element = zentile::ZTXmlElement::createWithXMLString(text);
    EXPECT_TRUE(element) << "unparsable fixture: " << text;
    return element;
}

inline std::string text(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

inline const char* typeName(std::int64_t type) {
    switch (type) {
        case zentile::ZTXmlChangeTypeModification: return "Mod";
        case zentile::ZTXmlChangeTypeInsertion: return "Ins";
        case zentile::ZTXmlChangeTypeDeletion: return "Del";
    }
    return "?";
}

// A change record as "type path newText".
inline std::string recordLine(const zentile::ZTXmlChangedEventArgs& record) {
    return std::string(typeName(record.changeType())) + " " + record.path() + " " + text(record.theNewText());
}

// One line per entry of a diff script: type, path, " @" for an attribute when asked, and the compact "Value"
// when there is one.
inline std::vector<std::string> entries(const zentile::ZTXmlElement::Ref& script, bool markAttributes = false) {
    std::vector<std::string> lines;
    for (const auto& diff : script->children()) {
        std::string line = text(diff->elementForName("Type")->getText()) + " " +
                           text(diff->elementForName("Path")->getText());
        if (markAttributes && zentile::XmlDifference::isAttribute(diff)) line += " @";
        if (auto value = diff->elementForName("Value")) line += " " + value->XMLString();
        lines.push_back(line);
    }
    return lines;
}

// Runs every task posted to the main loop before this call (they run in posting order).
inline void drainMainLoop() {
    bool reached = false;
    base::RunLoop::main().post([&] { reached = true; });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return reached; }, 10.0));
}

// One log shared by several recorders, so that the order across handlers shows.
struct CallLog {
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;

    void add(std::string line) {
        std::lock_guard guard(lock);
        lines.push_back(std::move(line));
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> take() {
        std::lock_guard guard(lock);
        threads.clear();
        return std::exchange(lines, {});
    }
    std::size_t size() {
        std::lock_guard guard(lock);
        return lines.size();
    }
};

// A handler target: each call adds "label path value type" to the log.
class Recorder : public base::Object {
public:
    static std::shared_ptr<Recorder> create(std::string label, std::shared_ptr<CallLog> log) {
        std::shared_ptr<Recorder> recorder(new Recorder());
        recorder->_label = std::move(label);
        recorder->_log = std::move(log);
        return recorder;
    }
    void onChange(std::shared_ptr<zentile::ZTValueChangedEventArgs> args) {
        if (!args) {
            _log->add(_label + " <no args>");
            return;
        }
        _log->add(_label + " " + text(args->path()) + " " + text(args->getNewValue()) + " " +
                  typeName(args->changeType()));
        if (_then) _then(*args);
    }
    void onOtherChange(std::shared_ptr<zentile::ZTValueChangedEventArgs> args) { onChange(std::move(args)); }
    void onNotice() { _log->add(_label + " notice"); }

    // Runs after each recorded call (a handler that registers or writes).
    void setThen(std::function<void(const zentile::ZTValueChangedEventArgs&)> then) { _then = std::move(then); }

    static base::Selector action() { return base::Selector(&Recorder::onChange, "onChange:"); }
    static base::Selector otherAction() { return base::Selector(&Recorder::onOtherChange, "onOtherChange:"); }
    static base::Selector notice() { return base::Selector(&Recorder::onNotice, "onNotice"); }

private:
    Recorder() = default;
    std::string _label;
    std::shared_ptr<CallLog> _log;
    std::function<void(const zentile::ZTValueChangedEventArgs&)> _then;
};

// Records the state's change records (the state's own notifier).
class RecordSink : public base::Object {
public:
    static std::shared_ptr<RecordSink> create() { return std::shared_ptr<RecordSink>(new RecordSink()); }
    void onRecord(std::shared_ptr<zentile::ZTXmlChangedEventArgs> record) {
        lines.push_back(recordLine(*record));
    }
    static base::Selector action() { return base::Selector(&RecordSink::onRecord, "onRecord:"); }
    std::vector<std::string> lines;

private:
    RecordSink() = default;
};

}  // namespace statetest

// What every state test uses unqualified.
using statetest::CallLog;
using statetest::drainMainLoop;
using statetest::Recorder;
using statetest::xml;
using Lines = std::vector<std::string>;
