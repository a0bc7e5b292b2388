#pragma once
// Sets the log level mask for the lifetime of one object and puts the previous mask back when it goes. Scopes
// must be destroyed in reverse order of creation to restore the mask exactly.
#include <cstdint>
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTScopedLog : public base::Object {
public:
    // Refused: raises the internal-inconsistency exception.
    static std::shared_ptr<ZTScopedLog> create();
    static std::shared_ptr<ZTScopedLog> create(std::int32_t logLevel);
    ~ZTScopedLog() override;

    // Only lines of that one flag are written while the scope lives.
    static std::shared_ptr<ZTScopedLog> flagError();
    static std::shared_ptr<ZTScopedLog> flagWarn();
    static std::shared_ptr<ZTScopedLog> flagInfo();
    static std::shared_ptr<ZTScopedLog> flagVerbose();
    static std::shared_ptr<ZTScopedLog> flagAppState();
    static std::shared_ptr<ZTScopedLog> flagNetwork();

private:
    ZTScopedLog() = default;
    void initWithLogLevel(std::int32_t logLevel);

    std::int32_t _level = 0;
};

}  // namespace zentile
