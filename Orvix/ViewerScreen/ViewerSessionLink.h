#pragma once
// The viewer's remote session, from its start to its end: what a connection brings (the acetate tools, the word
// over the pictures while the server's stream is silent, the collaboration button), the answers that refuse it
// (reported through the app controller), the keep-alive while the application is in the background, and the
// disconnection when it terminates. Holds the stream's notice while connected and the viewer, weakly.
#include <cstdint>
#include <memory>
#include <string>

namespace orvix {

class ImagingViewController;
class StreamWaitNotice;

class ViewerSessionLink {
public:
    explicit ViewerSessionLink(std::weak_ptr<ImagingViewController> viewer);

    // The framework's client connected.
    void imagingServiceConnected();
    // The connection's answer: 200 and a cancelled connection say nothing; 503 is the user limit, anything else a
    // server error.
    void imagingServiceDidConnectWithStatusCode(std::int64_t statusCode) const;
    // Disconnects, stops the spinner and has the app controller show the alert.
    void onConnectionErrorWithTitle(const std::string& title, const std::string& message) const;
    // While connected on a device that multitasks, the application keeps running for the keep-alive interval.
    void applicationDidEnterBackground() const;
    // A connected session ends with the application.
    void applicationWillTerminate() const;
    // The stream's notice stops and goes.
    void stopStreamWaitNotice();

    const std::shared_ptr<StreamWaitNotice>& streamWaitNotice() const { return _streamWaitNotice; }

private:
    std::weak_ptr<ImagingViewController> _viewer;
    std::shared_ptr<StreamWaitNotice> _streamWaitNotice;
};

}  // namespace orvix
