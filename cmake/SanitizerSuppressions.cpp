// Compiled into every test program and, in the sanitizer builds, into the programs the tests start: what the sanitizers are to leave alone in the font libraries.
//
// Fontconfig, Pango and the GLib type system keep their configuration, font maps and caches for the life of the
// process; the leak checker would count them as lost at exit. So does libdbus a buffer of the bus
// connection that SDL's video opens, and libpulse the context GStreamer's audio elements probe the sound server with.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libdbus-1.so\n"
           "leak:libpulse.so\n";
}

// Pango loads the fontconfig configuration on a thread of its own and hands it over through GLib's futex-based
// locks, which the thread sanitizer cannot see in these uninstrumented libraries; Cairo shares its scaled fonts and
// their glyphs between the threads that draw text through atomics of its own, as unseen. The test servers' HTTP library
// (uninstrumented too, and in no deliverable) passes buffers between its worker threads the same unseen way. At
// exit OpenSSL frees the locks that finished, never-joined network threads last held: nothing runs there any more.
// The desktop window's tests run SDL over Mesa's software rasteriser, whose own threads and locks are uninstrumented
// as well. The layout view controller rebuilds its cells under its own lock, which only the main thread ever takes,
// and the state tree's handlers (delivered on the main thread, under the state's lock) ask it to rebuild: the two
// orders happen on one thread only, so they cannot deadlock. GStreamer's core, base classes and plugins (the speech
// kit's audio input) hand buffers, caps and messages between their streaming threads and ours through GLib's locks
// and atomics, uninstrumented as well; their stream and state locks are taken in the orders GStreamer's own design
// allows, which the lock-order check cannot tell apart from an inversion. GIO's D-Bus connection (the desktop
// window's IBus client) hands the messages it writes to its worker thread the same unseen way, and GObject's signal
// marshaller calls handlers through libffi, which copies their arguments out of sight of the sanitizer too.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n"
           "race:libcairo.so\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libffi.so\n"
           "race:libgstreamer-1.0.so\n"
           "race:libgstbase-1.0.so\n"
           "race:libgstaudio-1.0.so\n"
           "race:libgstapp-1.0.so\n"
           "race:libgstpbutils-1.0.so\n"
           "race:gstreamer-1.0/libgst\n"
           "race:libpulse.so\n"
           "race:libpulsecommon-16.1.so\n"
           "race:libharfbuzz.so\n"
           "deadlock:libgstreamer-1.0.so\n"
           "deadlock:libgstbase-1.0.so\n"
           "race:libcpp-httplib.so\n"
           "race:CRYPTO_THREAD_lock_free\n"
           "race:swrast_dri.so\n"
           "called_from_lib:swrast_dri.so\n"
           "deadlock:TovLayoutViewController::updateLayout\n";
}
