#pragma once
// A plain record of an HTTP answer's head. Nothing in the framework fills it; it is kept for callers.
#include <cstdint>
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTHTTPResponse : public base::Object {
public:
    static std::shared_ptr<ZTHTTPResponse> response() { return std::shared_ptr<ZTHTTPResponse>(new ZTHTTPResponse()); }

    std::int64_t statusCode() const { return _statusCode; }
    void setStatusCode(std::int64_t code) { _statusCode = code; }
    base::Dictionary& allHeadersFields() { return _allHeadersFields; }
    const base::Dictionary& allHeadersFields() const { return _allHeadersFields; }
    std::uint64_t contentLength() const { return _contentLength; }
    void setContentLength(std::uint64_t length) { _contentLength = length; }
    bool chunckedEncoding() const { return _chunckedEncoding; }
    void setChunckedEncoding(bool chunked) { _chunckedEncoding = chunked; }
    bool multipart() const { return _multipart; }
    void setMultipart(bool multipart) { _multipart = multipart; }
    std::uint64_t headerLength() const { return _headerLength; }
    void setHeaderLength(std::uint64_t length) { _headerLength = length; }

private:
    ZTHTTPResponse() = default;

    [[maybe_unused]] std::int64_t _responseCode = 0;  // a field of the record that nothing reads
    base::Dictionary _allHeadersFields;
    std::uint64_t _contentLength = 0;
    bool _chunckedEncoding = false;
    bool _multipart = false;
    std::uint64_t _headerLength = 0;
    std::int64_t _statusCode = 0;
};

}  // namespace zentile
