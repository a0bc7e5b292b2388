#pragma once
// The dictation hand-off for the app controller: the viewer's dictation screen is closed (and its report cleared)
// when the user opens other content, and its session ended first when the user agreed to discard an active
// dictation. A load that needed no question (the reported study's own items, or a series that first shows its
// stacks) keeps an active or unsaved report as it is: only the user's "OK" to the discard question resets it. When
// the session ends, an unsaved report is kept as a draft, and one that cannot be kept is told of.
//
// It holds a weak reference to the app controller (whose viewer and study browser it reaches) and the provider of
// the dictation screen, when one is set. Main thread only.
#include <functional>
#include <memory>

namespace ui {
struct IndexPath;
}

namespace orvix {

class BaseDictationViewController;
class OrvixAppController;

class OrvixDictationHandOff {
public:
    using Provider = std::function<std::shared_ptr<BaseDictationViewController>()>;
    explicit OrvixDictationHandOff(std::weak_ptr<OrvixAppController> app) : _app(std::move(app)) {}

    // The dictation screen the provider answers, else that of the viewer's features manager; none without one.
    std::shared_ptr<BaseDictationViewController> dictationViewController() const;
    void setDictationViewControllerProvider(Provider provider) { _dictationViewControllerProvider = std::move(provider); }
    // The screen's closeDictationControls, then its resetReport; an active or unsaved report is kept as it is.
    void closeDictation() const;
    // The screen's endSession and closeDictationControls, then its report and its draft are discarded.
    void endDictation() const;
    // endDictation, then the series the tracker holds pending is selected in the browser.
    void endDictationAndLoadSeries() const;
    // endDictation, then the browser closes the study at the index path and reloads its table.
    void endDictationAndCloseStudy(const ui::IndexPath& indexPath) const;
    // The viewer's unsaved report, its sections' text included, as a draft of its study for the user and server;
    // with tellKept the reader is also told in one line that it waits for the next sign-in (a report that cannot be
    // kept is told of either way).
    void keepUnsavedReportAsDraft(bool tellKept = false) const;
    // Whatever ends the session: the unsaved report is kept as a draft, and the form told that its session ended.
    void sessionWillEnd() const;

private:
    std::weak_ptr<OrvixAppController> _app;
    Provider _dictationViewControllerProvider;
};

}  // namespace orvix
