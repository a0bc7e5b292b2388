#pragma once
// A Series with one DICOM instance's fields. The series data source keeps encapsulated-PDF instances as report
// items: such an instance is its own PDFInstance.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Series.h"

namespace orvix {

class Instance : public Series {
public:
    static std::shared_ptr<Instance> create();

    const std::optional<std::string>& sopClassUID() const { return _sopClassUID; }
    void setSopClassUID(std::optional<std::string> value) { _sopClassUID = std::move(value); }
    const std::optional<std::string>& sopInstanceUID() const { return _sopInstanceUID; }
    void setSopInstanceUID(std::optional<std::string> value) { _sopInstanceUID = std::move(value); }
    // From text: the leading decimal integer, 0 when there is none or no text.
    std::int64_t instanceNumber() const { return _instanceNumber; }
    void setInstanceNumber(std::int64_t number) { _instanceNumber = number; }

protected:
    Instance() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "Instance"; }

private:
    std::optional<std::string> _sopClassUID;
    std::optional<std::string> _sopInstanceUID;
    std::int64_t _instanceNumber = 0;
};

}  // namespace orvix
