#pragma once
// One image format a view asks the server for: a MIME type ("image/jpeg", "image/png", "image/x-tile"), a quality
// that may be set or not, and named parameters. Read-only from outside; ZTMutableEncoderFormat can change.
//
// XML: an element of the root name given holding "MimeType" (no text without a type), "QualityIsSet" ("true" or
// "false"), "Quality" (always written, also when not set) and "Parameters" (one child per parameter, in name
// order). Reading keeps the quality only when "QualityIsSet" is true; a "QualityIsSet" or "Quality" child without
// convertible text raises "InvalidCastException".
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Views/ZTEncoderParameter.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"

namespace zentile {

using ZTEncoderParameters = std::map<std::string, std::string>;

class ZTEncoderFormat : public base::Object {
public:
    static std::shared_ptr<ZTEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType);
    static std::shared_ptr<ZTEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType, std::int64_t quality);
    static std::shared_ptr<ZTEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType, std::int64_t quality,
                                                               const std::optional<ZTEncoderParameters>& parameters);
    static std::shared_ptr<ZTEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType,
                                                               const std::optional<ZTEncoderParameters>& parameters);
    // The designated creation.
    static std::shared_ptr<ZTEncoderFormat> create(std::optional<std::string> mimeType, bool isQualitySet,
                                                   std::int64_t quality,
                                                   const std::optional<ZTEncoderParameters>& parameters);
    // nullptr for a missing element.
    static std::shared_ptr<ZTEncoderFormat> fromXML(const ZTXmlElement::Ref& element);

    std::vector<std::shared_ptr<ZTEncoderParameter>> getParameters() const;
    std::optional<std::string> getParameterWithName(const std::string& name) const;
    ZTXmlElement::Ref toXMLWithRootName(const std::string& rootName) const;

    std::int64_t quality() const { return _quality; }
    bool isQualitySet() const { return _isQualitySet; }
    std::optional<std::string> mimeType() const;
    const ZTEncoderParameters& parameters() const { return _parameters; }

    // Same MIME type (a format without one equals nothing), flag, quality (also when not set) and parameters.
    bool isEqual(const base::Object* other) const override;
    std::string description() const override;

protected:
    ZTEncoderFormat() = default;
    virtual void initWithMimeType(std::optional<std::string> mimeType, bool isQualitySet, std::int64_t quality,
                                  const std::optional<ZTEncoderParameters>& parameters);

    mutable std::mutex _mimeTypeLock;  // the type is read atomically
    std::optional<std::string> _mimeType;
    bool _isQualitySet = false;
    std::int64_t _quality = 0;
    ZTEncoderParameters _parameters;
};

}  // namespace zentile
