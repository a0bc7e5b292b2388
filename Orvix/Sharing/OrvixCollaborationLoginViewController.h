#pragma once
// Asks a colleague who opened a collaboration link for the name and e-mail address the host will see in the
// participant list. "Sign In" checks that both are given and that the address reads as one (the application's
// e-mail formatter), then closes the screen and, once it is gone, hands the delegate WorkflowActionJoinCollaboration
// with "UserName" and "Email"; "Cancel" hands it WorkflowActionCancelCollaborationLogin (back to the server selection)
// and leaves the closing to it. What the participant types is a label only: it grants nothing.
//
// Built in code on the presented-screen frame; outlets by identifier: "scrollView", "topLogo", "usernameLabel",
// "usernameField", "emailLabel", "emailField", "warningLabel", "bottomLogo", and the top bar's items ("Cancel" on
// the left, "Sign In" on the right). Outlets are held weakly. Main thread only.
#include <memory>
#include <string>

#include "Orvix/TovUIElements/TovLoginFormViewController.h"

namespace orvix {

inline constexpr std::int64_t CollaborationLoginActionJoin = 9;
inline constexpr std::int64_t CollaborationLoginActionCancel = 12;
inline constexpr const char* CollaborationLoginUserNameKey = "UserName";
inline constexpr const char* CollaborationLoginEmailKey = "Email";

class OrvixCollaborationLoginViewController : public TovLoginFormViewController {
public:
    static std::shared_ptr<OrvixCollaborationLoginViewController> create();

    std::shared_ptr<ui::Label> emailLabel() const { return _emailLabel.lock(); }
    std::shared_ptr<ui::Label> warningLabel() const { return _warningLabel.lock(); }
    std::shared_ptr<ui::TextField> emailField() const { return _emailField.lock(); }
    std::shared_ptr<ui::BarButtonItem> signInItem() const { return topRightItem(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void signInButtonPressed(std::shared_ptr<base::Object> sender);
    void cancelButtonPressed(std::shared_ptr<base::Object> sender);
    // Both fields filled and an address the formatter takes; otherwise the alert says which, and false.
    bool validateUserInput();
    void performParticipantSignIn(std::shared_ptr<base::Object> sender);
    // Return in the name goes on to the address; return in the address signs in. Always accepted.
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void showAlertWithMessage(const std::string& message);

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixCollaborationLoginViewController() = default;

    std::weak_ptr<ui::Label> _emailLabel;
    std::weak_ptr<ui::Label> _warningLabel;
    std::weak_ptr<ui::TextField> _emailField;
};

}  // namespace orvix
