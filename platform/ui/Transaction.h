#pragma once
// Layer transactions: a per-thread stack of begin/commit pairs whose setting says whether property changes of
// layers run their actions (implicit animations). A nested transaction starts with its parent's setting.
//
// Layout and display are not done at commit: layers that ask for them (setNeedsLayout, setNeedsDisplay) are laid
// out and drawn by flush(). The first layer that asks posts one flush to the main run loop, so the work is done in
// a later pass of that loop, never inside the change; a caller may also flush at once.
#include <memory>

namespace ui {

class Layer;

class Transaction {
public:
    static void begin();
    static void commit();  // an unbalanced commit is ignored
    static void setDisableActions(bool disable);
    static bool disableActions();
    // The depth of explicit transactions on this thread.
    static int depth();

    // Lays out, then draws, every layer that asked for it since the last flush (repeating while layout asks for
    // more, a bounded number of rounds).
    static void flush();
    // Whether any layer waits for layout or display.
    static bool hasPendingWork();

    Transaction() = delete;

private:
    friend class Layer;
    // A layer that now needs layout or display.
    static void schedule(const std::shared_ptr<Layer>& layer);
};

// begin() with actions disabled (or not) on construction, commit() on destruction.
class ScopedTransaction {
public:
    explicit ScopedTransaction(bool disableActions = true);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
};

}  // namespace ui
