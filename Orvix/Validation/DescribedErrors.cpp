/*
 * Builds an error that carries its text twice, as its description and under
 * NSLocalizedDescriptionKey in the user information, so that both ways of reading it agree.
 */
#include "Orvix/Validation/DescribedErrors.h"

namespace orvix {

base::Error tovErrorWithDomain(const std::string& domain, long long code, const std::string& localizedDescription) {
    return base::Error{domain, code, localizedDescription,
                       base::Dictionary{{base::NSLocalizedDescriptionKey, localizedDescription}}};
}

}  // namespace orvix
