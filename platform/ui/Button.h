#pragma once
// A button: a title and an image per control state, with a title colour per state, over an optional background
// colour. A state without its own title, colour or image shows the normal state's. A system button's title
// colours default to its tint (normal), the tint at 20 % (highlighted) and grey (disabled); a custom button's to
// white. The title is shown by titleLabel (its font is the button's title font).
//
// Appearance attributes: "titleColor[normal]", "titleColor[highlighted]", "titleColor[disabled]",
// "titleColor[selected]", besides View's.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace ui {

class Image;
class ImageView;
class Label;

enum class ButtonType : long { Custom = 0, System = 1 };

class Button : public Control {
public:
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::System, const Rect& frame = {});

    ButtonType buttonType() const { return _type; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    // What the button shows now.
    std::string currentTitle() const;
    Color currentTitleColor() const { return titleColorForState(state()); }

    const std::shared_ptr<Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return _imageView; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    Button() = default;
    // The init step of every button; subclasses call it first from their own create.
    void initButton(ButtonType type, const Rect& frame);
    void stateDidChange() override;

private:
    void update();
    // The entry for the state, falling back to the normal state's.
    template <class Map>
    static const typename Map::mapped_type* lookup(const Map& map, unsigned state);

    ButtonType _type = ButtonType::System;
    std::map<unsigned, std::string> _titles;
    std::map<unsigned, Color> _titleColors;
    std::map<unsigned, std::shared_ptr<Image>> _images;
    std::shared_ptr<Label> _titleLabel;
    std::shared_ptr<ImageView> _imageView;
};

}  // namespace ui
