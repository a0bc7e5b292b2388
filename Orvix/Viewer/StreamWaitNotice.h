#pragma once
// The viewer's word that the server has gone quiet: once the response stream has heard nothing for
// kSilenceBeforeNotice seconds (the keep-alive's ping is answered every few seconds, so a healthy stream never is),
// a small label "Waiting for the server..." shows at the top of the host view above the pictures, which stay as
// they are; it goes as soon as bytes come again. Until the stream counts as lost (the web client's own timeout)
// this is all a reader sees of a stalled server.
//
// A repeating timer of kCheckInterval asks the web client while started; stop() (or the notice's end) removes
// the label and the timer. The client and the host view are held weakly. Main thread only.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTWebClient;

}  // namespace zentile
namespace base {
class Timer;
}
namespace ui {
class Label;
class View;
}  // namespace ui

namespace orvix {

class StreamWaitNotice : public base::Object {
public:
    static constexpr double kSilenceBeforeNotice = 8.0;
    static constexpr double kCheckInterval = 1.0;

    static std::shared_ptr<StreamWaitNotice> create(const std::shared_ptr<zentile::ZTWebClient>& client,
                                                    const std::shared_ptr<ui::View>& host);
    ~StreamWaitNotice() override;

    void start();
    void stop();
    // The timer's tick: shows or hides the label by the stream's silence now.
    void check();
    bool isShown() const;
    const std::shared_ptr<ui::Label>& label() const { return _label; }

private:
    StreamWaitNotice() = default;

    std::weak_ptr<zentile::ZTWebClient> _client;
    std::weak_ptr<ui::View> _host;
    std::shared_ptr<ui::Label> _label;
    std::shared_ptr<base::Timer> _timer;
};

}  // namespace orvix
