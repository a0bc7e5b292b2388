#pragma once
// A spinner: twelve spokes in its colour (white for the white styles, grey for the grey one, unless given),
// 37 points across in the large style and 20 otherwise. Hidden while stopped when hidesWhenStopped (the
// default). While animating, the brightest spoke goes round once a second by the installed clock (phaseAt): the
// display backend draws it again at every tick while it is shown (spinsOnScreen), so a wait visibly goes on; a
// stopped or hidden spinner costs no frames.
//
// Appearance attributes: "color", besides View's. Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace ui {
class Layer;
}

namespace ui {

enum class ActivityIndicatorViewStyle : long { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    static std::shared_ptr<ActivityIndicatorView> create(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return _style; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    Color color() const;
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return _hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    bool isAnimating() const { return _animating; }
    void startAnimating();
    void stopAnimating();

    // The spoke drawn brightest at that clock time (0 to 11), turning clockwise; 0 while stopped. drawnPhase is
    // the one of the last drawing.
    int phaseAt(double monotonicSeconds) const;
    int drawnPhase() const { return _drawnPhase; }
    // Animating, and neither it nor a view above it hidden or transparent.
    static bool spinsOnScreen(const Layer& layer);

    Size sizeThatFits(Size size) const override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ActivityIndicatorView() = default;

    ActivityIndicatorViewStyle _style = ActivityIndicatorViewStyle::White;
    std::optional<Color> _color;
    bool _hidesWhenStopped = true;
    bool _animating = false;
    int _drawnPhase = 0;
};

}  // namespace ui
