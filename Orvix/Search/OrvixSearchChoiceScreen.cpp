/*
 * Common base of the screens where search choices are ticked in a table. loadView places the table
 * between the two bars, and a subclass then calls setUpChoiceScreen to add the title, "Done" and
 * the delegate. The subclass handles the tap itself and passes the outcome to finishToggle, which
 * shows it. "Done" sends the action that brings the search panel back.
 */
#include "Orvix/Search/OrvixSearchChoiceScreen.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Search/SearchWorkflowActions.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

void OrvixSearchChoiceScreen::loadView() {
    // The base has to run first: the root view and both bars used below come from it.
    TovPresentedModalViewController::loadView();
    auto root = view();
    auto table = ui::TableView::create(contentFrame(), ui::TableViewStyle::Plain);
    table->setIdentifier("tableView");
    root->addSubview(table);
    // The table is pinned to the bars rather than to the root's top and bottom, so it follows them
    // when their size changes.
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Top, topNavigationBar(), LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Bottom, bottomToolbar(), LayoutAttribute::Top, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));
    _table = table;
}

void OrvixSearchChoiceScreen::setUpChoiceScreen(const std::string& title) {
    auto self = std::dynamic_pointer_cast<OrvixSearchChoiceScreen>(shared_from_this());
    auto localized = [](const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); };
    if (auto item = topNavigationBar()->topItem()) {
        item->setTitle(localized(title));
        // doneButtonPressed is virtual, so the button reaches a subclass's override, such as the
        // one that saves the modality list first.
        item->setRightBarButtonItem(ui::BarButtonItem::create(localized("Done"), ui::BarButtonItemStyle::Done, self,
                                                              base::Selector(&OrvixSearchChoiceScreen::doneButtonPressed)));
    }
    // Needs the table made in loadView. Being the delegate is what brings row taps to the
    // subclass.
    if (auto table = choiceTable()) table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

void OrvixSearchChoiceScreen::doneButtonPressed(std::shared_ptr<base::Object>) { sendShowSearch(); }

void OrvixSearchChoiceScreen::sendShowSearch() {
    performActionOrDismiss({{WorkflowActionTypeKey, SearchActionShowSearch}});
}

void OrvixSearchChoiceScreen::finishToggle(ui::TableView& table, const ui::IndexPath& indexPath, bool accepted) {
    if (accepted) {
        // The reload asks the data source for the row again, which gives a cell with the new
        // state.
        table.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
    } else if (auto header = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(table.headerViewForSection(indexPath.section))) {
        auto content = header->contentView();
        // Without a header view for the section a refusal shows nothing beyond the row being
        // deselected.
        content->setBackgroundColor(ui::Color::redColor());
        // The screen can close before the delay ends, so the timer holds both the screen and the
        // header weakly and does nothing if either is gone.
        std::weak_ptr<OrvixSearchChoiceScreen> weak = std::dynamic_pointer_cast<OrvixSearchChoiceScreen>(shared_from_this());
        std::weak_ptr<ui::View> weakContent = content;
        base::DispatchQueue::main()->after(kRefusalFlashSeconds, [weak, weakContent] {
            auto self = weak.lock();
            auto view = weakContent.lock();
            if (self && view) self->resetHeaderView(view);
        });
    }
    // Done for both outcomes: a tap is a command, and the row must not stay highlighted.
    table.deselectRowAtIndexPath(indexPath, false);
}

void OrvixSearchChoiceScreen::resetHeaderView(const std::shared_ptr<ui::View>& contentView) {
    // The standard style is applied again instead of restoring a remembered colour; after two
    // quick refusals the remembered colour could be the red.
    if (contentView) BrandingStyle::applyLightViewStyle(*contentView);
}

ui::TableViewCellEditingStyle OrvixSearchChoiceScreen::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                                            const ui::IndexPath&) {
    // No delete or insert control appears on the rows of a table in editing mode, which the
    // modality screen uses for reordering.
    return ui::TableViewCellEditingStyle::None;
}

}  // namespace orvix
