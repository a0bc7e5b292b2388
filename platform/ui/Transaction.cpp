#include "platform/ui/Transaction.h"

#include <mutex>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

namespace ui {

namespace {

thread_local std::vector<bool> transactionStack;

struct PendingLayers {
    std::mutex lock;
    std::vector<std::weak_ptr<Layer>> layers;
    bool passPosted = false;  // one pass on the main loop serves every layer that asks before it runs
};

PendingLayers& pending() {
    static PendingLayers* instance = new PendingLayers;  // never destroyed: layers may die during static teardown
    return *instance;
}

}  // namespace

void Transaction::begin() { transactionStack.push_back(disableActions()); }

void Transaction::commit() {
    if (!transactionStack.empty()) transactionStack.pop_back();
}

void Transaction::setDisableActions(bool disable) {
    if (!transactionStack.empty()) transactionStack.back() = disable;
}

bool Transaction::disableActions() { return !transactionStack.empty() && transactionStack.back(); }

int Transaction::depth() { return static_cast<int>(transactionStack.size()); }

void Transaction::schedule(const std::shared_ptr<Layer>& layer) {
    auto& p = pending();
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // A loop that is not pumped (a tool, a benchmark) would let the list of gone layers grow.
        if (p.layers.size() >= 4096) std::erase_if(p.layers, [](const auto& weak) { return weak.expired(); });
        p.layers.push_back(layer);
        post = !p.passPosted;
        p.passPosted = true;
    }
    if (post) base::RunLoop::main().post([] { Transaction::flush(); });
}

bool Transaction::hasPendingWork() {
    auto& p = pending();
    std::lock_guard<std::mutex> guard(p.lock);
    for (const auto& weak : p.layers)
        if (auto layer = weak.lock(); layer && (layer->needsLayout() || layer->needsDisplay())) return true;
    return false;
}

void Transaction::flush() {
    // Layout can ask for more layout or drawing; a few rounds settle any sane tree and stop a runaway one.
    for (int round = 0; round < 16; ++round) {
        std::vector<std::weak_ptr<Layer>> batch;
        {
            auto& p = pending();
            std::lock_guard<std::mutex> guard(p.lock);
            batch.swap(p.layers);
            p.passPosted = false;
        }
        if (batch.empty()) return;
        std::vector<std::shared_ptr<Layer>> layers;
        layers.reserve(batch.size());
        for (auto& weak : batch)
            if (auto layer = weak.lock()) layers.push_back(std::move(layer));
        for (auto& layer : layers) layer->layoutIfNeeded();
        for (auto& layer : layers) layer->displayIfNeeded();
    }
}

ScopedTransaction::ScopedTransaction(bool disableActions) {
    Transaction::begin();
    Transaction::setDisableActions(disableActions);
}

ScopedTransaction::~ScopedTransaction() { Transaction::commit(); }

}  // namespace ui
