#pragma once
// A Series that stands for one report of a study, structured (SR) or RIS: its readable text, where the report
// document is fetched from, and its type.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Series.h"
#include "platform/net/URL.h"

namespace orvix {

class StructuredReport : public Series {
public:
    static std::shared_ptr<StructuredReport> create();

    const std::optional<std::string>& reportText() const { return _reportText; }
    void setReportText(std::optional<std::string> value) { _reportText = std::move(value); }
    // From server text only an absolute http or https URL is taken; anything else is logged and skipped.
    const std::optional<net::URL>& reportURL() const { return _reportURL; }
    void setReportURL(std::optional<net::URL> url) { _reportURL = std::move(url); }
    // 1 for a RIS report (the text "RIS", exactly), 0 for any other.
    std::uint64_t reportType() const { return _reportType; }
    void setReportType(std::uint64_t type) { _reportType = type; }

protected:
    StructuredReport() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "StructuredReport"; }

private:
    std::optional<std::string> _reportText;
    std::optional<net::URL> _reportURL;
    std::uint64_t _reportType = 0;
};

}  // namespace orvix
