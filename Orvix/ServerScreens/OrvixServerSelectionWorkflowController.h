#pragma once
// Makes the server selection and server edit screens and carries their actions: 0 shows the selection again
// (after an edit, or for an action without a type), 1 shows the edit screen for the entry under "ServerEntry" (a
// new server without one), 2 (connect to the entry under "ServerEntry") goes on unchanged to the delegate, the app
// controller, which connects. When no delegate takes actions, a connect request goes to the application delegate
// instead, which hands it to the same app controller.
//
// It owns the one data source, and so the one ServerEntryList, that all its screens share; the screens it makes
// report to it, and it holds its delegate weakly. Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/ServerScreens/OrvixServerListDataSource.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class OrvixServerEditViewController;
class OrvixServerSelectionViewController;

// The actions exchanged with the screens ("WorkflowActionType"), and the key of the entry they carry.
inline constexpr std::int64_t ServerSelectionActionShowServerSelection = 0;
inline constexpr std::int64_t ServerSelectionActionShowServerEdit = 1;
inline constexpr std::int64_t ServerSelectionActionConnect = 2;
// Ends the connection attempt under way: the shell's return to the server selection.
inline constexpr std::int64_t ServerSelectionActionCancelConnecting = 11;
inline constexpr const char* ServerEntryActionKey = "ServerEntry";

class OrvixServerSelectionWorkflowController : public base::Object, public TovPresentedViewControllerDelegate {
public:
    using Ref = std::shared_ptr<OrvixServerSelectionWorkflowController>;
    static Ref create();

    std::shared_ptr<OrvixWorkflowControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixWorkflowControllerDelegate> delegate) { _delegate = std::move(delegate); }

    // Made on first use, then kept.
    const OrvixServerListDataSource::Ref& orvixServerListDataSource();

    // New screens as a form sheet with the cover-vertical transition, reporting to this controller.
    std::shared_ptr<OrvixServerSelectionViewController> getServerSelectionViewController();
    std::shared_ptr<OrvixServerEditViewController> getEditServerViewControllerWithServerEntry(const ServerEntry::Ref& entry);

    // Asks for the demonstration list again, then has the delegate present a new selection screen.
    void showServerSelection();
    // Has the delegate present a new edit screen for the entry under "ServerEntry" (a new server without one).
    void showServerEditWithParameters(const base::Dictionary* parameters);
    void showServerEditPanel(std::shared_ptr<base::Object> sender);

    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;

private:
    OrvixServerSelectionWorkflowController() = default;

    std::weak_ptr<OrvixWorkflowControllerDelegate> _delegate;
    OrvixServerListDataSource::Ref _orvixServerListDataSource;
};

}  // namespace orvix
