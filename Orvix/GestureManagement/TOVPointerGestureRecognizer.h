#pragma once
// One finger followed as a mouse pointer: it begins when a single touch is down in all, changes as that touch
// moves, and ends when it lifts or when a second finger lands. location is the followed touch's position in the
// recogniser's view, (-1, -1) while it follows none.
//
// Main thread only.
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace orvix {

class TOVPointerGestureRecognizer : public ui::GestureRecognizer {
public:
    static std::shared_ptr<TOVPointerGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                               base::Selector action = {});

    const std::shared_ptr<ui::Touch>& touch() const { return _touch; }
    ui::Point location() const;

protected:
    TOVPointerGestureRecognizer() = default;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    void reset() override;

private:
    std::shared_ptr<ui::Touch> _touch;
};

}  // namespace orvix
