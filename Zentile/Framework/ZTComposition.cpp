/*
 * Composes the platform, then gives the log a function that fetches the trace logger's sink when
 * called.
 */
#include "Zentile/Framework/ZTComposition.h"

#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Log/ZTLog.h"
#include "platform/ui/PlatformComposition.h"

namespace zentile {

void ZTComposeFramework() {
    ui::composePlatform();
    ZTLog::setTraceSinkMaker([] { return ZTTraceLogger::sharedInstance()->sink(); });
}

}  // namespace zentile
