/*
 * Describes a server's information as one line of text, with "(null)" for a missing release,
 * revision or protocol version and empty parentheses without plug-ins.
 */
#include "Orvix/Servers/ServerInfo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvix {

std::string ServerInfo::description() const {
    return fmt::format("<{} plugins: ({}) release: {} revision: {} protocol: {}>", className(),
                       fmt::join(_pluginNames, ", "), _releaseString.value_or("(null)"), _revision.value_or("(null)"),
                       _protocolVersion ? _protocolVersion->toString() : "(null)");
}

}  // namespace orvix
