#pragma once
// What a server-rendered view may ask of whoever configures it. The one operation is optional: the default gives
// no configuration, and the view then connects without one and never asks the server to change its encoding.
#include <memory>

namespace zentile {

class ZTEncoderConfiguration;
class ZTView;

class ZTViewDelegate {
public:
    virtual ~ZTViewDelegate() = default;

    // The configuration the view should ask the server for, or nullptr for the server's own choice. Called on the
    // main thread, when the view connects and whenever it is told to update its encoder configuration.
    virtual std::shared_ptr<ZTEncoderConfiguration> preferredEncoderConfigurationForView(
        const std::shared_ptr<ZTView>& view) {
        (void)view;
        return nullptr;
    }
};

}  // namespace zentile
