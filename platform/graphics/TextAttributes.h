#pragma once
// The attributes of a run of text that bars and segmented controls take for their titles: a font and a
// foreground colour, each optional (absent: the control's own default).
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace ui {

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;

    bool operator==(const TextAttributes&) const = default;
};

}  // namespace ui
