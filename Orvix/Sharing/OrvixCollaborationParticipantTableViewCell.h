#pragma once
// One row of the participant list: a swatch in the participant's cursor colour, the name and e-mail labels, and
// two buttons, one that shows or hides the participant's cursor and markup, one that grants or withdraws the
// right to operate the views. The cell has no rules of its own: its buttons tell the delegate (the collaboration
// screen), which decides and changes the looks. Built in code in place of its interface file; the swatch has
// rounded corners of 4 points. Outlets are the cell's own subviews; the delegate is held weakly. Main thread only.
#include <memory>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace orvix {

inline constexpr const char* OrvixCollaborationParticipantTableViewCellIdentifier =
    "OrvixCollaborationParticipantTableViewCell";

class OrvixCollaborationParticipantTableViewCell;

class OrvixCollaborationParticipantTableViewCellDelegate {
public:
    virtual ~OrvixCollaborationParticipantTableViewCellDelegate() = default;
    virtual void didSelectCursor(OrvixCollaborationParticipantTableViewCell& cell) = 0;
    virtual void didSelectCanInteract(OrvixCollaborationParticipantTableViewCell& cell) = 0;
};

class OrvixCollaborationParticipantTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 60;
    static std::shared_ptr<OrvixCollaborationParticipantTableViewCell> create(
        const std::string& reuseIdentifier = OrvixCollaborationParticipantTableViewCellIdentifier);

    std::shared_ptr<ui::Button> cursorButton() const { return _cursorButton.lock(); }
    std::shared_ptr<ui::Button> canInteractButton() const { return _canInteractButton.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return _nameLabel.lock(); }
    std::shared_ptr<ui::Label> emailLabel() const { return _emailLabel.lock(); }
    std::shared_ptr<ui::View> cursorSwatchView() const { return _cursorSwatchView.lock(); }
    const zentile::ZTGuid::Ref& sessionId() const { return _sessionId; }
    void setSessionId(zentile::ZTGuid::Ref sessionId) { _sessionId = std::move(sessionId); }
    std::shared_ptr<OrvixCollaborationParticipantTableViewCellDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixCollaborationParticipantTableViewCellDelegate> delegate) {
        _delegate = std::move(delegate);
    }

    void cursorButtonPushed(std::shared_ptr<base::Object> sender);
    void canInteractButtonPushed(std::shared_ptr<base::Object> sender);
    void awakeFromNib();

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixCollaborationParticipantTableViewCell() = default;

    std::weak_ptr<ui::Button> _cursorButton;
    std::weak_ptr<ui::Button> _canInteractButton;
    std::weak_ptr<ui::Label> _nameLabel;
    std::weak_ptr<ui::Label> _emailLabel;
    std::weak_ptr<ui::View> _cursorSwatchView;
    zentile::ZTGuid::Ref _sessionId;
    std::weak_ptr<OrvixCollaborationParticipantTableViewCellDelegate> _delegate;
};

}  // namespace orvix
