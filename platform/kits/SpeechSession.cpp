#include "kits/SpeechSession.h"

#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "kits/SpeechView.h"
#include "kits/VuiController.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace kits {

std::shared_ptr<SpeechSession> SpeechSession::sharedSession() {
    static std::shared_ptr<SpeechSession> session(new SpeechSession());
    return session;
}

void SpeechSession::open(const std::string& applicationName, const std::optional<std::string>& user,
                         const std::optional<std::string>& licenseGUID, const std::optional<std::string>& partnerGUID) {
    _applicationName = applicationName;
    _user = user;
    _licenseGUID = licenseGUID;
    _partnerGUID = partnerGUID;
    _open = true;
}

void SpeechSession::close() {
    if (_recording) recordingEnded();
    _open = false;
}

bool SpeechSession::startRecording(base::Error* error) {
    auto refuse = [error](base::Error reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    ++_startRequests;
    if (!_open) return refuse({SpeechKitErrorDomain, SpeechKitErrorSessionNotOpen, "The dictation session is not open", {}});
    if (_refusal) {
        base::Error reason = std::move(*_refusal);
        _refusal.reset();
        return refuse(std::move(reason));
    }
    if (_recording) return true;
    _recording = true;
    showSpeechBar();
    auto self = std::static_pointer_cast<SpeechSession>(shared_from_this());
    base::DispatchQueue::main()->async([self] {
        if (auto d = self->delegate()) d->sessionDidStartRecording();
    });
    return true;
}

void SpeechSession::stopRecording() {
    ++_stopRequests;
    if (_recording) recordingEnded();
}

void SpeechSession::stopRecordingOnItsOwn() {
    if (_recording) recordingEnded();
}

void SpeechSession::recordingEnded() {
    _recording = false;
    hideSpeechBar();
    auto self = std::static_pointer_cast<SpeechSession>(shared_from_this());
    base::DispatchQueue::main()->async([self] {
        if (auto d = self->delegate()) d->sessionDidStopRecording();
    });
}

bool SpeechSession::recognize(const std::string& utterance) {
    if (!_recording) return false;
    auto controller = _vuiController.lock();
    return controller && controller->handleUtterance(utterance);
}

void SpeechSession::showSpeechBar() {
    auto controller = _vuiController.lock();
    auto window = ui::Window::keyWindow();
    if (!controller || !controller->speechView() || !window) return;
    const auto& bar = controller->speechView();
    const ui::Rect bounds = window->bounds();
    bar->setFrame({0, bounds.size.height - SpeechView::kHeight, bounds.size.width, SpeechView::kHeight});
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    window->addSubview(bar);
    bar->field()->becomeFirstResponder();
    _shownBar = bar;
    base::NotificationCenter::defaultCenter()->postNotification(SpeechViewDidShowNotification, bar);
}

void SpeechSession::hideSpeechBar() {
    if (auto bar = _shownBar.lock()) {
        bar->field()->resignFirstResponder();
        bar->field()->setText("");
        bar->removeFromSuperview();
        _shownBar.reset();
        base::NotificationCenter::defaultCenter()->postNotification(SpeechViewDidHideNotification, bar);
    }
    _shownBar.reset();
}

std::shared_ptr<SpeechView> SpeechSession::shownSpeechBar() const {
    auto bar = _shownBar.lock();
    return bar && bar->window() ? bar : nullptr;
}

void SpeechSession::bringSpeechBarToFront() {
    auto bar = shownSpeechBar();
    if (!bar) return;
    if (auto superview = bar->superview()) superview->bringSubviewToFront(bar);
    bar->field()->becomeFirstResponder();
}

void SpeechSession::reset() {
    hideSpeechBar();
    _open = false;
    _recording = false;
    _applicationName.clear();
    _user.reset();
    _licenseGUID.reset();
    _partnerGUID.reset();
    _delegate.reset();
    _vuiController.reset();
    _refusal.reset();
    _startRequests = 0;
    _stopRequests = 0;
}

std::string SpeechSession::description() const {
    return std::string("<SpeechSession ") + (_open ? "open" : "closed") + (_recording ? ", recording>" : ">");
}

}  // namespace kits
