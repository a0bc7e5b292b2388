#pragma once
// What happens when the X server goes (the desktop session ends, the display's server dies): Xlib calls its I/O
// error handler, which must not return, and its default one exits at once, so the application would end without
// its orderly end. install() puts a handler of ours in its place once SDL's video runs on X: on the main thread it
// runs Application::terminate() there and then (the delegate's will-terminate, where the application keeps what it
// must, synchronously), flushes the log and exits with status 1, as Xlib's own handler does. Off the main thread,
// or a second loss during that, it exits at once.
//
// libX11 is not linked: the handler goes in through the library SDL has already loaded, and nothing happens when
// SDL uses another video driver. Main thread; once per process.
namespace ui {

class XConnectionLoss {
public:
    static void install();
};

}  // namespace ui
