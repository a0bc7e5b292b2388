/*
 * Swaps the mail composer factory for one whose composers record their message and finish with a
 * preset result. The Scope owns the Installation; the factory and the composers hold it weakly, so
 * none of them keeps it alive.
 */
#include "support/RecordingMailComposeViewController.h"

namespace ui {

RecordingMailComposeViewController::Scope::Scope() : _installation(std::make_shared<Installation>()) {
    std::weak_ptr<Installation> weak = _installation;
    MailComposeViewController::setReplacement(Replacement{
        [weak]() -> std::shared_ptr<MailComposeViewController> {
            // The constructor is private, so make_shared could not call it.
            return std::shared_ptr<RecordingMailComposeViewController>(new RecordingMailComposeViewController(weak));
        },
        [weak] {
            auto installation = weak.lock();
            return installation && installation->canSendMail;
        }});
}

RecordingMailComposeViewController::Scope::~Scope() { MailComposeViewController::setReplacement(std::nullopt); }

void RecordingMailComposeViewController::handOver() {
    // A composer handed over after its Scope has ended records nothing and reports no result.
    auto installation = _installation.lock();
    if (!installation) return;
    // Recorded before finishing, so that whatever the result sets off already finds the message.
    installation->presented.push_back(Message{toRecipients(), subject(), messageBody(), isBodyHTML()});
    finishWithResult(installation->result,
                     installation->result == MailComposeResult::Failed
                         ? std::optional(base::Error{"MailComposeErrorDomain", 1, "The message was not sent.", {}})
                         : std::nullopt);
}

}  // namespace ui
