#pragma once
// The test double of the application delegate: it records every call (name and arguments, in order, from any
// thread) and answers the queries with what the test set. install() makes one the application delegate for the
// life of the returned guard and puts the previous delegate back afterwards.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Orvix/Services/AppServices.h"
#include "platform/base/Value.h"

namespace orvixtest {

class RecordingAppServices : public orvix::AppServices {
public:
    struct Call {
        std::string name;
        base::Dictionary arguments;
    };

    class Installation {
    public:
        explicit Installation(std::shared_ptr<RecordingAppServices> services);
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;
        RecordingAppServices& operator*() const { return *_services; }
        RecordingAppServices* operator->() const { return _services.get(); }
        const std::shared_ptr<RecordingAppServices>& services() const { return _services; }

    private:
        std::shared_ptr<RecordingAppServices> _services;
        std::shared_ptr<orvix::AppServices> _previous;
    };

    static std::shared_ptr<RecordingAppServices> create();
    static Installation install() { return Installation(create()); }

    std::vector<Call> calls() const;
    std::vector<Call> callsNamed(const std::string& name) const;
    void clearCalls();

    void setCurrentSession(std::shared_ptr<orvix::Session> session);
    void setMultitasking(bool multitasking);
    void setLandscape(bool landscape);
    void setCanOpenURLs(bool canOpen);
    // false: no program takes an opened address (openURL's notOpened runs).
    void setOpensURLs(bool opens);
    // Confirmation alerts wait for the test's answer, oldest first; false when none waits.
    std::size_t pendingConfirmations() const;
    bool answerConfirmation(bool confirmed);

    std::shared_ptr<orvix::Session> currentSession() const override;
    void showModalAlert(const std::string& title, const std::optional<std::string>& message) override;
    void showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                               const std::string& confirmTitle, std::function<void(bool)> completion) override;
    void endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) override;
    orvix::ThumbnailCache& thumbnailCache() override { return _thumbnailCache; }
    void clearThumbnailCache() override;
    bool isMultitasking() const override;
    bool isAppWindowLandscapeOrientation() const override;
    bool shouldAutorotate() const override { return true; }
    void updateIdleTimeoutSettings(double seconds) override;
    bool canOpenURL(const net::URL& url) const override;
    void openURL(const net::URL& url, std::function<void()> notOpened = {}) override;
    void performAction(const base::Dictionary& action) override;

private:
    RecordingAppServices() = default;
    void record(std::string name, base::Dictionary arguments);

    mutable std::mutex _lock;
    std::vector<Call> _calls;
    std::shared_ptr<orvix::Session> _session;
    bool _multitasking = false;
    bool _landscape = false;
    bool _canOpenURLs = true;
    bool _opensURLs = true;
    orvix::ThumbnailCache _thumbnailCache;
    std::deque<std::function<void(bool)>> _confirmations;
};

}  // namespace orvixtest
