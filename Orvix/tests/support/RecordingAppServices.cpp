/*
 * Stands in for the application's services during a test: calls that would act on the screen or
 * system are appended to a log, and queries are answered from values set through the setters.
 * Reads of the log return copies, so a test can walk one while other threads keep recording.
 * Confirmation alerts are the exception to plain logging, since their completions are also queued
 * until answerConfirmation runs them. One mutex that is not recursive guards the log, the settings
 * and the queue, so methods release it before calling record or a stored callback.
 */
#include "support/RecordingAppServices.h"

#include "platform/base/RunLoop.h"
#include "platform/net/URL.h"

using namespace orvix;

namespace orvixtest {

namespace {

// A missing text becomes a default-constructed Value, so the argument key is present in the
// recorded call either way and an empty string stays distinct from no text.
base::Value optionalText(const std::optional<std::string>& text) { return text ? base::Value(*text) : base::Value(); }

}  // namespace

// The members are initialized in declaration order, so _services is filled before it is installed,
// and the delegate it displaces is kept in _previous. Nested installations must end in reverse
// order: if B was installed over A, B puts A back, then A puts back what was there before.
RecordingAppServices::Installation::Installation(std::shared_ptr<RecordingAppServices> services)
    : _services(std::move(services)), _previous(AppServices::setApplicationDelegate(_services)) {}

RecordingAppServices::Installation::~Installation() { AppServices::setApplicationDelegate(std::move(_previous)); }

std::shared_ptr<RecordingAppServices> RecordingAppServices::create() {
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<RecordingAppServices>(new RecordingAppServices);
}

void RecordingAppServices::record(std::string name, base::Dictionary arguments) {
    std::lock_guard<std::mutex> guard(_lock);
    _calls.push_back({std::move(name), std::move(arguments)});
}

std::vector<RecordingAppServices::Call> RecordingAppServices::calls() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _calls;
}

std::vector<RecordingAppServices::Call> RecordingAppServices::callsNamed(const std::string& name) const {
    std::vector<Call> found;
    // calls() returns a copy taken under the lock, so the matches can be moved out without
    // touching the log and without holding the lock.
    for (auto& call : calls())
        if (call.name == name) found.push_back(std::move(call));
    return found;
}

void RecordingAppServices::clearCalls() {
    std::lock_guard<std::mutex> guard(_lock);
    _calls.clear();
}

void RecordingAppServices::setCurrentSession(std::shared_ptr<Session> session) {
    std::lock_guard<std::mutex> guard(_lock);
    _session = std::move(session);
}

void RecordingAppServices::setMultitasking(bool multitasking) {
    std::lock_guard<std::mutex> guard(_lock);
    _multitasking = multitasking;
}

void RecordingAppServices::setLandscape(bool landscape) {
    std::lock_guard<std::mutex> guard(_lock);
    _landscape = landscape;
}

void RecordingAppServices::setOpensURLs(bool opens) {
    std::lock_guard<std::mutex> guard(_lock);
    _opensURLs = opens;
}

void RecordingAppServices::setCanOpenURLs(bool canOpen) {
    std::lock_guard<std::mutex> guard(_lock);
    _canOpenURLs = canOpen;
}

std::shared_ptr<Session> RecordingAppServices::currentSession() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _session;
}

void RecordingAppServices::showModalAlert(const std::string& title, const std::optional<std::string>& message) {
    record("showModalAlert", {{"title", title}, {"message", optionalText(message)}});
}

void RecordingAppServices::showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                                                 const std::string& confirmTitle, std::function<void(bool)> completion) {
    // record takes and releases the lock itself; locking before this call would deadlock. The call
    // is logged before its completion is queued, so a thread that sees a pending confirmation also
    // finds its record.
    record("showConfirmationAlert", {{"title", title}, {"message", optionalText(message)}, {"confirmTitle", confirmTitle}});
    std::lock_guard<std::mutex> guard(_lock);
    _confirmations.push_back(std::move(completion));
}

std::size_t RecordingAppServices::pendingConfirmations() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _confirmations.size();
}

// Takes the oldest completion out under the lock but runs it after the lock is released, because
// it may call back into this object, for example to show another confirmation. An empty completion
// still counts as answered and gives true.
bool RecordingAppServices::answerConfirmation(bool confirmed) {
    std::function<void(bool)> completion;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_confirmations.empty()) return false;
        completion = std::move(_confirmations.front());
        _confirmations.pop_front();
    }
    if (completion) completion(confirmed);
    return true;
}

void RecordingAppServices::endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) {
    record("endSessionWithTitle", {{"title", title}, {"message", optionalText(message)}});
}

void RecordingAppServices::clearThumbnailCache() {
    _thumbnailCache.clear();
    record("clearThumbnailCache", {});
}

bool RecordingAppServices::isMultitasking() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _multitasking;
}

bool RecordingAppServices::isAppWindowLandscapeOrientation() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _landscape;
}

void RecordingAppServices::updateIdleTimeoutSettings(double seconds) {
    record("updateIdleTimeoutSettings", {{"seconds", seconds}});
}

bool RecordingAppServices::canOpenURL(const net::URL&) const {
    std::lock_guard<std::mutex> guard(_lock);
    return _canOpenURLs;
}

void RecordingAppServices::openURL(const net::URL& url, std::function<void()> notOpened) {
    record("openURL", {{"url", url.value()}});
    bool opens = true;
    {
        std::lock_guard<std::mutex> guard(_lock);
        opens = _opensURLs;
    }
    // The callback is posted to the main run loop, so it runs when that loop next turns and not
    // inside openURL. The outcome depends on _opensURLs alone; what canOpenURL answers has no
    // influence.
    if (!opens && notOpened) base::RunLoop::main().post(std::move(notOpened));
}

void RecordingAppServices::performAction(const base::Dictionary& action) {
    record("performAction", {{"action", action}});
}

}  // namespace orvixtest
