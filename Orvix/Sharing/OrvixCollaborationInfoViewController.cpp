/*
 * Shows who takes part in a collaboration and lets its host invite and remove people and switch
 * their cursors and interaction. Appearing without a role queues the start command, and the rest
 * waits for the started value: its listener builds the invitation link and makes this user the
 * host, or undoes both when the collaboration stops. Changes of the manager's sessions rebuild the
 * participant list, which the table methods index by row. The collaborating type kept in the model
 * decides which controls work.
 */
#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"

#include <algorithm>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Sharing/CollaborationShareLink.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Orvix/TovUIElements/AddressAlert.h"
#include "Zentile/Framework/ZTFramework.h"
#include "platform/base/Bundle.h"
#include "platform/base/TextValues.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewRowAction.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr const char* kInvitationSubject = "Please join my shared %@ session.";
constexpr const char* kInvitationBody =
    "Hello,\nPlease click the link below to join my session.\nSession for web browser and mobile:\n%@\nThanks\n";
constexpr const char* kCollaborationDescriptor = "orvix collaboration session";
constexpr const char* kCollaborationTimeout = "86400000";  // milliseconds: a day

// Replaces the first "%@" only and does not scan the inserted value, so a "%@" inside a link or
// product name stays as it is. A format without the mark comes back unchanged.
std::string filled(const std::string& format, const std::string& value) {
    std::string out = format;
    if (auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// Template rendering makes the image take the button's tint, which is how the tints applied in
// setLook become visible. An image that cannot be found gives null.
std::shared_ptr<ui::Image> templateImage(const char* name) {
    auto image = ui::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// The on and off looks of the row's two buttons.
void setLook(ui::Button& button, bool on, const char* onImage, const char* offImage) {
    button.setImage(templateImage(on ? onImage : offImage), ui::ControlStateNormal);
    if (on)
        BrandingStyle::applyBrandTint(button);
    else
        BrandingStyle::applyOffTint(button);
}

constexpr const char* kInteractOn = "CollaborationInteractOn";
constexpr const char* kInteractOff = "CollaborationInteractOff";
constexpr const char* kCursorOn = "CollaborationCursorOn";
constexpr const char* kCursorOff = "CollaborationCursorOff";

}  // namespace

// Creation takes two steps because the subscription needs weak_from_this, which is empty until a
// shared pointer owns the object. A constructor could not subscribe.
std::shared_ptr<OrvixCollaborationInfoViewController> OrvixCollaborationInfoViewController::create(
    const std::shared_ptr<ImagingServiceController>& imagingServiceController) {
    auto controller = std::shared_ptr<OrvixCollaborationInfoViewController>(new OrvixCollaborationInfoViewController());
    controller->initWithImagingServiceController(imagingServiceController);
    return controller;
}

void OrvixCollaborationInfoViewController::initWithImagingServiceController(
    const std::shared_ptr<ImagingServiceController>& controller) {
    _imagingServiceController = controller;
    // Without a model the controller still exists, but it never hears that a collaboration
    // started.
    if (!controller || !controller->collaborationModel()) return;
    const auto& model = controller->collaborationModel();
    model->addCollaborationStartedSubscriber(
        weak_from_this(), base::Selector(&OrvixCollaborationInfoViewController::ztCollaborationStartedChangedListener));
    // Remembered so that the destructor unsubscribes from this very model, whatever the imaging
    // controller holds by then.
    _startedModel = model;
}

// Shared and weak pointers to this object have already expired here, so the subscriptions are
// removed by raw pointer. The selectors must be the same ones that were subscribed. A manager or
// model that is already gone needs no removal.
OrvixCollaborationInfoViewController::~OrvixCollaborationInfoViewController() {
    if (auto manager = _sessionsManager.lock())
        manager->sessionsChanged()->removeSubscriber(
            this, base::Selector(&OrvixCollaborationInfoViewController::ztCollaborationSessionsChangedListener));
    if (auto model = _startedModel.lock())
        model->removeCollaborationStartedSubscriber(
            this, base::Selector(&OrvixCollaborationInfoViewController::ztCollaborationStartedChangedListener));
}

// Looked up afresh on each call and null when the imaging controller or its framework is missing,
// so callers test the result every time.
std::shared_ptr<ZTCollaborationManager> OrvixCollaborationInfoViewController::collaborationManager() const {
    auto imaging = imagingServiceController();
    return imaging && imaging->framework() ? imaging->framework()->collaborationManager() : nullptr;
}

// A missing controller or model reads as no role. viewWillAppear then calls startSession, which
// makes its own check for a controller and framework.
std::uint64_t OrvixCollaborationInfoViewController::collaboratingType() const {
    auto imaging = imagingServiceController();
    return imaging && imaging->collaborationModel() ? imaging->collaborationModel()->collaboratingType()
                                                    : CollaboratingTypeNone;
}

// ---------------------------------------------------------------------------------------------------- the view

void OrvixCollaborationInfoViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto table = ui::TableView::create(contentFrame(), ui::TableViewStyle::Plain);
    table->setIdentifier("participantTableView");
    table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->addSubview(table);
    _participantTableView = table;
}

void OrvixCollaborationInfoViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (TovDeviceUtilities::isIPad()) setPreferredContentSize({375, 500});
    auto self = std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this());
    if (auto table = participantTableView()) {
        // Cells are made on demand under this identifier, the one tableViewCellForRowAtIndexPath
        // dequeues with.
        table->registerCellFactory(OrvixCollaborationParticipantTableViewCellIdentifier, [](const std::string& identifier) {
            return std::static_pointer_cast<ui::TableViewCell>(OrvixCollaborationParticipantTableViewCell::create(identifier));
        });
        table->setRowHeight(OrvixCollaborationParticipantTableViewCell::kRowHeight);
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    }
    if (auto item = topNavigationBar() ? topNavigationBar()->topItem() : nullptr) {
        item->setTitle(localized("Collaboration Session"));
        auto invite = ui::BarButtonItem::create(localized("Invite"), ui::BarButtonItemStyle::Bordered, self,
                                                base::Selector(&OrvixCollaborationInfoViewController::inviteButtonPushed));
        auto done = ui::BarButtonItem::create(localized("Done"), ui::BarButtonItemStyle::Done, self,
                                              base::Selector(&OrvixCollaborationInfoViewController::doneButtonPushed));
        item->setLeftBarButtonItem(invite);
        item->setRightBarButtonItem(done);
        _inviteButton = invite;
        _doneButton = done;
    }
    if (auto manager = collaborationManager()) {
        // The list is filled once by hand because the subscription reports only later changes.
        // Someone opening the view during a running collaboration sees its participants at once.
        _participants = sortedParticipants(*manager);
        manager->sessionsChanged()->addSubscriber(
            weak_from_this(), base::Selector(&OrvixCollaborationInfoViewController::ztCollaborationSessionsChangedListener));
        // Kept for the destructor, which must unsubscribe from the manager used here and not from
        // one looked up later.
        _sessionsManager = manager;
    }
}

// The controls are set for the present role before any start is queued, so Invite stays disabled
// until the started listener has made this user the host. Coming back as host, for instance from
// the mail composer, starts nothing new.
void OrvixCollaborationInfoViewController::viewWillAppear(bool animated) {
    TovPresentedModalViewController::viewWillAppear(animated);
    setupForCollaborationState();
    resetToolBar();
    if (collaboratingType() == CollaboratingTypeNone) startSession();
}

void OrvixCollaborationInfoViewController::setupForCollaborationState() {
    // Invite is for the host alone because only the host's start produces a share link. The role
    // must already be in the model when this runs, as it is read from there.
    if (auto invite = inviteButton()) invite->setEnabled(collaboratingType() == CollaboratingTypeHost);
    if (auto table = participantTableView()) table->reloadData();
}

std::vector<std::shared_ptr<ui::BarButtonItem>> OrvixCollaborationInfoViewController::toolbarItemArray() {
    auto self = std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this());
    std::vector<std::shared_ptr<ui::BarButtonItem>> items;
    auto imaging = imagingServiceController();
    if (imaging && imaging->isAudioVideoSessionStarted())
        items.push_back(ui::BarButtonItem::create(localized("Audio/Video"), ui::BarButtonItemStyle::Bordered, self,
                                                  base::Selector(&OrvixCollaborationInfoViewController::audioVideoButtonPushed)));
    items.push_back(ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace));
    // Tests for "not a participant" instead of "host" because the toolbar is built when the view
    // appears, when the start may still be unanswered. The later change to host does not rebuild
    // it, so the button has to be there already.
    if (collaboratingType() != CollaboratingTypeParticipant)
        items.push_back(ui::BarButtonItem::create(localized("End Session"), ui::BarButtonItemStyle::Bordered, self,
                                                  base::Selector(&OrvixCollaborationInfoViewController::endSessionButtonPushed)));
    return items;
}

// The items are kept in a member as well as given to the toolbar, and are built even when there is
// no toolbar.
void OrvixCollaborationInfoViewController::resetToolBar() {
    _toolbarItems = toolbarItemArray();
    if (auto toolbar = bottomToolbar()) toolbar->setItems(_toolbarItems);
}

// ---------------------------------------------------------------------------------------------------- the collaboration

void OrvixCollaborationInfoViewController::startSession() {
    auto imaging = imagingServiceController();
    if (!imaging || !imaging->framework()) return;
    const std::string address = imaging->framework()->client()->sessionUrl();
    auto url = net::URL::parse(address);
    if (!url) {
        Logger::logError("A collaboration cannot start without the session's address");
        return;
    }
    std::string origin = url->scheme() + "://" + url->host();
    if (url->port()) origin += ":" + std::to_string(*url->port());
    base::Dictionary parameters{{"connectionUrl", address},
                                {"Uri", origin},
                                {"password", ""},
                                {"descriptor", kCollaborationDescriptor},
                                {"timeout", kCollaborationTimeout}};
    // Has to come before the command is queued, since the parameters go out with it.
    ImagingServiceController::addJSessionIdForUri(*url, parameters);
    imaging->queueCommand("StartCollaboration", parameters);
}

// Asks the server to end the collaboration and tells the delegate at once. The role and the share
// link are left alone here; the started listener clears them when the value turns false. The list
// is dropped and the delegate told even when no framework is left to take the command.
void OrvixCollaborationInfoViewController::endSession() {
    if (auto imaging = imagingServiceController(); imaging && imaging->framework())
        imaging->framework()->client()->queueCommand("EndCollaboration");
    _participants.reset();
    if (auto delegate = collaborationInfoViewDelegate()) delegate->didEndSession();
}

// Runs on each change of the started value. True makes this user the host unless they are a
// participant; false, or a change without a value, takes the host role back.
void OrvixCollaborationInfoViewController::ztCollaborationStartedChangedListener(
    const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    if (!args || args->isDeletion()) return;
    auto imaging = imagingServiceController();
    if (!imaging || !imaging->framework()) return;
    const auto& model = imaging->collaborationModel();
    auto manager = collaborationManager();
    const auto& value = args->getNewValue();
    if (value && base::textBoolValue(*value)) {
        // The state is the shared session's: a participant hears the host's start too, and stays a participant.
        if (model->collaboratingType() == CollaboratingTypeParticipant) return;
        const auto shareAddress = imaging->framework()->state()->getValueWithAppStatePath(kCollaborationShareURLPath);
        auto delegate = collaborationInfoViewDelegate();
        // Without a delegate to ask, the legacy form of the link is used.
        const bool simplified = delegate && delegate->serverSupportsSimplifiedUrlCollaborationLinks();
        // A missing share address and one without "/share/" both end as no link, so the single
        // check below covers both failures.
        auto link = shareAddress ? collaborationLinkFromShareAddress(*shareAddress, simplified) : std::nullopt;
        if (!link) {
            showAlert(localized("Collaboration Error"), localized("Unable to start a collaboration session."));
            // The server already counts the collaboration as started, so it is ended again. The
            // role has not been set to host yet, so the false value that follows finds nothing to
            // undo.
            endSession();
            return;
        }
        // Stored before Invite is enabled below, because the invitation's text is made from it.
        _shareUrl = std::move(link);
        if (manager) {
            manager->setOwnCursorVisible(true);
            // Markup is switched per session; this call covers the user's own session, and the
            // stop branch switches the same one off.
            manager->setMarkupVisible(manager->sessionId(), true);
        }
        // Must precede setupForCollaborationState, which reads the role back from the model to
        // decide on Invite.
        model->setCollaboratingType(CollaboratingTypeHost);
        model->setCollaborationHostIsSharingImages(true);
        setupForCollaborationState();
    } else {
        // Only a host has something to undo. A participant, or a user whose start failed, keeps
        // the state as it is.
        if (model->collaboratingType() != CollaboratingTypeHost) return;
        model->setCollaborationHostIsSharingImages(false);
        if (manager) manager->setMarkupVisible(manager->sessionId(), false);
        // The role is cleared before the controls are set up again, so that Invite ends up
        // disabled.
        model->setCollaboratingType(CollaboratingTypeNone);
        _shareUrl.reset();
        setupForCollaborationState();
    }
}

void OrvixCollaborationInfoViewController::ztCollaborationSessionsChangedListener(const base::Value&) {
    // Without a role the changes do not concern this view, and the list stays as it was.
    if (collaboratingType() == CollaboratingTypeNone) return;
    reloadParticipants();
}

// Rebuilds the whole list instead of applying single changes, so rows may move between two calls.
// When the manager is gone the old list is kept and only redrawn.
void OrvixCollaborationInfoViewController::reloadParticipants() {
    if (auto manager = collaborationManager()) _participants = sortedParticipants(*manager);
    if (auto table = participantTableView()) table->reloadData();
}

void OrvixCollaborationInfoViewController::showAlert(const std::string& title, const std::string& message) {
    presentOKAlert(title, message, ui::AlertActionStyle::Default);
}

// No mail program took the invitation: the link is offered for sending by hand.
void OrvixCollaborationInfoViewController::showMailErrorOfferingLink(const std::string& message) {
    // Without a link, as for a participant or before the start is answered, there is nothing to
    // offer and a plain alert is shown.
    if (!_shareUrl) {
        showAlert(localized("Mail Error"), message);
        return;
    }
    presentViewController(alertOfferingAddress(localized("Mail Error"), message + "\n" +
                                                   localized("Send this link to invite by hand:"),
                                               *_shareUrl, localized("Copy Link")),
                          true);
}

// ---------------------------------------------------------------------------------------------------- buttons

void OrvixCollaborationInfoViewController::inviteButtonPushed(std::shared_ptr<base::Object>) {
    // The composer cannot be used on a device without a mail account, so this is checked before
    // one is created.
    if (!ui::MailComposeViewController::canSendMail()) {
        showMailErrorOfferingLink(localized("This device is not setup to send email."));
        return;
    }
    auto composer = ui::MailComposeViewController::create();
    composer->setMailComposeDelegate(
        std::static_pointer_cast<ui::MailComposeViewControllerDelegate>(
            std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this())));
    // A missing product name is filled in as empty text, which keeps the mark itself out of the
    // subject.
    composer->setSubject(filled(localized(kInvitationSubject), Utilities::productName().value_or("")));
    // The false marks the body as plain text, so its line breaks count and the link is not read as
    // markup.
    composer->setMessageBody(filled(localized(kInvitationBody), _shareUrl.value_or("")), false);
    presentViewController(composer, true);
}

void OrvixCollaborationInfoViewController::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController& controller, ui::MailComposeResult result, const std::optional<base::Error>&) {
    // Held weakly because the dismissal is animated and this view may be gone before it ends; the
    // message is then dropped.
    std::weak_ptr<OrvixCollaborationInfoViewController> weak =
        std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this());
    // Only a failed sending is reported. Cancelled, saved and sent mails close without a word.
    auto dismissed = [weak, result] {
        auto strong = weak.lock();
        if (strong && result == ui::MailComposeResult::Failed)
            strong->showMailErrorOfferingLink(localized("Unable to send email."));
    };
    // The alert has to wait until the composer has left the screen, since this controller cannot
    // present a second view over it. A composer that is no longer presented has no dismissal to
    // wait for, so the step runs directly.
    if (controller.presentingViewController())
        controller.dismissViewControllerAnimated(true, dismissed);
    else
        dismissed();
}

// Closes the view only; the collaboration goes on.
void OrvixCollaborationInfoViewController::doneButtonPushed(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->dismissPresentedViewController(*this);
}

void OrvixCollaborationInfoViewController::endSessionButtonPushed(std::shared_ptr<base::Object>) {
    // endSession calls the delegate, which may let go of this controller. The local reference
    // keeps it alive for the line after that.
    auto keep = shared_from_this();
    endSession();
    if (auto target = delegate()) target->dismissPresentedViewController(*this);
}

void OrvixCollaborationInfoViewController::audioVideoButtonPushed(std::shared_ptr<base::Object>) {
    if (auto target = collaborationInfoViewDelegate()) target->didPushAudioVideo();
}

// ---------------------------------------------------------------------------------------------------- the list

long OrvixCollaborationInfoViewController::tableViewNumberOfRowsInSection(ui::TableView&, long) {
    // The list is absent before it is first filled and after endSession; both show as an empty
    // table.
    return _participants ? static_cast<long>(_participants->size()) : 0;
}

std::optional<std::string> OrvixCollaborationInfoViewController::tableViewTitleForHeaderInSection(ui::TableView&, long) {
    return localized("Participants");
}

// Compares the row's session with the manager's owner session. A row outside the list, an unknown
// owner or a participant without a session identifier counts as not the owner's.
bool OrvixCollaborationInfoViewController::isOwnerRow(const ui::IndexPath& indexPath) const {
    if (!_participants || indexPath.row < 0 || indexPath.row >= static_cast<long>(_participants->size()))
        return false;
    auto manager = collaborationManager();
    auto owner = manager ? manager->ownerSession() : nullptr;
    const auto& session = (*_participants)[static_cast<std::size_t>(indexPath.row)]->sessionId();
    return owner && session && *owner == *session;
}

std::shared_ptr<ui::TableViewCell> OrvixCollaborationInfoViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<OrvixCollaborationParticipantTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(OrvixCollaborationParticipantTableViewCellIdentifier, indexPath));
    // Covers a dequeue that returns nothing or a cell of another class, so the code below always
    // has a cell to fill.
    if (!cell) cell = OrvixCollaborationParticipantTableViewCell::create();
    // The list can shrink between the table's count and this request, so the row is checked again
    // and the cell is returned unfilled instead of reading past the end.
    if (!_participants || indexPath.row < 0 || indexPath.row >= static_cast<long>(_participants->size()))
        return cell;
    const auto& participant = (*_participants)[static_cast<std::size_t>(indexPath.row)];
    cell->setDelegate(std::static_pointer_cast<OrvixCollaborationParticipantTableViewCellDelegate>(
        std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this())));
    // The buttons' handlers identify the participant by this identifier and not by row, so a press
    // still reaches the right person after the list has moved.
    cell->setSessionId(participant->sessionId());

    auto manager = collaborationManager();
    if (manager && participant->sessionId()) {
        const ZTColor colour = manager->getSessionDefaultColor(*participant->sessionId());
        // Colour parts are scaled from 0..255 to the 0..1 the platform expects: 255 becomes 1.0
        // and 51 becomes 0.2.
        if (auto swatch = cell->cursorSwatchView())
            swatch->setBackgroundColor(ui::Color::rgba(colour.r() / 255.0, colour.g() / 255.0, colour.b() / 255.0,
                                                       colour.a() / 255.0));
    }
    BrandingStyle::applyCellBackgroundStyle(*cell);
    if (auto colour = BrandingStyle::getTableCellTextColor()) {
        if (auto label = cell->nameLabel()) label->setTextColor(*colour);
        if (auto label = cell->emailLabel()) label->setTextColor(*colour);
    }

    auto cursor = cell->cursorButton();
    auto interact = cell->canInteractButton();
    auto email = cell->emailLabel();
    auto name = cell->nameLabel();
    if (cursor) {
        // Without a manager or a session identifier the cursor is shown as off.
        const bool visible = manager && participant->sessionId() && manager->getMarkupVisible(participant->sessionId());
        setLook(*cursor, visible, kCursorOn, kCursorOff);
    }
    const bool participantUser = collaboratingType() == CollaboratingTypeParticipant;
    // A participant sees the state of both buttons but cannot press them. The setting is written
    // for every role because a reused cell may carry the opposite one.
    for (const auto& button : {cursor, interact})
        if (button) button->setUserInteractionEnabled(!participantUser);
    if (email) email->setHidden(participantUser);

    // Both branches set the texts and the interact button's visibility, because a cell may have
    // shown the other kind of row before.
    if (isOwnerRow(indexPath)) {
        if (name) name->setText(localized("Host"));
        if (email) email->setText("");
        if (interact) interact->setHidden(true);
    } else {
        if (name) name->setText(participant->name() ? *participant->name() : localized("Participant"));
        if (email) email->setText(participant->email().value_or(""));
        if (interact) {
            // Undoes the hiding left by an earlier use of this cell for the host's row.
            interact->setHidden(false);
            setLook(*interact, participant->interact(), kInteractOn, kInteractOff);
        }
    }
    return cell;
}

// The host cannot be removed, and a participant can remove nobody.
bool OrvixCollaborationInfoViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return !isOwnerRow(indexPath) && collaboratingType() != CollaboratingTypeParticipant;
}

std::string OrvixCollaborationInfoViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return localized("Remove");
}

std::vector<std::shared_ptr<ui::TableViewRowAction>> OrvixCollaborationInfoViewController::tableViewEditActionsForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Applies the same rule as the editing control, so a protected row offers no swipe action.
    if (!tableViewCanEditRowAtIndexPath(tableView, indexPath)) return {};
    std::weak_ptr<OrvixCollaborationInfoViewController> weak =
        std::static_pointer_cast<OrvixCollaborationInfoViewController>(shared_from_this());
    // The action may outlive the view, so it holds the controller weakly and does nothing once
    // that is gone. It uses the row handed over at the press, not the one it was made for.
    return {ui::TableViewRowAction::rowActionWithStyle(
        ui::TableViewRowActionStyle::Destructive, localized("Remove"),
        [weak](ui::TableViewRowAction&, const ui::IndexPath& row) {
            if (auto strong = weak.lock()) strong->removeParticipantAtIndexPath(row);
        })};
}

void OrvixCollaborationInfoViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                                       const ui::IndexPath& indexPath) {
    // Other editing styles, such as insertion, are ignored.
    if (style == ui::TableViewCellEditingStyle::Delete) removeParticipantAtIndexPath(indexPath);
}

void OrvixCollaborationInfoViewController::removeParticipantAtIndexPath(const ui::IndexPath& indexPath) {
    // The row's rules hold for every way of asking (a swipe, the editing control).
    if (!_participants || indexPath.row < 0 || indexPath.row >= static_cast<long>(_participants->size())) return;
    // Checked again at the moment of removal, because the list or the role may have changed since
    // the row offered it.
    if (isOwnerRow(indexPath) || collaboratingType() == CollaboratingTypeParticipant) return;
    auto manager = collaborationManager();
    const auto& session = (*_participants)[static_cast<std::size_t>(indexPath.row)]->sessionId();
    // The list is not changed here. The row disappears when the manager reports the changed
    // sessions and reloadParticipants runs.
    if (manager && session) removeSession(*manager, *session);
}

// ---------------------------------------------------------------------------------------------------- toggles

void OrvixCollaborationInfoViewController::didSelectCursor(OrvixCollaborationParticipantTableViewCell& cell) {
    auto manager = collaborationManager();
    if (!manager || !cell.sessionId()) return;
    const bool visible = manager->getMarkupVisible(cell.sessionId());
    // The button shows the coming state at once, without waiting for the manager: a visible cursor
    // gets the off image, then its markup is switched off.
    if (auto button = cell.cursorButton()) button->setImage(ui::Image::imageNamed(visible ? kCursorOff : kCursorOn));
    manager->setMarkupVisible(cell.sessionId(), !visible);
}

void OrvixCollaborationInfoViewController::didSelectCanInteract(OrvixCollaborationParticipantTableViewCell& cell) {
    auto manager = collaborationManager();
    if (!manager || !cell.sessionId()) return;
    // The present value is read from the manager, not from the button's look or the stored
    // participant, so the toggle starts from the current state.
    const bool canInteract = getSessionCanInteract(*manager, *cell.sessionId());
    if (auto button = cell.canInteractButton()) setLook(*button, !canInteract, kInteractOn, kInteractOff);
    setSessionCanInteract(*manager, *cell.sessionId(), !canInteract);
}

// Answers for its own name and passes other names up to the base class, so the names of its
// ancestors match as well.
bool OrvixCollaborationInfoViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCollaborationInfoViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
