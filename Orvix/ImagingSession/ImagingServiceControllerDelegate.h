#pragma once
// What the imaging session asks of the viewer, and tells it. Every call comes on the main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace orvix {

// The outcome of a connect attempt that a disconnect ended before the server answered: no failure to show.
inline constexpr std::int64_t ImagingServiceConnectionCancelledStatusCode = -1;

class ImagingServiceControllerDelegate {
public:
    virtual ~ImagingServiceControllerDelegate() = default;
    virtual void onConnectionErrorWithTitle(const std::string& title, const std::string& message) = 0;
    // false while the session's network activity runs, true when it has ended.
    virtual void enableNavigationBar(bool enabled) = 0;
    virtual void closeImageViewerMenuAndStudyBrowser() = 0;
    virtual bool canLoadNewimage(const std::shared_ptr<base::Object>& object) = 0;
    virtual bool isInSplitViewMode() = 0;
    virtual bool isInFullScreenMode() = 0;
    virtual void didSelectvolume() = 0;
    virtual void didUnloadStudy() = 0;
    virtual bool dictationIsAvailable() = 0;
    virtual bool dictationIsActive() = 0;
    // 200 after a successful connect, ImagingServiceConnectionCancelledStatusCode for an attempt that a disconnect
    // ended, else the failure's HTTP status (0 when there was none).
    virtual void imagingServiceDidConnectWithStatusCode(std::int64_t statusCode) = 0;
    virtual bool imageExchangeEnabled() = 0;
};

}  // namespace orvix
