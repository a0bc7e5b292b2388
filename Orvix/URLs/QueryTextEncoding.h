#pragma once
// The NSString (TOVEncoding) category: encoding of one query key or value. Stateless; safe on any thread.
#include <string>
#include <string_view>

namespace orvix {

// Every character outside the URL query-allowed set percent-encoded, and "&", "=" and "+" as well, so that an
// encoded key or value can never add, split or alter query parameters.
std::string stringByApplyingQueryURLEncoding(std::string_view text);

}  // namespace orvix
