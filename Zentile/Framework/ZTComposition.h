#pragma once

namespace zentile {
// Where the framework's rooms are wired together: a lower room that works with what an upper room brings takes it
// from here, never from a static initialiser. It composes the platform first (ui/PlatformComposition.h), then names
// the trace logger's sink (Diagnostics) to the log (Log), which sits below it. Every program's start that uses the
// framework, and the framework's test support, calls ZTComposeFramework() (or the application's composition, which
// calls it) before anything else runs; calling it again changes nothing. Main thread.
void ZTComposeFramework();

}  // namespace zentile
