/*
 * Pairs a block of bytes with an optional MIME type in a shared object that offers no setters, so
 * holders see what create stored.
 */
#pragma once
// A fetched resource: its bytes and the MIME type the server gave them.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTBinaryObject : public base::Object {
public:
    static std::shared_ptr<ZTBinaryObject> create(base::Data data, std::optional<std::string> mimeType) {
        auto object = std::shared_ptr<ZTBinaryObject>(new ZTBinaryObject());
        object->_object = std::move(data);
        object->_mimeType = std::move(mimeType);
        return object;
    }
    static std::shared_ptr<ZTBinaryObject> binaryObjectWithData(base::Data data, std::optional<std::string> mimeType) {
        return create(std::move(data), std::move(mimeType));
    }

    // Holds no value when the creator passed none, so check it before dereferencing.
    const std::optional<std::string>& mimeType() const { return _mimeType; }
    // The reference points into this object; keep the object alive while using it, or copy the
    // data.
    const base::Data& object() const { return _object; }

private:
    ZTBinaryObject() = default;

    std::optional<std::string> _mimeType;
    base::Data _object;
};

}  // namespace zentile
