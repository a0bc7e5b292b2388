#include "Walk.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/ImagingSession/TOVTaskProgressDisplay.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/TovUIElements/ProgressBar.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// The layout after sign-in, then 1x2 and 2x2 as the reference server sets them.
int Walk::layouts(const std::optional<net::URL>& server) {
    const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
    // The first series is shown once a stack of it is selected into the single cell.
    if (!server || !imaging ||
        !base::RunLoop::main().runUntil([&] { return !selectedStack().empty(); }, kBound) ||
        !cellsShowPictures(1, imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName").value_or("")) ||
        !picture("orvix-layout-1x1"))
        return 1;
    // The full metadata overlay the server draws from the study's data (orvix-viewer-overlay.png), then the
    // limited one again.
    const auto state = imaging->framework()->state();
    if (!base::RunLoop::main().runUntil(
            [&] { return state->getValueWithAppStatePath("/MetadataDisplay").value_or("0") != "0"; }, kBound)) {
        std::fputs("orvix-demo: the viewer did not show the metadata\n", stderr);
        return 1;
    }
    imaging->setCurrentMetadataDisplay(2);
    // The second new picture is drawn after the level's command was handled.
    if (!cellsShowPictures(1, "1x1") || !cellsShowPictures(1, "1x1") || !picture("orvix-viewer-overlay")) return 1;
    imaging->setCurrentMetadataDisplay(1);
    // 3D and MIP/MPR show the stack of the 2D view (orvix-layout-3d.png, orvix-layout-mipmpr.png); 2x2 again
    // for what follows.
    for (const auto& [name, cells, file] :
         {std::tuple<std::string, std::size_t, std::string>{"1x2", 2, "1x2"}, {"2x2", 4, "2x2"},
          {"3d 1x1", 1, "3d"}, {"MipMpr", 4, "mipmpr"}, {"2x2", 4, ""}}) {
        std::string query = name;
        for (auto at = query.find(' '); at != std::string::npos; at = query.find(' ', at)) query.replace(at, 1, "%20");
        if (!post(*server, "/_control/layout?session=&name=" + query)) return 1;
        if (!cellsShowPictures(cells, name, name == "MipMpr")) return 1;
        // Every cell's bounds show, a cell without a series as well.
        const auto& layout = _delegate->orvixAppController()->imagingViewController()->layoutViewController();
        if (cells > 1 && (!layout || layout->cellFrames().size() != cells)) {
            std::fprintf(stderr, "orvix-demo: the %s layout does not mark its cells' bounds\n", name.c_str());
            return 1;
        }
        if (!file.empty() && !picture("orvix-layout-" + file)) return 1;
    }
    return slowLoad(*server);
}

// The series loaded again into the first cell while the server takes its time: the cell's bar, a quarter of
// the way.
int Walk::slowLoad(const net::URL& server) {
    const auto& app = _delegate->orvixAppController();
    const auto& imaging = app->imagingServiceController();
    auto layout = layoutView();
    if (!imaging || !layout || !imaging->studyManager() || imaging->studyManager()->volumesForSeries().empty()) {
        std::fputs("orvix-demo: no loaded series to load again\n", stderr);
        return 1;
    }
    const auto seriesUID = imaging->studyManager()->volumesForSeries().begin()->first;
    if (!post(server, "/_control/viewer?session=&stepMs=1500&progress=25&progressEnd=100")) return 1;
    auto series = Series::create();
    series->setSeriesInstanceUID(seriesUID);
    imaging->cmdLoadData(series, std::nullopt, layout->orderedCellViewControllers()->front()->cellGuid());
    auto finite = [&] {
        auto tasks = imaging->taskManager();
        if (!tasks) return false;
        for (const auto& [guid, bar] : tasks->progressManager()->GUIDtoProgressBarDictionary())
            if (bar->barType() == PROGRESS_BAR_TYPE_DETERMINATE) return true;
        return false;
    };
    if (!base::RunLoop::main().runUntil(finite, kBound)) {
        std::fputs("orvix-demo: the slow load showed no progress bar\n", stderr);
        return 1;
    }
    if (!picture("orvix-layout-progress")) return 1;
    // The load runs to its end before anything else is asked of the layout.
    if (!base::RunLoop::main().runUntil(
            [&] { return imaging->taskManager()->progressManager()->GUIDtoProgressBarDictionary().empty(); }, kBound)) {
        std::fputs("orvix-demo: the slow load did not finish\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace demo
