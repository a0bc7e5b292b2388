/*
 * Swaps the log level mask kept by ZTLog for the lifetime of one object: initWithLogLevel saves
 * the old mask, and the destructor writes it back. Each flag factory passes its single flag as the
 * whole mask, so the caller must hold the returned pointer for as long as that mask should last.
 */
#include "Zentile/Log/ZTScopedLog.h"

#include "Zentile/Log/ZTLog.h"
#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTScopedLog> ZTScopedLog::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[ZTScopedLog init] not supported");
}

std::shared_ptr<ZTScopedLog> ZTScopedLog::create(std::int32_t logLevel) {
    auto scope = std::shared_ptr<ZTScopedLog>(new ZTScopedLog);
    scope->initWithLogLevel(logLevel);
    return scope;
}

void ZTScopedLog::initWithLogLevel(std::int32_t logLevel) {
    // Read before the new mask is set; otherwise the destructor would put back the scope's own
    // mask.
    _level = ZTLog::logLevel();
    ZTLog::setLogLevel(logLevel);
}

ZTScopedLog::~ZTScopedLog() { ZTLog::setLogLevel(_level); }

std::shared_ptr<ZTScopedLog> ZTScopedLog::flagError() { return create(ZTLogFlagError); }
std::shared_ptr<ZTScopedLog> ZTScopedLog::flagWarn() { return create(ZTLogFlagWarning); }
std::shared_ptr<ZTScopedLog> ZTScopedLog::flagInfo() { return create(ZTLogFlagInfo); }
std::shared_ptr<ZTScopedLog> ZTScopedLog::flagVerbose() { return create(ZTLogFlagVerbose); }
std::shared_ptr<ZTScopedLog> ZTScopedLog::flagAppState() { return create(ZTLogFlagAppState); }
std::shared_ptr<ZTScopedLog> ZTScopedLog::flagNetwork() { return create(ZTLogFlagNetwork); }

}  // namespace zentile
