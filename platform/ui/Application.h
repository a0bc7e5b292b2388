#pragma once
// The application object: one per process. Gives the key window and the interface orientation (settable, as the
// headless platform has no status bar to ask).
#include <atomic>
#include <memory>
#include <vector>

#include "base/Object.h"
#include "ui/InterfaceOrientation.h"
#include "ui/Window.h"

namespace ui {

class Application : public base::Object {
public:
    static std::shared_ptr<Application> sharedApplication();

    std::shared_ptr<Window> keyWindow() const { return Window::keyWindow(); }
    // Back to front.
    std::vector<std::shared_ptr<Window>> windows() const { return Window::allWindows(); }

    InterfaceOrientation statusBarOrientation() const { return _statusBarOrientation.load(); }
    void setStatusBarOrientation(InterfaceOrientation orientation) { _statusBarOrientation = orientation; }

private:
    Application() = default;

    std::atomic<InterfaceOrientation> _statusBarOrientation{InterfaceOrientation::Portrait};
};

}  // namespace ui
