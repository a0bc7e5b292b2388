/*
 * Turns the children of a task's XML element into typed fields and can print them as text.
 * parseXML() resets all fields, then hands each child to applyField(), which picks the conversion
 * by the child's name. Conversions that fail leave the field as it was, while unrecognised state
 * and result words become the Unknown values.
 */
#include "Orvix/ImagingSession/TOVTaskData.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "Orvix/Logging/Logger.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

namespace {

// The leading decimal number of the text (after white space), or nullopt when there is none.
std::optional<float> decimalNumber(const std::string& text) {
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over by hand. Text after the number is ignored: " +12.5 MB" gives 12.5.
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    if (start < text.size() && text[start] == '+') ++start;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // A number outside the range of float, such as "1e99", counts as unreadable just like "abc".
    if (error != std::errc() || end == text.data() + start) return std::nullopt;
    return value;
}

}  // namespace

std::shared_ptr<TOVTaskData> TOVTaskData::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[TOVTaskData init] not supported");
}

std::shared_ptr<TOVTaskData> TOVTaskData::createWithXML(const std::shared_ptr<ZTXmlElement>& element) {
    std::shared_ptr<TOVTaskData> data(new TOVTaskData());
    data->setDefaults();
    if (element) data->parseXML(element);
    return data;
}

// Must cover every field, because parseXML() relies on it to remove what the previous version of
// the data had set.
void TOVTaskData::setDefaults() {
    _type.reset();
    _state = TovTaskStateNotStarted;
    _name.clear();
    _message.clear();
    _progressEnd = 0;
    _progress = 0;
    _progressUnit.clear();
    _cancellable = false;
    _viewGuid.reset();
    _result = TovTaskResultIncomplete;
    _extendedResult.clear();
}

// The match is exact and case-sensitive: "finished" gives Unknown, and TOVTask would not treat
// that as the end of the task.
std::uint64_t TOVTaskData::stateFromText(const std::string& text) {
    if (text == "NotStarted") return TovTaskStateNotStarted;
    if (text == "IndefiniteProgress") return TovTaskStateIndefiniteProgress;
    if (text == "FiniteProgress") return TovTaskStateFiniteProgress;
    if (text == "CancellationPending") return TovTaskStateCancellationPending;
    if (text == "Finished") return TovTaskStateFinished;
    return TovTaskStateUnknown;
}

std::uint64_t TOVTaskData::resultFromText(const std::string& text) {
    if (text == "Incomplete") return TovTaskResultIncomplete;
    if (text == "Complete") return TovTaskResultComplete;
    if (text == "Failed") return TovTaskResultFailed;
    if (text == "Cancelled") return TovTaskResultCancelled;
    return TovTaskResultUnknown;
}

void TOVTaskData::parseXML(const std::shared_ptr<ZTXmlElement>& element) {
    setDefaults();
    if (!element) return;
    for (const auto& child : element->children()) {
        std::string field = child->name();
        // "ProgressEnd" becomes "progressEnd"; the remaining letters keep their case, so
        // "ViewGUID" becomes "viewGUID" and matches no field. The check for an empty name protects
        // the access to the first character.
        if (!field.empty()) field[0] = base::asciiLowercase(field[0]);
        applyField(field, child->stringValue());
    }
}

void TOVTaskData::applyField(const std::string& field, const std::optional<std::string>& value) {
    // A child without a value is handled like one with empty text. When a name occurs twice, the
    // later readable value wins.
    const std::string text = value.value_or(std::string());
    if (field == "type") {
        // An empty type is stored as an empty string, which stays distinct from the unset type of
        // an element without that child.
        _type = text;
    } else if (field == "state") {
        // Empty text means the default here, whereas unfamiliar text means Unknown: "" gives 0 and
        // "Paused" gives 5. The result below follows the same rule.
        _state = text.empty() ? TovTaskStateNotStarted : stateFromText(text);
    } else if (field == "name") {
        _name = text;
    } else if (field == "message") {
        _message = text;
    } else if (field == "progressEnd") {
        if (auto number = decimalNumber(text)) _progressEnd = *number;
    } else if (field == "progress") {
        if (auto number = decimalNumber(text)) _progress = *number;
    } else if (field == "progressUnit") {
        _progressUnit = text;
    } else if (field == "cancellable") {
        _cancellable = base::textBoolValue(text);
    } else if (field == "viewGuid") {
        ZTGuid::Ref guid;
        // Parsed into a local first, so text that is no identifier leaves _viewGuid null after the
        // reset.
        if (ZTGuid::tryParseGuid(text, guid)) _viewGuid = guid;
    } else if (field == "result") {
        _result = text.empty() ? TovTaskResultIncomplete : resultFromText(text);
    } else if (field == "extendedResult") {
        _extendedResult = text;
    } else {
        Logger::logVerbose("WARN", "Unknown key: " + field + " for TaskData. Ignoring ...");
    }
}

std::string TOVTaskData::description() const {
    char progress[96];
    // snprintf keeps to the buffer's size, so extremely large values shorten the text instead of
    // overrunning it.
    std::snprintf(progress, sizeof progress, "Progress End: %f\nProgress: %f", static_cast<double>(_progressEnd),
                  static_cast<double>(_progress));
    // State and result appear as their enum numbers, for example "State: 4" for Finished; an unset
    // type or view identifier prints as "(null)".
    return "Type: " + _type.value_or("(null)") + "\nState: " + std::to_string(_state) + "\nName: " + _name +
           "\nMessage: " + _message + "\n" + progress + "\nProgress Unit: " + _progressUnit +
           "\nCancellable: " + (_cancellable ? "1" : "0") +
           "\nView GUID: " + (_viewGuid ? _viewGuid->stringValue() : std::string("(null)")) +
           "\nResult: " + std::to_string(_result) + "\nExtended Result: " + _extendedResult;
}

}  // namespace orvix
