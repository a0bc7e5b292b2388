/*
 * Creates structured reports and stores their text, address and type from server values, passing
 * other keys to Series.
 */
#include "Models/StructuredReport.h"

#include "Models/KeyValueTable.h"

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<StructuredReport> StructuredReport::create() {
    return std::shared_ptr<StructuredReport>(new StructuredReport());
}

ModelObject::KeyValueResult StructuredReport::assignValue(std::string_view key, const std::optional<std::string>& value) {
    // The type becomes a number: exactly "RIS" gives 1, and other text or an absent value gives 0,
    // so this key never fails.
    static const KeyValueTable<StructuredReport> table{
        {"reportText", [](StructuredReport& o, const Text& v) { o.setReportText(v); return true; }},
        {"reportURL",
         [](StructuredReport& o, const Text& v) {
             // An absent value clears the address and counts as stored.
             if (!v) {
                 o.setReportURL(std::nullopt);
                 return true;
             }
             auto url = net::URL::parse(*v);
             // Rejected text leaves the earlier address in place and is reported as Unconvertible.
             if (!url || !url->isHTTP()) return false;
             o.setReportURL(std::move(url));
             return true;
         }},
        {"reportType", [](StructuredReport& o, const Text& v) { o.setReportType(v == "RIS" ? 1 : 0); return true; }},
    };
    const auto result = table.assign(*this, key, value);
    return result == KeyValueResult::UnknownKey ? Series::assignValue(key, value) : result;
}
