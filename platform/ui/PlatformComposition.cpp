#include "ui/PlatformComposition.h"

#include "net/HTTPResponseHandling.h"
#include "graphics/ImageResponseDecoding.h"

namespace ui {

void composePlatform() { net::setHTTPImageDecoder(decodeResponseImage); }

}  // namespace ui
