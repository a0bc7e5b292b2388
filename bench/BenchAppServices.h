#pragma once
// The application services a benchmark of the viewer's parts runs under: the session it names, a thumbnail cache,
// a landscape window that rotates, and nothing shown or opened.
#include <memory>
#include <optional>
#include <string>

#include "Services/AppServices.h"
#include "Session/Session.h"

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
    void openURL(const net::URL&) override {}
    void performAction(const base::Dictionary&) override {}

private:
    std::shared_ptr<Session> _session;
    ThumbnailCache _cache;
};
