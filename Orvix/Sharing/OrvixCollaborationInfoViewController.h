#pragma once
// The screen of a shared viewing session. Shown while no collaboration runs, it asks the server-side application
// to start one ("StartCollaboration" with the session's address, origin and cookie); when the server reports
// "/Collaboration/Started" true with a share address, the user becomes the host: the screen keeps the link made
// from that address (simplified or legacy, as the delegate says the server allows), shows the user's own cursor
// and markup to the others and marks the host as sharing images. A share address that is missing or holds no
// "/share/" is reported ("Collaboration Error") and the collaboration is ended at once. The user gives up the host
// role only when the server reports "false".
//
// It lists everyone in the shared session by join time (the host's row "Host"), and the host grants or withdraws
// each participant's right to interact, shows or hides a participant's cursor and markup, and removes a
// participant by swiping the row. A participant sees the same list without e-mail addresses or working controls,
// no "End Session" and no invitation. The invitation is a mail with the link, handed to the platform's composer.
//
// Ownership: the app controller keeps one for the session and presents it again at each showing; the imaging
// service controller, the presented-screen delegate and the collaboration delegate are held weakly. It follows
// the collaboration model's started event (from creation) and the collaboration manager's sessions-changed event
// (from loading) and leaves both when it goes. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Sharing/OrvixCollaborationParticipantTableViewCell.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/base/Value.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace zentile {
class ZTCollaborationManager;
class ZTValueChangedEventArgs;
}  // namespace zentile

namespace ui {
class BarButtonItem;
class TableView;
}  // namespace ui

namespace orvix {

class ClientEngineCollaborationModel;
class CollaborationParticipantInfo;
class ImagingServiceController;

inline constexpr const char* kCollaborationShareURLPath = "/Collaboration/ShareURL";

class OrvixCollaborationInfoViewControllerDelegate {
public:
    virtual ~OrvixCollaborationInfoViewControllerDelegate() = default;
    virtual void didPushAudioVideo() = 0;
    virtual bool serverSupportsSimplifiedUrlCollaborationLinks() = 0;
    virtual void didEndSession() = 0;
};

class OrvixCollaborationInfoViewController : public TovPresentedModalViewController,
                                             public ui::MailComposeViewControllerDelegate,
                                             public OrvixCollaborationParticipantTableViewCellDelegate,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
public:
    // initWithImagingServiceController:
    static std::shared_ptr<OrvixCollaborationInfoViewController> create(
        const std::shared_ptr<ImagingServiceController>& imagingServiceController);
    ~OrvixCollaborationInfoViewController() override;

    std::shared_ptr<ui::TableView> participantTableView() const { return _participantTableView.lock(); }
    std::shared_ptr<ui::BarButtonItem> inviteButton() const { return _inviteButton.lock(); }
    std::shared_ptr<ui::BarButtonItem> doneButton() const { return _doneButton.lock(); }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const { return _imagingServiceController.lock(); }
    std::shared_ptr<OrvixCollaborationInfoViewControllerDelegate> collaborationInfoViewDelegate() const {
        return _collaborationInfoViewDelegate.lock();
    }
    void setCollaborationInfoViewDelegate(std::weak_ptr<OrvixCollaborationInfoViewControllerDelegate> delegate) {
        _collaborationInfoViewDelegate = std::move(delegate);
    }
    const std::optional<std::string>& shareUrl() const { return _shareUrl; }
    const std::optional<std::vector<std::shared_ptr<CollaborationParticipantInfo>>>& participants() const {
        return _participants;
    }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setupForCollaborationState();
    void resetToolBar();
    std::vector<std::shared_ptr<ui::BarButtonItem>> toolbarItemArray();
    void startSession();
    void endSession();

    void ztCollaborationStartedChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void ztCollaborationSessionsChangedListener(const base::Value& ignored);

    void inviteButtonPushed(std::shared_ptr<base::Object> sender);
    void doneButtonPushed(std::shared_ptr<base::Object> sender);
    void audioVideoButtonPushed(std::shared_ptr<base::Object> sender);
    void endSessionButtonPushed(std::shared_ptr<base::Object> sender);

    // ui::MailComposeViewControllerDelegate
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                                  const std::optional<base::Error>& error) override;
    // OrvixCollaborationParticipantTableViewCellDelegate
    void didSelectCursor(OrvixCollaborationParticipantTableViewCell& cell) override;
    void didSelectCanInteract(OrvixCollaborationParticipantTableViewCell& cell) override;
    // ui::TableViewDataSource
    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    // ui::TableViewDelegate
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) override;
    std::vector<std::shared_ptr<ui::TableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
        ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixCollaborationInfoViewController() = default;
    void initWithImagingServiceController(const std::shared_ptr<ImagingServiceController>& controller);
    std::shared_ptr<zentile::ZTCollaborationManager> collaborationManager() const;
    std::uint64_t collaboratingType() const;
    bool isOwnerRow(const ui::IndexPath& indexPath) const;
    void removeParticipantAtIndexPath(const ui::IndexPath& indexPath);
    void reloadParticipants();
    void showAlert(const std::string& title, const std::string& message);
    void showMailErrorOfferingLink(const std::string& message);

    std::weak_ptr<ui::TableView> _participantTableView;
    std::weak_ptr<ui::BarButtonItem> _inviteButton;
    std::weak_ptr<ui::BarButtonItem> _doneButton;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::weak_ptr<OrvixCollaborationInfoViewControllerDelegate> _collaborationInfoViewDelegate;
    std::optional<std::string> _shareUrl;
    std::optional<std::vector<std::shared_ptr<CollaborationParticipantInfo>>> _participants;

    // What this screen subscribed to, so that it leaves exactly those.
    std::weak_ptr<ClientEngineCollaborationModel> _startedModel;
    std::weak_ptr<zentile::ZTCollaborationManager> _sessionsManager;
    // The toolbar's items, kept for the tests and the bar (the toolbar holds them).
    std::vector<std::shared_ptr<ui::BarButtonItem>> _toolbarItems;
};

}  // namespace orvix
