#pragma once
// The rules for a server's address that the server model and the configured entries share: not blank, no
// protocol, and at most one port, written in decimal digits and between 1 and 65535. A configured entry must also
// form a URL after "http://". Messages are errors of TOVKeyValueCodingErrorDomain, code 0, localised with the
// English text as the key. Main thread (the bundle's translations are read).
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

enum class ServerAddressRules {
    // Server: the address alone.
    server,
    // ServerEntry: the address must also form a URL after "http://".
    serverEntry,
};

// The non-empty check leaves the trimmed address in *ioValue (null or a text). True when the address passes; else
// false with the first failed rule's error, when one is asked for.
bool validateServerAddress(const base::Object& object, base::Value* ioValue, base::Error* error,
                           ServerAddressRules rules);

// The non-empty check of a server's name, with its message.
bool validateServerName(const base::Object& object, base::Value* ioValue, base::Error* error);

}  // namespace orvix
