#pragma once
// The mail composer: a message (recipients, subject, plain-text or HTML body) that the user sends from the
// desktop's mail program. Presenting the composer hands the message over as one "mailto:" address through the
// application's URL opener (DesktopURLOpener in the program); the delegate then hears once, when the opener knows:
// "saved" when the mail program took the message (the user sends it from there), "failed" when it could not be
// handed over or the opener found no mail program for it, also after its start. Without
// a URL opener (tests, headless runs) no mail can be sent: canSendMail answers false.
//
// Tests install a composer of their own (RecordingMailComposeViewController, in the platform's test support) in
// place of the real one; create() and canSendMail() then ask it. The delegate is held weakly and told once per
// presentation, on the main loop, in a later pass than the one that presented the composer. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/ui/ViewController.h"

namespace ui {

enum class MailComposeResult : long { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                          MailComposeResult result,
                                                          const std::optional<base::Error>& error) = 0;
};

class MailComposeViewController : public ViewController {
public:
    // The installed composer's, else the real one.
    static std::shared_ptr<MailComposeViewController> create();
    static bool canSendMail();
    // What create and canSendMail answer instead of the real composer, until uninstalled (nullptr).
    struct Replacement {
        std::function<std::shared_ptr<MailComposeViewController>()> create;
        std::function<bool()> canSendMail;
    };
    static void setReplacement(std::optional<Replacement> replacement);

    const std::vector<std::string>& toRecipients() const { return _toRecipients; }
    void setToRecipients(std::vector<std::string> recipients) { _toRecipients = std::move(recipients); }
    const std::string& subject() const { return _subject; }
    void setSubject(std::string subject) { _subject = std::move(subject); }
    const std::string& messageBody() const { return _messageBody; }
    bool isBodyHTML() const { return _bodyIsHTML; }
    void setMessageBody(std::string body, bool isHTML);
    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return _delegate.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        _delegate = std::move(delegate);
    }

    // "mailto:" with the recipients, then "subject" and "body", every character outside the unreserved set
    // percent-encoded (line breaks as "%0D%0A", as mail addresses want them).
    std::string mailtoURL() const;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    // Nothing of it is drawn: the screen that presents it stays in sight while the mail program is found.
    MailComposeViewController() { setModalPresentationStyle(ModalPresentationStyle::OverFullScreen); }
    // Hands the message over and, once answered, finishes; the real composer goes through the URL opener.
    virtual void handOver();
    // Tells the delegate, once per presentation.
    void finishWithResult(MailComposeResult result, std::optional<base::Error> error = std::nullopt);

private:
    std::vector<std::string> _toRecipients;
    std::string _subject;
    std::string _messageBody;
    bool _bodyIsHTML = false;
    std::weak_ptr<MailComposeViewControllerDelegate> _delegate;
    bool _handedOver = false;
};

}  // namespace ui
