#pragma once
// A progress bar: a track with the part up to the progress (0 to 1, clamped) filled with the progress tint (the
// tint colour when none is given). 2 points high for the default style, 3 for the bar style.
//
// Appearance attributes: "progressTintColor", "trackTintColor", besides View's. Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace ui {

enum class ProgressViewStyle : long { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    static std::shared_ptr<ProgressView> create(ProgressViewStyle style = ProgressViewStyle::Default,
                                                const Rect& frame = {});

    ProgressViewStyle progressViewStyle() const { return _style; }
    double progress() const { return _progress; }
    void setProgress(double progress, bool animated = false);
    Color progressTintColor() const { return _progressTintColor.value_or(tintColor()); }
    void setProgressTintColor(std::optional<Color> color);
    Color trackTintColor() const { return _trackTintColor.value_or(Color::white(0.72)); }
    void setTrackTintColor(std::optional<Color> color);

    Size sizeThatFits(Size size) const override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ProgressView() = default;

    ProgressViewStyle _style = ProgressViewStyle::Default;
    double _progress = 0;
    std::optional<Color> _progressTintColor;
    std::optional<Color> _trackTintColor;
};

}  // namespace ui
