#pragma once
// A diagnostic page: the whole application-state tree of the viewer's remote session as indented XML text,
// followed live while the page is on screen. It refreshes before and after it appears and, between appearing and
// disappearing, on every change anywhere in the tree (a child-changed handler on "/", which the framework calls
// on the main thread after each change or batch). dumpStateButton ("Dump State" in the bar) queues "DumpState" on
// the framework's web client; doneButton asks the delegate to close the page (a pushed page is left by its back
// button).
//
// The framework is held weakly: once the session is gone the page shows an empty text and sends nothing. The
// delegate is held weakly. Main thread only.
#include <memory>
#include <string>

#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"

namespace zentile {

class ZTFramework;
class ZTValueChangedEventArgs;

}  // namespace zentile

namespace orvix {

class AppStateViewController : public TextViewController {
public:
    using Ref = std::shared_ptr<AppStateViewController>;
    // initWithFramework:
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework);
    // initWithFramework:text: (the text is not used: the page's text always comes from the tree).
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework, const std::string& text);
    ~AppStateViewController() override;

    std::shared_ptr<TovPresentedViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TovPresentedViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<zentile::ZTFramework> framework() const { return _framework.lock(); }

    void ztAppStateChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void doneButton();
    void dumpStateButton();
    // Rebuilds the whole text from the tree.
    void refresh();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    AppStateViewController() = default;
    void stopFollowing();

    std::weak_ptr<TovPresentedViewControllerDelegate> _delegate;
    std::weak_ptr<zentile::ZTFramework> _framework;
    // The state manager the handler was added to, so that the same one loses it.
    std::weak_ptr<base::Object> _followed;
};

}  // namespace orvix
