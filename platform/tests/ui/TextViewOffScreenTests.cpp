// Text given to a text view while it is off screen (not in a window, not yet sized, inside a form that is laid out
// later, hidden) is drawn once the view comes on screen, also when the appearance of labels gives its column
// another font as it arrives there, without anything else touching the view.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/TextColumnView.h"
#include "platform/ui/TextView.h"

namespace {

using namespace uitest;

bool isDark(ARGB p) { return p.a > 128 && p.r < 100 && p.g < 100 && p.b < 100; }

// Lets the posted layout and display passes run, as the program's run loop does between events.
void settle() {
    bool done = false;
    base::RunLoop::main().post([&] { base::RunLoop::main().post([&] { done = true; }); });
    base::RunLoop::main().runUntil([&] { return done; }, 20.0);
}

class TextViewOffScreenTest : public ToolkitTest {};

TEST_F(TextViewOffScreenTest, TextSetOffScreenIsDrawnWhenTheViewComesOnScreen) {
    struct Case {
        const char* name;
        // Builds the form with its text view off screen and sets the text; answers the view that goes on screen.
        std::function<std::shared_ptr<ui::View>(const std::shared_ptr<ui::TextView>&)> build;
        bool settleOffScreen;  // whether the run loop passes before the form comes on screen
    };
    const std::string text = "Lungs are clear\nNo effusion";
    const Case cases[] = {
        {"sized, then given its text",
         [&](const auto& view) {
             view->setFrame({20, 40, 300, 120});
             view->setText(text);
             return view;
         },
         true},
        {"given its text before it has a size",
         [&](const auto& view) {
             view->setText(text);
             settle();
             view->setFrame({20, 40, 300, 120});
             return view;
         },
         true},
        {"in a form laid out after the text came",
         [&](const auto& view) {
             auto form = ui::View::create();
             form->addSubview(view);
             view->setText(text);
             settle();
             form->setFrame({0, 0, 375, 400});
             view->setFrame({20, 40, 300, 120});
             return form;
         },
         true},
        {"in a form whose text comes in the same pass as it goes on screen",
         [&](const auto& view) {
             auto form = ui::View::create({0, 0, 375, 400});
             form->addSubview(view);
             view->setFrame({20, 40, 300, 120});
             view->setText(text);
             return form;
         },
         false},
        {"sized, given its text, then hidden and shown",
         [&](const auto& view) {
             view->setFrame({20, 40, 300, 120});
             view->setHidden(true);
             view->setText(text);
             settle();
             view->setHidden(false);
             return view;
         },
         true},
    };
    for (const bool styled : {false, true}) {
        // The brand's label font, taken up by the column when it comes into a window.
        ui::AppearanceProxy labels("Label");
        if (styled) labels.set("font", ui::Font::systemFont(22));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (styled ? ", in the labels' font" : ""));
            auto window = keyWindow();
            auto view = ui::TextView::create();
            view->setEditable(false);
            auto top = c.build(view);
            if (c.settleOffScreen) settle();
            window->addSubview(top);
            settle();
            auto drawn = window->snapshotImage(1);
            ASSERT_TRUE(drawn);
            const ui::Rect box = view->convertRectToView(view->bounds(), window.get());
            EXPECT_GT(countPixels(*drawn, box, isDark), 100) << "the text's ink in " << ui::toString(box);
            EXPECT_EQ(view->text(), text);
            if (styled) {
                EXPECT_EQ(view->font(), ui::Font::systemFont(22));
            }
            top->removeFromSuperview();
        }
    }
}

}  // namespace
