#pragma once
// A composer for tests: installing it makes MailComposeViewController::create make these, canSendMail answer the
// installation's setting, and every composer presented finish with the installation's result instead of
// reaching a mail program. The messages presented are kept in order. One installation at a time; it ends with
// the object (the real composer comes back). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/MailComposeViewController.h"

namespace ui {

class RecordingMailComposeViewController : public MailComposeViewController {
public:
    struct Message {
        std::vector<std::string> toRecipients;
        std::string subject;
        std::string body;
        bool isHTML = false;
    };
    struct Installation {
        bool canSendMail = true;
        MailComposeResult result = MailComposeResult::Sent;
        std::vector<Message> presented;
    };
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Installation& operator*() { return *_installation; }
        Installation* operator->() { return _installation.get(); }

    private:
        std::shared_ptr<Installation> _installation;
    };
    static Scope install() { return {}; }

protected:
    void handOver() override;

private:
    explicit RecordingMailComposeViewController(std::weak_ptr<Installation> installation)
        : _installation(std::move(installation)) {}
    std::weak_ptr<Installation> _installation;
};

}  // namespace ui
