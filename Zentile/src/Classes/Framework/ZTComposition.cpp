/*
 * Composes the platform, then registers a maker that fetches the trace sink on demand.
 */
#include "Framework/ZTComposition.h"

#include "Diagnostics/ZTTraceLogger.h"
#include "Log/ZTLog.h"
#include "ui/PlatformComposition.h"

void ZTComposeFramework() {
    ui::composePlatform();
    ZTLog::setTraceSinkMaker([] { return ZTTraceLogger::sharedInstance()->sink(); });
}
