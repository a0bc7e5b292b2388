#pragma once
// The data of one server task, parsed from its element under "/TaskData": each child sets the field named after
// it with its first letter lower-cased. Every parse starts from the defaults, so a field that a later version of
// the data leaves out returns to its default. Outside input: unknown children and unreadable values are ignored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTGuid;
class ZTXmlElement;

}  // namespace zentile

namespace orvix {

enum TovTaskState : std::uint64_t {
    TovTaskStateNotStarted = 0,
    TovTaskStateIndefiniteProgress = 1,
    TovTaskStateFiniteProgress = 2,
    TovTaskStateCancellationPending = 3,
    TovTaskStateFinished = 4,
    TovTaskStateUnknown = 5,
};

enum TovTaskResult : std::uint64_t {
    TovTaskResultIncomplete = 0,
    TovTaskResultComplete = 1,
    TovTaskResultFailed = 2,
    TovTaskResultCancelled = 3,
    TovTaskResultUnknown = 4,
};

class TOVTaskData : public base::Object {
public:
    // Plain init is not supported (raises "-[TOVTaskData init] not supported").
    static std::shared_ptr<TOVTaskData> create();
    // initWithXML: the defaults, then the element's children when there is one.
    static std::shared_ptr<TOVTaskData> createWithXML(const std::shared_ptr<zentile::ZTXmlElement>& element);

    // The defaults again, then every child of the element.
    void parseXML(const std::shared_ptr<zentile::ZTXmlElement>& element);

    static std::uint64_t stateFromText(const std::string& text);
    static std::uint64_t resultFromText(const std::string& text);

    const std::optional<std::string>& type() const { return _type; }
    std::uint64_t state() const { return _state; }
    void setState(std::uint64_t state) { _state = state; }
    const std::string& name() const { return _name; }
    const std::string& message() const { return _message; }
    float progressEnd() const { return _progressEnd; }
    float progress() const { return _progress; }
    const std::string& progressUnit() const { return _progressUnit; }
    bool cancellable() const { return _cancellable; }
    const std::shared_ptr<zentile::ZTGuid>& viewGuid() const { return _viewGuid; }
    std::uint64_t result() const { return _result; }
    const std::string& extendedResult() const { return _extendedResult; }

    std::string description() const override;

private:
    TOVTaskData() = default;
    void setDefaults();
    void applyField(const std::string& field, const std::optional<std::string>& text);

    std::optional<std::string> _type;
    std::uint64_t _state = TovTaskStateNotStarted;
    std::string _name;
    std::string _message;
    float _progressEnd = 0;
    float _progress = 0;
    std::string _progressUnit;
    bool _cancellable = false;
    std::shared_ptr<zentile::ZTGuid> _viewGuid;
    std::uint64_t _result = TovTaskResultIncomplete;
    std::string _extendedResult;
};

}  // namespace orvix
