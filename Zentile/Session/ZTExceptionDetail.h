#pragma once
// The server's report of a fault while it ran a command: the fault's runtime type, message and stack trace, each
// absent when the server left it out.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTExceptionDetail : public base::Object {
public:
    static std::shared_ptr<ZTExceptionDetail> create(std::optional<std::string> runtimeType,
                                                     std::optional<std::string> message,
                                                     std::optional<std::string> stackTrace);

    const std::optional<std::string>& runtimeType() const { return _runtimeType; }
    void setRuntimeType(std::optional<std::string> value) { _runtimeType = std::move(value); }
    const std::optional<std::string>& message() const { return _message; }
    void setMessage(std::optional<std::string> value) { _message = std::move(value); }
    const std::optional<std::string>& stackTrace() const { return _stackTrace; }
    void setStackTrace(std::optional<std::string> value) { _stackTrace = std::move(value); }

    std::string description() const override;

private:
    ZTExceptionDetail() = default;

    std::optional<std::string> _runtimeType;
    std::optional<std::string> _message;
    std::optional<std::string> _stackTrace;
};

}  // namespace zentile
