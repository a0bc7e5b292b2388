#pragma once
// Listener of a web client's observable changes. Every operation is optional (the defaults do nothing) and is
// called on the thread that made the change, before the matching event publisher fires: connection on the main
// thread; acquisition failures, failures of the response stream and the end of a disconnect on background queues.
// A delegate that touches the user interface moves the work to the main thread itself.
//
// The web client holds its delegate weakly.
#include <memory>

namespace zentile {

class ZTSessionStorageChangedEventArgs;

class ZTWebClientDelegate {
public:
    virtual ~ZTWebClientDelegate() = default;

    virtual void connectedChanged() {}
    virtual void stalledChanged() {}
    virtual void requestInProgressChanged() {}
    virtual void sessionStateChanged() {}
    virtual void minimumRequestIntervalChanged() {}
    // The server set a session-storage key that the client's copy did not hold (main thread).
    virtual void sessionStorageKeyAdded(const std::shared_ptr<ZTSessionStorageChangedEventArgs>& args) { (void)args; }
};

}  // namespace zentile
