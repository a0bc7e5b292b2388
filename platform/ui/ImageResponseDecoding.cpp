// The HTTP client's image handling decodes answers into this layer's pictures. The decoder is installed while the
// platform library loads, so it is in place before any request can run.
#include "net/HTTPResponseHandling.h"
#include "ui/Image.h"

namespace ui {

namespace {

std::shared_ptr<base::Object> decodeResponseImage(const base::Data& body) {
    return Image::imageWithData(body);
}

[[maybe_unused]] const bool responseImageDecoderInstalled = (net::setHTTPImageDecoder(decodeResponseImage), true);

}  // namespace

}  // namespace ui
