#include "Orvix/Servers/ServerAddressValidation.h"

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Orvix/Validation/DescribedErrors.h"
#include "Orvix/Validation/NonEmptyTextValidation.h"
#include "platform/base/Bundle.h"
#include "platform/net/URL.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// A port is one to five decimal digits and nothing else, from 1 to 65535. Reading it as an integer from the
// start of the text would take "8080abc", " 8080" or "+8080" for 8080 and 70000 for a port, none of which any
// URL can carry.
bool isValidPort(const std::string& port) {
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool fail(base::Error* error, const std::string& message) {
    if (error) *error = tovErrorWithDomain(TOVKeyValueCodingErrorDomain, 0, message);
    return false;
}

}  // namespace

bool validateServerName(const base::Object& object, base::Value* ioValue, base::Error* error) {
    return tovValidateNonEmptyString(object, ioValue, error, localized("Name field must not be empty."));
}

bool validateServerAddress(const base::Object& object, base::Value* ioValue, base::Error* error,
                           ServerAddressRules rules) {
    if (ZTAssertInClass(object.className(), ioValue != nullptr, "Internal Error", "ioValue != NULL")) return false;
    if (!tovValidateNonEmptyString(object, ioValue, error, localized("Address field must not be empty.")))
        return false;
    const std::string address = ioValue->textValue();
    if (address.find("://") != std::string::npos)
        return fail(error, localized("The Address field should not specify the protocol. The Secure Connection "
                                     "setting determines the protocol."));
    if (rules == ServerAddressRules::serverEntry && !net::URL::parse("http://" + address))
        return fail(error, localized("Server Error") + ": " + localized("Address"));
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos) return true;
    // Exactly two parts: an IPv6 literal, with its several colons, is refused like any other second colon.
    if (address.find(':', colon + 1) == std::string::npos && isValidPort(address.substr(colon + 1))) return true;
    return fail(error, localized("The specified port in the Address field is invalid.\n\nExample: "
                                 "imaging.example.com:8080"));
}

}  // namespace orvix
