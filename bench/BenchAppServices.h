#pragma once
// The application services a benchmark of the viewer's parts runs under: the session it names, a thumbnail cache,
// a landscape window that rotates, and nothing shown or opened.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "platform/base/RunLoop.h"
#include "Orvix/SessionControl/Session.h"

class BenchServices : public orvix::AppServices {
public:
    explicit BenchServices(std::shared_ptr<orvix::Session> session) : _session(std::move(session)) {}
    std::shared_ptr<orvix::Session> currentSession() const override { return _session; }
    void showModalAlert(const std::string&, const std::optional<std::string>&) override {}
    void endSessionWithTitle(const std::string&, const std::optional<std::string>&) override {}
    orvix::ThumbnailCache& thumbnailCache() override { return _cache; }
    void clearThumbnailCache() override { _cache.clear(); }
    bool isMultitasking() const override { return false; }
    bool isAppWindowLandscapeOrientation() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    void updateIdleTimeoutSettings(double) override {}
    bool canOpenURL(const net::URL&) const override { return false; }
    void openURL(const net::URL&, std::function<void()>) override {}
    void performAction(const base::Dictionary&) override {}

private:
    std::shared_ptr<orvix::Session> _session;
    orvix::ThumbnailCache _cache;
};

// The baseline's bare framework client of the reference server's viewer application, connected with the bench
// user; none when its state does not arrive within the bound.
inline std::shared_ptr<zentile::ZTFramework> connectBareViewerClient(const std::string& baseURL, double bound) {
    auto framework = zentile::ZTFramework::create();
    framework->client()->setAuthorizationInfo(zentile::ZTBasicAuthorizationInfo::create("bench", "bench-password"));
    base::Dictionary parameters;
    parameters.set("AcceptLanguage", "en-US");
    framework->client()->connect(baseURL + "/zentile/app?name=imageviewer", parameters);
    if (!base::RunLoop::main().runUntil([&] { return framework->isStateInitialized(); }, bound)) return nullptr;
    return framework;
}
