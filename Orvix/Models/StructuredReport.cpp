/*
 * Adds the report's text, address and type to the fields that can be set by key on a Series. Its
 * table links to the Series table, so one assignment call reaches report, series, study and
 * patient keys alike.
 */
#include "Orvix/Models/StructuredReport.h"

#include "Orvix/Models/KeyValueTable.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<StructuredReport> StructuredReport::create() {
    return std::shared_ptr<StructuredReport>(new StructuredReport());
}

const KeyValueTable& StructuredReport::keyValueTable() {
    static const KeyValueTable table(&Series::keyValueTable(), {
        {"reportText", &setTextField<StructuredReport, &StructuredReport::setReportText>},
        {"reportURL", keyValueSetter<StructuredReport>([](StructuredReport& o, const Text& v) {
             // A missing value clears the address and counts as accepted.
             if (!v) {
                 o.setReportURL(std::nullopt);
                 return true;
             }
             auto url = net::URL::parse(*v);
             // Returning false reports the value as refused and leaves any earlier address in
             // place.
             if (!url || !url->isHTTP()) return false;
             o.setReportURL(std::move(url));
             return true;
         })},
        {"reportType", keyValueSetter<StructuredReport>([](StructuredReport& o, const Text& v) { o.setReportType(v == "RIS" ? 1 : 0); return true; })},
    });
    return table;
}

ModelObject::KeyValueResult StructuredReport::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
