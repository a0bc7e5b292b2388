#include "ui/Application.h"

namespace ui {

std::shared_ptr<Application> Application::sharedApplication() {
    static auto* application = new std::shared_ptr<Application>(new Application);
    return *application;
}

}  // namespace ui
