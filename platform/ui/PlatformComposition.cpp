/*
 * Gives the HTTP client the UI side's image decoder for its answers.
 */
#include "platform/ui/PlatformComposition.h"

#include "platform/net/HTTPResponseHandling.h"
#include "platform/graphics/ImageResponseDecoding.h"

namespace ui {

void composePlatform() { net::setHTTPImageDecoder(decodeResponseImage); }

}  // namespace ui
