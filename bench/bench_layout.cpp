// A rebuild of the layout's cells for four views that stay on screen ("2x2" again), beside the bare work of moving
// four views out of four plain containers and into four new ones in one window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

// The buffer holds 8 + 16 + 12 = 36 characters and the terminating NUL; n = 1 gives
// 00000001-0000-4000-8000-000000000001.
std::string guid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
    return text;
}

std::string quadState() {
    std::string views, cells;
    // Lower corners as fractions of the layout, paired by index; each cell adds 0.5 for its upper
    // corner, so i = 1 spans x 0.5 to 1 and y 0.5 to 1.
    const double x[] = {0, 0.5, 0, 0.5}, y[] = {0.5, 0.5, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const auto g = guid(i + 1);
        views += "<GUID-" + g + "><Type>2d</Type><ViewName>/v" + std::to_string(i) + "</ViewName></GUID-" + g + ">";
        // The cell finds its view by this guid, so it has to match the GUID- tag written for the
        // same i above.
        cells += "<ImageCell><ViewGuid>" + g + "</ViewGuid><x0>" + std::to_string(x[i]) + "</x0><x1>" +
                 std::to_string(x[i] + 0.5) + "</x1><y0>" + std::to_string(y[i]) + "</y0><y1>" +
                 std::to_string(y[i] + 0.5) + "</y1></ImageCell>";
    }
    return "<ApplicationState><AppStatus>Ready</AppStatus><ViewList>" + views +
           "</ViewList><Layout><CurrentLayoutName>2x2</CurrentLayoutName><ImageCellList>" + cells +
           "</ImageCellList></Layout></ApplicationState>";
}

void BM_UpdateLayoutFourKeptViews(benchmark::State& state) {
    // The application's resources (the progress display's style) are built beside the program.
    base::Bundle::setMainBundlePath(ORVIX_RESOURCE_DIR);
    auto framework = ZTFramework::create();
    framework->state()->initialize(ZTXmlElement::elementWithXMLString(quadState()));
    auto controller = TovLayoutViewController::create(framework, nullptr, nullptr);
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    controller->view()->setFrame({0, 0, 1000, 800});
    window->addSubview(controller->view());
    controller->viewLayoutController()->updateLayoutModel();
    // One untimed pass first, so the loop measures rebuilds over views that already exist. The
    // state stays the same from here on, which keeps all four views.
    controller->updateLayout();
    for (auto _ : state) controller->updateLayout();
    controller->view()->removeFromSuperview();
}
BENCHMARK(BM_UpdateLayoutFourKeptViews);

void BM_MoveFourViewsBetweenPlainContainers(benchmark::State& state) {
    auto window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
    auto root = ui::View::create({0, 0, 1000, 800});
    window->addSubview(root);
    std::vector<std::shared_ptr<ui::View>> views, containers;
    for (int i = 0; i < 4; ++i) {
        views.push_back(ui::View::create({0, 0, 500, 400}));
        // i % 2 picks the column and i / 2 the row: i = 3 lands at 500, 400.
        containers.push_back(ui::View::create({500.0 * (i % 2), 400.0 * (i / 2), 500, 400}));
        root->addSubview(containers.back());
        containers.back()->addSubview(views.back());
    }
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            views[i]->setHidden(true);
            // The view goes to the root before its old container is removed, so it does not leave
            // the window along with that container. It is hidden meanwhile, as it has no cell to
            // sit in.
            root->addSubview(views[i]);
            containers[i]->removeFromSuperview();
            containers[i] = ui::View::create({500.0 * (i % 2), 400.0 * (i / 2), 500, 400});
            root->addSubview(containers[i]);
        }
        // Runs once all four containers are new, and leaves each view visible in the container of
        // its own index, the arrangement the next iteration starts from.
        for (int i = 0; i < 4; ++i) {
            containers[i]->addSubview(views[i]);
            views[i]->setHidden(false);
        }
    }
}
BENCHMARK(BM_MoveFourViewsBetweenPlainContainers);

}  // namespace
