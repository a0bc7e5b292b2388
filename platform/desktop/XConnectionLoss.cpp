#include "platform/desktop/XConnectionLoss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <spdlog/spdlog.h>

#include "platform/base/Thread.h"
#include "platform/ui/Application.h"

struct _XDisplay;

namespace ui {

namespace {

using IOErrorHandler = int (*)(_XDisplay*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

int connectionLost(_XDisplay*) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true) || !base::isMainThread()) _exit(1);
    spdlog::error("The connection to the display was lost: the application ends");
    if (auto application = Application::sharedApplication()) application->terminate();
    if (auto logger = spdlog::default_logger()) logger->flush();
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

void XConnectionLoss::install() {
    static bool installed = false;
    if (installed) return;
    // Only a library already in the process: SDL opened it for its X11 driver.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    installed = true;
    // A write to a display that has gone raises SIGPIPE, which would end the program at once, before Xlib calls
    // the handler below and before the reader's report is kept. Ignored, the write fails and Xlib calls it.
    std::signal(SIGPIPE, SIG_IGN);
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(connectionLost);
    // The process keeps the library as long as SDL does; the reference taken here keeps it for the handler.
}

}  // namespace ui
