/*
 * Hands a message to the system's mail program as a mailto URL instead of composing it on screen.
 * The first appearance opens the URL, and the outcome of that opening goes to the delegate through
 * the main run loop. An installed replacement can take over creation and the check for sending.
 */
#include "platform/mail/MailComposeViewController.h"

#include <cstdio>

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

std::optional<MailComposeViewController::Replacement>& replacement() {
    static std::optional<MailComposeViewController::Replacement> installed;
    return installed;
}

// The characters that may stand in a URL without escaping.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Escapes byte by byte, so a UTF-8 "é" becomes %C3%A9. A lone line feed becomes %0D%0A, as mailto
// bodies need; one that follows a carriage return is escaped singly, so "\r\n" gives the same
// result and not a doubled return.
std::string encoded(const std::string& text, bool keepAt) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (unreserved(c) || (keepAt && c == '@')) {
            out += static_cast<char>(c);
        } else if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += "%0D%0A";
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<MailComposeViewController> MailComposeViewController::create() {
    // Each function of a replacement is optional by itself; an empty one falls back to the
    // built-in behaviour.
    if (const auto& installed = replacement(); installed && installed->create) return installed->create();
    return std::shared_ptr<MailComposeViewController>(new MailComposeViewController());
}

bool MailComposeViewController::canSendMail() {
    if (const auto& installed = replacement(); installed && installed->canSendMail) return installed->canSendMail();
    return Application::sharedApplication()->hasURLOpener();
}

void MailComposeViewController::setReplacement(std::optional<Replacement> installed) {
    replacement() = std::move(installed);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    _messageBody = std::move(body);
    _bodyIsHTML = isHTML;
}

std::string MailComposeViewController::mailtoURL() const {
    std::string url = "mailto:";
    // The commas between recipients stay bare as separators, while one inside an address is
    // escaped as %2C.
    for (std::size_t i = 0; i < _toRecipients.size(); ++i) url += (i ? "," : "") + encoded(_toRecipients[i], true);
    url += "?subject=" + encoded(_subject, false) + "&body=" + encoded(_messageBody, false);
    return url;
}

void MailComposeViewController::loadView() {
    auto view = View::create({0, 0, 375, 500});
    view->setIdentifier("mailComposeView");
    view->setBackgroundColor(Color::clear());
    view->setUserInteractionEnabled(false);
    setView(view);
}

void MailComposeViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A controller can appear more than once; the flag, set before the handover, keeps the mail
    // program from being opened again.
    if (_handedOver) return;
    _handedOver = true;
    handOver();
}

void MailComposeViewController::handOver() {
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    // The outcome, not the start: a mail program found missing only after the opener started is a failure too.
    Application::sharedApplication()->openURLWithOutcome(mailtoURL(), [weak](bool opened) {
        auto strong = weak.lock();
        if (!strong) return;
        // Only the opening is known here, not whether the mail was sent, so success is reported as
        // Saved.
        if (opened) {
            strong->finishWithResult(MailComposeResult::Saved);
        } else {
            strong->finishWithResult(MailComposeResult::Failed,
                                     base::Error{"MailComposeErrorDomain", 1, "The mail program could not be opened.", {}});
        }
    });
}

// The delegate is looked up when the posted call runs, so one changed meanwhile is respected. A
// controller released before then reports nothing, as the weak pointer does not keep it alive.
void MailComposeViewController::finishWithResult(MailComposeResult result, std::optional<base::Error> error) {
    // A later pass: the presenter has finished presenting before it hears the outcome.
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    base::RunLoop::main().post([weak, result, error = std::move(error)] {
        auto strong = weak.lock();
        if (!strong) return;
        if (auto delegate = strong->mailComposeDelegate())
            delegate->mailComposeControllerDidFinishWithResult(*strong, result, error);
    });
}

bool MailComposeViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "MailComposeViewController" || ViewController::isKindOfClassNamed(name);
}

}  // namespace ui
