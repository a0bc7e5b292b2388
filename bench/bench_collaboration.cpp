// The collaboration layer drawing a 512 x 512 view with 4 participants' strokes of 2 000 points each (in
// instances of at most 256 points, as the polyline tool writes them), beside a raw Cairo stroke of the same points;
// and the cost of one pointer move for the cursor tool with the pending-markup throttle, beside writing every move
// into the state at once (what the throttle saves on each move it absorbs).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Zentile/Markup/ZTPolylineTool.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Data.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/BitmapContext.h"

using namespace zentile;

namespace {

constexpr double kSide = 512;
constexpr int kParticipants = 4;
constexpr int kPointsEach = 2000;
constexpr int kChunk = 256;

// A wandering stroke over the picture, normalised, one per participant.
std::vector<std::pair<double, double>> stroke(int participant) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < kPointsEach; ++i) {
        const double t = i / static_cast<double>(kPointsEach);
        points.emplace_back(0.5 + 0.4 * std::cos(6.28318 * t * (participant + 1)) * std::sin(3.1 * t + participant),
                            0.5 + 0.4 * std::sin(6.28318 * t * 2) * std::cos(1.7 * t + participant));
    }
    return points;
}

std::string pointText(const std::vector<std::pair<double, double>>& points, std::size_t from, std::size_t to) {
    std::string text;
    char pair[64];
    for (std::size_t i = from; i < to; ++i) {
        std::snprintf(pair, sizeof pair, "%s%.4f,%.4f", i == from ? "" : ";", points[i].first, points[i].second);
        text += pair;
    }
    return text;
}

// A framework whose state holds the participants and their strokes, a connected view showing a picture, and its
// toolset.
struct Scene {
    std::shared_ptr<ZTFramework> framework = ZTFramework::create();
    std::shared_ptr<ZTView> view;
    std::shared_ptr<ZTViewRenderer> renderer;
    std::shared_ptr<ZTAcetateToolset> toolset = ZTAcetateToolset::create();
    std::shared_ptr<ZTCursorPositionTool> cursor = ZTCursorPositionTool::create();
    ZTGuid::Ref local = ZTWebClient::makeSessionId(1);

    explicit Scene(bool withStrokes) {
        std::string sessions;
        std::string markup;
        const char* colours[] = {"#00A000", "#C00000", "#0000C0", "#C0A000"};
        for (int p = 0; p < kParticipants; ++p) {
            const std::string name = "SessionId-" + ZTWebClient::makeSessionId(p + 1)->stringValue();
            sessions += "<" + name + "><MarkupVisible>True</MarkupVisible><DefaultColor>" + colours[p] +
                        "</DefaultColor></" + name + ">";
            if (!withStrokes) continue;
            const auto points = stroke(p);
            markup += "<" + name + "><Polyline>";
            for (std::size_t from = 0; from + 1 < points.size(); from += kChunk - 1) {
                const std::size_t to = std::min(points.size(), from + kChunk);
                const std::string id = "_" + ZTGuid::createGuid()->stringValue();
                markup += "<" + id + "><Markup>" + pointText(points, from, to) + "</Markup></" + id + ">";
            }
            markup += "</Polyline></" + name + ">";
        }
        framework->client()->setSessionId(local);
        framework->collaborationManager()->clientConnectedChanged();
        framework->clientStateManager()->_parseApplicationStateData(base::Data(
            "<Session><SessionID>" + local->stringValue() + "</SessionID><ApplicationState><Zentile><Collaboration>"
            "<Sessions>" + sessions + "</Sessions><Views><Main><Sessions>" + markup +
            "</Sessions></Main></Views></Collaboration></Zentile></ApplicationState></Session>"));
        view = ZTView::create(framework, {0, 0, kSide, kSide});
        view->setViewName("Main");
        renderer = ZTImageRenderer::rendererWithView(view->contentLayer());
        renderer->setSourceSize(ZTRectangle(0, 0, kSide, kSide));
        view->setActiveRenderer(std::string("image/jpeg"), renderer);
        view->setIsViewConnected(true);
        view->setInputTransmissionEnabled(false);  // no client: its commands would only pile up
        toolset->registerTool(cursor);
        toolset->registerTool(ZTPolylineTool::create());
        toolset->setDefaultTool(cursor);
        view->setAcetateToolset(toolset);
        drain();
    }
    ~Scene() {
        view->setAcetateToolset(nullptr);
        toolset->setActiveView(nullptr);
        drain();
    }
    static void drain() {
        for (int i = 0; i < 4; ++i) base::RunLoop::main().runOnce();
    }
};

void BM_CollaborationLayerDraw(benchmark::State& state) {
    Scene scene(true);
    auto bitmap = ui::BitmapContext::create({kSide, kSide});
    auto layer = scene.view->collaborationLayer();
    for (auto _ : state) {
        layer->drawMarkupInContext(*bitmap);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticipants * kPointsEach);
}
BENCHMARK(BM_CollaborationLayerDraw)->Unit(benchmark::kMillisecond);

// The same points as Cairo paths in view points, one stroke per instance, straight onto a surface.
void BM_RawCairoStroke(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kSide),
                                                          static_cast<int>(kSide));
    cairo_t* cairo = cairo_create(surface);
    std::vector<std::vector<std::pair<double, double>>> strokes;
    for (int p = 0; p < kParticipants; ++p) strokes.push_back(stroke(p));
    for (auto _ : state) {
        for (int p = 0; p < kParticipants; ++p) {
            const auto& points = strokes[static_cast<std::size_t>(p)];
            cairo_set_source_rgba(cairo, p * 0.2, 0.6, 0.1, 1);
            cairo_set_line_width(cairo, 3);
            cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
            for (std::size_t from = 0; from + 1 < points.size(); from += kChunk - 1) {
                const std::size_t to = std::min(points.size(), from + kChunk);
                cairo_move_to(cairo, points[from].first * kSide, points[from].second * kSide);
                for (std::size_t i = from + 1; i < to; ++i)
                    cairo_line_to(cairo, points[i].first * kSide, points[i].second * kSide);
                cairo_stroke(cairo);
            }
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticipants * kPointsEach);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairoStroke)->Unit(benchmark::kMillisecond);

std::shared_ptr<ZTMouseEventArgs> move(int i) {
    auto event = ZTMouseEventArgs::createWithViewName(std::string("Main"));
    event->setEventType(ZTMouseEventTypeMove);
    event->setX(100 + (i % 200));
    event->setY(100 + (i % 150));
    return event;
}

// One pointer move with the throttle: the cursor's element is rewritten and becomes the pending markup.
void BM_CursorMoveThrottled(benchmark::State& state) {
    Scene scene(false);
    scene.cursor->onViewMouseEvent(move(0));  // the instance is started
    int i = 0;
    for (auto _ : state) {
        scene.view->queueMouseEvent(move(++i));
        base::RunLoop::main().runOnce();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorMoveThrottled)->Unit(benchmark::kMicrosecond);

// One pointer move without it: the same element written into the state (the view's flag with it), and the
// handler calls that follows from it.
void BM_CursorMoveWrittenAtOnce(benchmark::State& state) {
    Scene scene(false);
    scene.cursor->onViewMouseEvent(move(0));
    auto manager = scene.framework->collaborationManager();
    auto id = scene.cursor->markupInstanceId();
    int i = 0;
    for (auto _ : state) {
        scene.cursor->generateMarkup(move(++i));
        manager->updateAcetateMarkup("Main", "CursorPosition", id, scene.cursor->markup());
        base::RunLoop::main().runOnce();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorMoveWrittenAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
