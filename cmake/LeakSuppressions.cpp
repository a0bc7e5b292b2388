// Compiled into every test program. Fontconfig, Pango and the GLib type system keep their configuration, font
// maps and caches for the life of the process; the leak checker would count them as lost at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libharfbuzz.so\n";
}
