#pragma once
// The gestures page's picture: the bundle's six pictograms ("GestureInfo", two columns of three framed pictures),
// each with the words of what it does and how a mouse and keyboard do the same, and a last line for the keys
// that no pictogram shows. The words are drawn at show time, localised, so the picture and the program's bindings
// are read in one place. Main thread only (text layout).
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace orvix {

struct GestureInfoCaption {
    std::string touch;  // the pictogram's gesture
    std::string mouse;  // the same with a mouse or keys
};

class GestureInfoPicture {
public:
    // In the pictograms' order: left to right, top to bottom.
    static std::vector<GestureInfoCaption> captions();
    static std::string keysLine();
    // nullptr when the pictograms are missing; a picture of another size is shown as it is, without words.
    static std::shared_ptr<ui::Image> pictureWithCaptions(const std::shared_ptr<ui::Image>& pictograms);
};

}  // namespace orvix
