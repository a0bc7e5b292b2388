#pragma once
// The imaging viewer's metadata overlay: the server draws the items that "/Metadata" places (each "Metadatum" a
// "Key" and a "Location": 0 not drawn, 1 top left, 2 top right, 3 bottom left) from the data of the study that a
// view shows, while "/MetadataDisplay" is not "0". "SetMetadataLevel" sets the places of a level instead; the patient's
// and the study's items ("confidential") are drawn only while "SetConfidentialMetadataVisibility" allows them.
#include "Rendering.h"
#include "Viewer.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace refserver {

struct OverlayText {
    int place = 0; // 1 top left, 2 top right, 3 bottom left
    std::string text;
};

// The overlay's keys, in the order of "/Metadata".
const std::vector<std::string>& metadataKeys();

// The "Location" of a key at a level ("Off", "Limited" or "Full"; another level: nothing).
std::optional<std::string> metadataLocation(const std::string& key, const std::string& level);

// The texts over a picture of the stack as the state shows it, at the places of the level when one was set, else at
// those of "/Metadata"; `slice` false for a projection that has no single slice (its slice number is not drawn).
// Nothing without a stack.
std::vector<OverlayText> overlayTexts(const xmlNode* stateRoot, const std::optional<std::string>& level,
                                      const ImageStack* stack, const ViewState& state, bool slice,
                                      bool confidentialVisible);

// The size of the texts in a picture: font pixels per picture pixel.
int textScale(int width, int height);

void drawOverlay(std::vector<uint8_t>& pixels, int width, int height, const std::vector<OverlayText>& texts);

} // namespace refserver
