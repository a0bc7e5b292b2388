// zentile-demo: starts the reference server, connects a framework to it, shows one server-rendered view of
// 512 x 512 points in a headless window, scrolls and drags in it, and writes what the window shows to a PNG; then
// has the server make a cine of the view's slices, fetches it, plays it on the display link and reports the
// frames shown per second.
//
//   zentile-demo [--out FILE.png]        (default: out/demo.png under the current directory)
//
// The user comes from the setting ZENTILE_DEMO_USER (NAME:PASSWORD in the environment); without it the demo makes
// a user "demo" with a fresh random password for this run. The server gets it through its environment, the
// client as its basic authorization; neither is ever printed. Every wait is bounded: the demo gives up with a
// message and a non-zero status rather than hang.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReferenceServerProcess.h"

#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicController.h"
#include "Zentile/Cine/ZTCinematicControllerDelegate.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTComposition.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Clock.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Label.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

constexpr double kOverallSeconds = 90.0;  // everything, the server's start and stop included
constexpr double kViewPoints = 512.0;
const char* const kViewName = "DemoView";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double now() { return base::monotonicNow(); }

// The whole run has one deadline; each wait takes what is left of it.
class Deadline {
public:
    explicit Deadline(double seconds) : _end(now() + seconds) {}
    double left() const { return std::max(0.0, _end - now()); }
    void waitFor(const std::string& what, const std::function<bool()>& condition) const {
        if (!base::RunLoop::main().runUntil(condition, left())) throw Failure("timed out waiting for " + what);
    }

private:
    double _end;
};

struct Credentials {
    std::string user;
    std::string password;
};

Credentials demoCredentials() {
    if (const char* setting = std::getenv("ZENTILE_DEMO_USER"); setting && *setting) {
        std::string text = setting;
        auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
            throw Failure("ZENTILE_DEMO_USER must be NAME:PASSWORD");
        return {text.substr(0, colon), text.substr(colon + 1)};
    }
    return {"demo", base::UUID::random().UUIDString()};
}

// Keeps the time and quality of every picture the view shows.
class PictureLog : public base::Object {
public:
    struct Picture {
        double shownAt;
        std::int64_t quality;
    };
    static std::shared_ptr<PictureLog> watching(const std::shared_ptr<ZTView>& view) {
        auto log = std::shared_ptr<PictureLog>(new PictureLog);
        log->_view = view;
        view->viewUpdated()->addSubscriber(log, base::Selector(&PictureLog::onViewUpdated, "onViewUpdated:"));
        return log;
    }
    void onViewUpdated(std::shared_ptr<ZTViewUpdatedEventArgs>) {
        auto view = _view.lock();
        pictures.push_back({now(), view ? view->encodingQuality() : -1});
    }
    std::vector<Picture> pictures;

private:
    PictureLog() = default;
    std::weak_ptr<ZTView> _view;
};

// Counts the positions a playing cine shows.
class CineProgress : public ZTCinematicControllerDelegate {
public:
    void stateChanged() override {}
    void frameDeltaTChanged() override {}
    void framePeriodChanged() override {}
    void framePeriodFactorChanged() override {}
    void frameCountChanged(std::int64_t) override {}
    void maxFrameCountChanged() override {}
    void validFramesChanged() override {}
    void framesReceived(std::int64_t) override {}
    void frameDiscarded() override {}
    void currentFrameIndexChanged() override { ++positionsShown; }
    void playbackStateChanged() override {}
    void presentationFramesPerSecondChanged() override {}

    std::int64_t positionsShown = 0;
};

constexpr double kCinePlaySeconds = 2.0;

// The server makes a cine of the view's slices; every frame is fetched, then the cine plays at 60 frames a second
// on the display link for a while. Prints what it measured.
void playCine(const std::shared_ptr<ZTFramework>& framework, const Deadline& deadline) {
    auto cineView = ZTCineView::create({0, 0, kViewPoints, kViewPoints});
    auto progress = std::make_shared<CineProgress>();
    auto controller = ZTCinematicController::create(cineView, framework);
    controller->setDelegate(progress);
    const double askedAt = now();
    deadline.waitFor("the cine's frames", [&] {
        return controller->frameCount() > 0 &&
               static_cast<std::int64_t>(controller->fetchedFrameCount()) == controller->maxFrameCount();
    });
    const double fetched = now() - askedAt;

    controller->setFrameDeltaT(1.0 / 60);
    const std::int64_t before = progress->positionsShown;
    const double started = now();
    controller->playForward();
    base::RunLoop::main().runFor(std::min(kCinePlaySeconds, deadline.left()));
    controller->pause();
    const double played = now() - started;
    const std::int64_t shown = progress->positionsShown - before;

    std::printf("cine: %lld frames fetched in %.1f ms; %lld frames shown in %.2f s: %.1f frames per second (%s)\n",
                static_cast<long long>(controller->frameCount()), fetched * 1000.0, static_cast<long long>(shown),
                played, played > 0 ? static_cast<double>(shown) / played : 0.0, cineView->fpsLabel()->text().c_str());
}

struct Options {
    std::string out = "out/demo.png";
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (argument.rfind("--out=", 0) == 0) {
            options.out = argument.substr(6);
        } else if (argument == "--help" || argument == "-h") {
            std::printf("usage: zentile-demo [--out FILE.png]\n");
            std::exit(0);
        } else {
            throw Failure("unknown argument " + argument + " (usage: zentile-demo [--out FILE.png])");
        }
    }
    if (options.out.empty()) throw Failure("--out needs a file name");
    return options;
}

void sendWheel(const std::shared_ptr<ZTView>& view, double delta) {
    auto wheel = ZTMouseEventArgs::createWithViewName(view->viewName());
    wheel->setEventType(ZTMouseEventTypeWheel);
    wheel->setX(kViewPoints / 2);
    wheel->setY(kViewPoints / 2);
    wheel->setDelta(delta);
    view->queueMouseEvent(wheel);
}

int run(const Options& options) {
    const Deadline deadline(kOverallSeconds);
    ZTLog::setLogLevel(ZTLogFlagError | ZTLogFlagWarning);
    // The demo's window stands for a screen of one pixel per point: out/demo.png is the picture as the server sent it.
    ui::Screen::mainScreen()->setScale(1.0);

    const Credentials credentials = demoCredentials();
    refserver::ReferenceServerProcess server({.binary = ZT_DEMO_REFERENCE_SERVER,
                                              .extraArguments = {},
                                              .user = credentials.user,
                                              .password = credentials.password,
                                              .startSeconds = deadline.left()});

    auto framework = ZTFramework::create();
    auto client = framework->client();
    client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(credentials.user, credentials.password));
    base::Dictionary parameters;
    parameters.set("AcceptLanguage", "en-US");
    client->connect(server.baseURL() + "/zentile/app?name=imageviewer", parameters);
    deadline.waitFor("the session's state", [&] {
        return framework->isStateInitialized() || client->sessionState() == ZTSessionStateFailed;
    });
    if (!framework->isStateInitialized()) throw Failure("the session could not be acquired");

    auto window = ui::Window::create({0, 0, kViewPoints, kViewPoints});
    window->setHidden(false);  // windows start hidden, and a hidden tree renders nothing
    auto view = ZTView::create(framework, {0, 0, kViewPoints, kViewPoints});
    auto log = PictureLog::watching(view);
    window->addSubview(view);
    const double connectedAt = now();
    view->setViewName(std::string(kViewName));  // attached and the client connected: "ConnectView" goes now
    deadline.waitFor("the first picture", [&] { return !log->pictures.empty(); });
    const double firstPicture = log->pictures.front().shownAt - connectedAt;

    // Three slices on with the wheel, one picture each.
    for (int notch = 0; notch < 3; ++notch) {
        const std::size_t before = log->pictures.size();
        sendWheel(view, 120);
        deadline.waitFor("the picture of the next slice", [&] { return log->pictures.size() > before; });
    }

    // A drag with the first button: right widens the window, down lowers its centre. The last picture of a drag
    // is the full-quality one that follows the button's release.
    const std::size_t beforeDrag = log->pictures.size();
    const auto centre = static_cast<std::int64_t>(kViewPoints / 2);
    view->queueMouseDown(1, 0, centre, centre);
    for (int step = 1; step <= 4; ++step) view->queueMouseMove(1, 0, centre + step * 20, centre + step * 12);
    view->queueMouseUp(1, 0, centre + 80, centre + 48);
    const std::int64_t fullQuality = log->pictures.back().quality;
    deadline.waitFor("the picture after the drag", [&] {
        for (std::size_t i = beforeDrag; i < log->pictures.size(); ++i)
            if (log->pictures[i].quality == fullQuality) return true;
        return false;
    });

    auto context = ui::BitmapContext::create(window->bounds().size, 1.0);
    if (!context) throw Failure("cannot make a bitmap of the window");
    window->layer()->renderInContext(*context);
    auto image = context->makeImage();
    std::filesystem::path out(options.out);
    std::error_code error;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), error);
    if (!image || !image->writePNG(out.string())) throw Failure("cannot write " + out.string());

    std::printf("first picture %.1f ms after ConnectView\n", firstPicture * 1000.0);
    std::printf("%zu pictures shown; wrote %s (%d x %d)\n", log->pictures.size(), out.string().c_str(),
                image->width(), image->height());

    playCine(framework, deadline);

    view->removeFromSuperview();  // "DisconnectView"
    client->disconnectSynchronous();
    deadline.waitFor("the end of the session",
                     [&] { return !client->isConnected() && !client->disconnectionInProgress(); });
    view.reset();
    window.reset();
    client.reset();
    framework.reset();
    if (server.stop(std::min(10.0, deadline.left() + 1.0)).killed)
        std::fprintf(stderr, "zentile-demo: the reference server did not stop by itself and was killed\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ZTComposeFramework();
    try {
        return run(parse(argc, argv));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "zentile-demo: %s\n", failure.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentile-demo: failed: %s\n", e.what());
    }
    return 1;
}
