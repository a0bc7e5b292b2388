#pragma once
// Where the platform's rooms are wired together: a lower room that works with what an upper room brings takes it
// from here, never from a static initialiser. Today that is the HTTP client's image handling (net), which decodes
// answers into the UI layer's pictures. Every program's start, and the test support's, calls composePlatform() (or
// the framework's or the application's composition, which call it) before anything else runs; calling it again
// changes nothing. Main thread.
namespace ui {

void composePlatform();

}  // namespace ui
