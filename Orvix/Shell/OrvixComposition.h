#pragma once

namespace orvix {
// Where the application's rooms are wired together: a lower room that works with what an upper room brings takes
// it from here, never from a static initialiser. It composes the framework (and with it the platform) first, then
// names the operation service to the requesters below it (Models) and the current session's server to the
// configuration's addresses (Configuration), registers the application's archived classes (servers, server entries, repositories, modality options) with the
// keyed unarchiver, names the viewer's progress bars to the task manager (ImagingSession), and registers the
// interaction modes of every server-rendered view: navigating (GestureManagement), then measuring (Measurements). The program's start
// (orvix, orvix-demo) and the application's test support call composeOrvix() before anything else runs; calling it
// again changes nothing. Main thread.
void composeOrvix();

}  // namespace orvix
