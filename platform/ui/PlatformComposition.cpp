#include "ui/PlatformComposition.h"

#include "net/HTTPResponseHandling.h"
#include "ui/ImageResponseDecoding.h"

namespace ui {

void composePlatform() { net::setHTTPImageDecoder(decodeResponseImage); }

}  // namespace ui
