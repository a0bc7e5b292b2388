/*
 * Polls a web client for how long its stream has been silent and shows or removes one label over a
 * host view to match. start() schedules a repeating timer, each tick runs check(), and stop() ends
 * the timer and takes the label away. The label is built at the first long silence and kept for
 * later ones, so whether it shows is read from its place in the view tree, not from a separate
 * flag.
 */
#include "Orvix/Viewer/StreamWaitNotice.h"

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Logging/Logger.h"
#include "Zentile/Session/ZTWebClient.h"
#include "platform/base/Bundle.h"
#include "platform/base/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr double kLabelWidth = 220, kLabelHeight = 32, kTopMargin = 12;

}  // namespace

std::shared_ptr<StreamWaitNotice> StreamWaitNotice::create(const std::shared_ptr<ZTWebClient>& client,
                                                           const std::shared_ptr<ui::View>& host) {
    auto notice = std::shared_ptr<StreamWaitNotice>(new StreamWaitNotice());
    notice->_client = client;
    notice->_host = host;
    return notice;
}

StreamWaitNotice::~StreamWaitNotice() { stop(); }

void StreamWaitNotice::start() {
    // A second start() keeps the running timer; stop() clears _timer, so the notice can be started
    // again afterwards.
    if (_timer) return;
    // The notice owns the timer, so a strong capture in its callback would keep the notice alive
    // and its destructor would never stop anything.
    std::weak_ptr<StreamWaitNotice> weak = std::static_pointer_cast<StreamWaitNotice>(shared_from_this());
    _timer = base::Timer::scheduledTimer(kCheckInterval, true, [weak](base::Timer& timer) {
        if (auto notice = weak.lock()) {
            notice->check();
        } else {
            timer.invalidate();
        }
    });
}

void StreamWaitNotice::stop() {
    if (_timer) _timer->invalidate();
    _timer.reset();
    if (_label) _label->removeFromSuperview();
}

bool StreamWaitNotice::isShown() const { return _label && _label->superview() && !_label->isHidden(); }

void StreamWaitNotice::check() {
    auto client = _client.lock();
    auto host = _host.lock();
    // A client or host that is gone counts as not silent, which also keeps the code below from
    // using a null host.
    const bool silent = client && host && client->responseChannelSilence() >= kSilenceBeforeNotice;
    if (!silent) {
        if (isShown()) {
            Logger::logInfo("The server's stream speaks again");
            _label->removeFromSuperview();
        }
        return;
    }
    if (isShown()) return;
    if (!_label) {
        _label = ui::Label::create();
        _label->setIdentifier("streamWaitNotice");
        _label->setText(base::Bundle::mainBundle()->localizedString("Waiting for the server..."));
        _label->setFont(TovAppearance::brandFont(14));
        _label->setTextColor(ui::Color::white(1));
        _label->setTextAlignment(ui::TextAlignment::Center);
        _label->setBackgroundColor(ui::Color::white(0).withAlpha(0.7));
        _label->layer()->setCornerRadius(8);
        _label->setClipsToBounds(true);
        _label->setUserInteractionEnabled(false);
        _label->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                    ui::AutoresizingFlexibleBottomMargin);
    }
    const auto bounds = host->bounds();
    // Placed anew at each showing: in a host 1000 points wide starting at x 0, the left edge is
    // 500 - 110 = 390.
    _label->setFrame({bounds.midX() - kLabelWidth / 2, kTopMargin, kLabelWidth, kLabelHeight});
    host->addSubview(_label);
    Logger::logInfo("The server's stream is silent: showing that the viewer waits for it");
}

}  // namespace orvix
