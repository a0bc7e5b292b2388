#pragma once
// The application services a benchmark of the viewer's parts runs under: the session it names, a thumbnail cache,
// a landscape window that rotates, and nothing shown or opened.
#include <memory>
#include <optional>
#include <string>

#include "Framework/ZTFramework.h"
#include "Services/AppServices.h"
#include "Session/ZTWebClient.h"
#include "Transport/ZTBasicAuthorizationInfo.h"
#include "base/RunLoop.h"
#include "SessionControl/Session.h"

class BenchServices : public AppServices {
public:
    explicit BenchServices(std::shared_ptr<Session> session) : _session(std::move(session)) {}
    std::shared_ptr<Session> currentSession() const override { return _session; }
    void showModalAlert(const std::string&, const std::optional<std::string>&) override {}
    void endSessionWithTitle(const std::string&, const std::optional<std::string>&) override {}
    ThumbnailCache& thumbnailCache() override { return _cache; }
    void clearThumbnailCache() override { _cache.clear(); }
    bool isMultitasking() const override { return false; }
    bool isAppWindowLandscapeOrientation() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    void updateIdleTimeoutSettings(double) override {}
    bool canOpenURL(const net::URL&) const override { return false; }
    void openURL(const net::URL&, std::function<void()>) override {}
    void performAction(const base::Dictionary&) override {}

private:
    std::shared_ptr<Session> _session;
    ThumbnailCache _cache;
};

// The baseline's bare framework client of the reference server's viewer application, connected with the bench
// user; none when its state does not arrive within the bound.
inline std::shared_ptr<ZTFramework> connectBareViewerClient(const std::string& baseURL, double bound) {
    auto framework = ZTFramework::create();
    framework->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create("bench", "bench-password"));
    base::Dictionary parameters;
    parameters.set("AcceptLanguage", "en-US");
    framework->client()->connect(baseURL + "/zentile/app?name=imageviewer", parameters);
    if (!base::RunLoop::main().runUntil([&] { return framework->isStateInitialized(); }, bound)) return nullptr;
    return framework;
}
