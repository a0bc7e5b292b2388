/*
 * Keeps nothing between calls: the formatter is built from the pattern requested at that moment.
 */
#include "Orvix/Conversions/ShortDateFormat.h"

namespace orvix {

std::string tov_localizedShortDateFormat() { return base::DateFormatter::dateFormatFromTemplate("yyyyMMdd", 0); }

std::shared_ptr<base::DateFormatter> tov_localizedShortDateFormatter() {
    return base::DateFormatter::create(tov_localizedShortDateFormat());
}

}  // namespace orvix
