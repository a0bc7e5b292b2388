// The state tree's hot paths: the difference sent to the server (pruned by versions, beside a full comparison),
// applying a received script (beside the bare writes it amounts to), and handler dispatch with many registered
// paths (beside a table of one).
//
// The difference's cost should follow the changes, not the tree: the paired figures compare a 111k-node tree
// with an 11k-node tree of the same depth (5 levels), and wide trees (fanout 100) with narrow ones (fanout 10)
// of about the same size, each with ten changed leaves. The cost of each element the difference visits should not
// grow with the number of its children either: BM_PairedDifferencePerElementWideOverNarrow compares fanout 18
// with fanout 10 at the same depth.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"
#include "Zentile/State/ZTXmlState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "PairedTiming.h"

using namespace zentile;

namespace {

constexpr int kFanout = 10;

// A tree of `levels` levels below the root, ten named children per element, leaves with text.
void grow(const ZTXmlElement::Ref& element, int levels) {
    for (int i = 0; i < kFanout; ++i) {
        auto child = element->addChild(ZTXmlElement::elementWithName("C" + std::to_string(i)));
        if (levels > 1)
            grow(child, levels - 1);
        else
            child->addTextContent(std::to_string(i));
    }
}

ZTXmlElement::Ref tree(int levels) {
    auto root = ZTXmlElement::elementWithName("ApplicationState");
    grow(root, levels);
    return root;
}

std::vector<std::string> leafPaths(int levels, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
        std::string path;
        for (int l = 0; l < levels; ++l) path += "/C" + std::to_string(random() % kFanout);
        paths.push_back(path);
    }
    return paths;
}

std::int64_t nodes(int levels) {
    std::int64_t total = 0, width = 1;
    for (int l = 0; l < levels; ++l) total += (width *= kFanout);
    return total;
}

// levels 4: 11 110 elements; levels 5: 111 110.
void differenceOfTenChangedLeaves(benchmark::State& bench, bool pruned) {
    const int levels = static_cast<int>(bench.range(0));
    auto state = ZTXmlState::create();
    state->initialize(tree(levels));
    auto server = state->getTree("/");
    const auto threshold = state->version();
    for (const auto& path : leafPaths(levels, 10, 7)) state->setValue(path, "changed");
    std::size_t entries = 0;
    for (auto _ : bench) {
        auto script = state->difference(server, pruned ? threshold : 0);
        entries = script->childCount();
        benchmark::DoNotOptimize(script);
    }
    bench.counters["nodes"] = static_cast<double>(nodes(levels));
    bench.counters["entries"] = static_cast<double>(entries);
}

void BM_DifferencePrunedByVersion(benchmark::State& bench) { differenceOfTenChangedLeaves(bench, true); }
void BM_DifferenceFullComparison(benchmark::State& bench) { differenceOfTenChangedLeaves(bench, false); }
BENCHMARK(BM_DifferencePrunedByVersion)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DifferenceFullComparison)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

// A state whose tree has the given fanout at each level below the root (children "C0", "C1", ...; leaves with
// text), the server's copy taken, then ten leaves changed.
struct ShapedDifference {
    std::shared_ptr<ZTXmlState> state = ZTXmlState::create();
    ZTXmlElement::Ref server;
    std::int64_t threshold = 0;
    std::int64_t nodes = 0;

    explicit ShapedDifference(const std::vector<int>& fanouts, unsigned seed = 7) {
        auto root = ZTXmlElement::elementWithName("ApplicationState");
        std::vector<ZTXmlElement::Ref> level{root};
        for (std::size_t l = 0; l < fanouts.size(); ++l) {
            std::vector<ZTXmlElement::Ref> next;
            for (const auto& parent : level)
                for (int i = 0; i < fanouts[l]; ++i) {
                    auto child = parent->addChild(ZTXmlElement::elementWithName("C" + std::to_string(i)));
                    if (l + 1 == fanouts.size()) child->addTextContent(std::to_string(i));
                    next.push_back(child);
                }
            nodes += static_cast<std::int64_t>(next.size());
            level = std::move(next);
        }
        state->initialize(root);
        server = state->getTree("/");
        threshold = state->version();
        std::mt19937 random(seed);
        for (int n = 0; n < 10; ++n) {
            std::string path;
            for (int fanout : fanouts) path += "/C" + std::to_string(random() % static_cast<unsigned>(fanout));
            state->setValue(path, "changed");
        }
    }
    void operator()() const { benchmark::DoNotOptimize(state->difference(server, threshold)); }

    // The elements the difference visits: those stamped after the threshold (the changed leaves and their
    // ancestors).
    std::int64_t visited() const {
        std::int64_t count = 0;
        std::vector<ZTXmlElement::Ref> pending{state->getTree("/")};
        while (!pending.empty()) {
            auto element = pending.back();
            pending.pop_back();
            if (element->version() <= threshold) continue;
            ++count;
            for (const auto& child : element->contentView())
                if (child->type() == ZTXmlNodeKindElement) pending.push_back(child);
        }
        return count;
    }
};

// Ours: 111 110 nodes, fanout 10 on 5 levels; baseline: 11 111 nodes on 5 levels (one child at the top).
void BM_PairedDifferenceLargeOverSmallSameDepth(benchmark::State& bench) {
    const ShapedDifference large({10, 10, 10, 10, 10}), small({1, 10, 10, 10, 10});
    bench::runPaired(bench, large, small);
    bench.counters["ours_nodes"] = static_cast<double>(large.nodes);
    bench.counters["base_nodes"] = static_cast<double>(small.nodes);
}
BENCHMARK(BM_PairedDifferenceLargeOverSmallSameDepth)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Ours: wide (fanout 100 where the narrow tree has 10); baseline: narrow, of about the same number of nodes.
void BM_PairedDifferenceWideOverNarrow(benchmark::State& bench) {
    const bool large = bench.range(0) != 0;
    const ShapedDifference wide(large ? std::vector<int>{100, 100, 10} : std::vector<int>{100, 110});
    const ShapedDifference narrow(large ? std::vector<int>{10, 10, 10, 10, 10} : std::vector<int>{10, 10, 10, 10});
    bench::runPaired(bench, wide, narrow);
    bench.counters["ours_nodes"] = static_cast<double>(wide.nodes);
    bench.counters["base_nodes"] = static_cast<double>(narrow.nodes);
}
BENCHMARK(BM_PairedDifferenceWideOverNarrow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Ours: fanout 18 on 4 levels; baseline: fanout 10 on 4 levels; ten changed leaves each. "ratio" is the time per
// visited element of ours over the baseline's (the figure to quote; "goal" the most it may be).
void BM_PairedDifferencePerElementWideOverNarrow(benchmark::State& bench) {
    const ShapedDifference wide({18, 18, 18, 18}), narrow({10, 10, 10, 10});
    bench::runPaired(bench, wide, narrow);
    const auto oursVisited = static_cast<double>(wide.visited());
    const auto baseVisited = static_cast<double>(narrow.visited());
    bench.counters["ratio"] = bench.counters["ratio"] * baseVisited / oursVisited;
    bench.counters["goal"] = 1.1;
    bench.counters["ours_visited"] = oursVisited;
    bench.counters["base_visited"] = baseVisited;
}
BENCHMARK(BM_PairedDifferencePerElementWideOverNarrow)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole client round: ten writes through the manager, then the difference that also advances the server's copy.
void BM_ApplicationStateWriteTenAndDifference(benchmark::State& bench) {
    const int levels = static_cast<int>(bench.range(0));
    auto state = ZTApplicationState::create();
    state->initialize(tree(levels));
    state->clearChanges();
    const auto paths = leafPaths(levels, 10, 11);
    int round = 0;
    for (auto _ : bench) {
        const std::string value = std::to_string(++round);
        for (const auto& path : paths) state->setAppStatePathWithValue(path, value);
        benchmark::DoNotOptimize(state->difference());
        base::RunLoop::main().runOnce();  // the listeners' posted notices
    }
    bench.counters["nodes"] = static_cast<double>(nodes(levels));
}
BENCHMARK(BM_ApplicationStateWriteTenAndDifference)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

ZTXmlElement::Ref scriptOf(const std::vector<std::string>& paths, const std::string& value) {
    auto script = ZTXmlElement::elementWithName("DiffScript");
    for (const auto& path : paths) XmlDifference::appendModifyDiff(path + "/", false, value, script);
    return script;
}

// A received script of 1 000 text modifications, applied in place.
void BM_ApplyScript1000(benchmark::State& bench) {
    auto target = tree(4);
    const auto paths = leafPaths(4, 1000, 3);
    auto scripts = std::vector<ZTXmlElement::Ref>{scriptOf(paths, "a"), scriptOf(paths, "b")};
    int round = 0;
    for (auto _ : bench) {
        XmlDifference::ChangeSet changeSet;
        changeSet.reserve(1000);
        XmlDifference::mergeInPlace(target, scripts[++round % 2], &changeSet);
        benchmark::DoNotOptimize(changeSet);
    }
    bench.SetItemsProcessed(bench.iterations() * 1000);
}
BENCHMARK(BM_ApplyScript1000)->Unit(benchmark::kMicrosecond);

// Baseline: the same 1 000 writes done directly.
void BM_ApplyBareWrites1000(benchmark::State& bench) {
    auto target = tree(4);
    const auto paths = leafPaths(4, 1000, 3);
    int round = 0;
    for (auto _ : bench) {
        const std::optional<std::string> value = (++round % 2) ? "a" : "b";
        for (const auto& path : paths) {
            auto element = target->resolvePath(path, true);
            element->replaceText(value);
            element->updateVersion();
        }
    }
    bench.SetItemsProcessed(bench.iterations() * 1000);
}
BENCHMARK(BM_ApplyBareWrites1000)->Unit(benchmark::kMicrosecond);

// The same script as a server's part: both trees, one batch, its records dispatched.
void BM_ApplicationStateMerge1000(benchmark::State& bench) {
    auto state = ZTApplicationState::create();
    state->initialize(tree(4));
    state->clearChanges();
    const auto paths = leafPaths(4, 1000, 3);
    auto scripts = std::vector<ZTXmlElement::Ref>{scriptOf(paths, "a"), scriptOf(paths, "b")};
    int round = 0;
    for (auto _ : bench) {
        state->merge(scripts[++round % 2]);
        base::RunLoop::main().runOnce();
    }
    bench.SetItemsProcessed(bench.iterations() * 1000);
}
BENCHMARK(BM_ApplicationStateMerge1000)->Unit(benchmark::kMicrosecond);

// A received script of `range(0)` entries that each append one child: the next "#k" position of an ordered list,
// or a new name. Each entry costs the same whatever the list's length, so the time per item stays flat as the
// script grows.
ZTXmlElement::Ref appendScript(int count, bool ordinals) {
    auto script = ZTXmlElement::elementWithName("DiffScript");
    for (int k = 0; k < count; ++k) {
        const std::string path = ordinals ? "/L/#" + std::to_string(k) : "/M/N" + std::to_string(k);
        XmlDifference::appendInsertDiff(path, false, ZTXmlElement::elementWithName("V", std::to_string(k)), script);
    }
    return script;
}

void appendScriptMerged(benchmark::State& bench, bool ordinals) {
    const int count = static_cast<int>(bench.range(0));
    const auto script = appendScript(count, ordinals);
    for (auto _ : bench) {
        bench.PauseTiming();
        auto state = ZTApplicationState::create();
        state->initialize(ZTXmlElement::createWithXMLString(
            "<ApplicationState><L OrderedChildName=\"I\"/><M/></ApplicationState>"));
        state->clearChanges();
        base::RunLoop::main().runOnce();
        bench.ResumeTiming();
        state->merge(script);
        bench.PauseTiming();
        base::RunLoop::main().runOnce();
        state.reset();
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * count);
}

void BM_MergeAppendingOrdinals(benchmark::State& bench) { appendScriptMerged(bench, true); }
void BM_MergeAppendingNames(benchmark::State& bench) { appendScriptMerged(bench, false); }
BENCHMARK(BM_MergeAppendingOrdinals)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAppendingNames)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Baseline: the same children appended directly, once to each of two trees.
void BM_AppendChildrenDirectly(benchmark::State& bench) {
    const int count = static_cast<int>(bench.range(0));
    for (auto _ : bench) {
        for (int tree = 0; tree < 2; ++tree) {
            auto list = ZTXmlElement::elementWithName("L");
            for (int k = 0; k < count; ++k) list->addChild(ZTXmlElement::elementWithName("I", std::to_string(k)));
            benchmark::DoNotOptimize(list);
        }
    }
    bench.SetItemsProcessed(bench.iterations() * count);
}
BENCHMARK(BM_AppendChildrenDirectly)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

class Counter : public base::Object {
public:
    static std::shared_ptr<Counter> create() { return std::shared_ptr<Counter>(new Counter()); }
    void onChange(std::shared_ptr<ZTValueChangedEventArgs>) { ++calls; }
    long calls = 0;

private:
    Counter() = default;
};

// One write with `range(0)` value-changed handlers registered on distinct paths (plus child-changed handlers on
// every tenth), the matching handler's call run on the main loop.
void BM_HandlerDispatch(benchmark::State& bench) {
    const int registered = static_cast<int>(bench.range(0));
    auto manager = ZTXmlStateManager::create();
    manager->initialize(tree(3));
    auto counter = Counter::create();
    const base::Selector action(&Counter::onChange, "onChange:");
    std::vector<std::string> paths;
    for (int i = 0; i < registered; ++i) {
        const std::string path = "/C" + std::to_string(i % 10) + "/C" + std::to_string((i / 10) % 10) + "/C" +
                                 std::to_string((i / 100) % 10) + (i >= 1000 ? "/X" + std::to_string(i) : "");
        paths.push_back(path);
        manager->addValueChangedHandler(path, counter, action);
        if (i % 10 == 0) manager->addChildChangedHandler(path.substr(0, path.rfind('/')), counter, action);
    }
    base::RunLoop::main().runOnce();
    int round = 0;
    for (auto _ : bench) {
        manager->setValue(paths[round % paths.size()], std::to_string(round));
        ++round;
        base::RunLoop::main().runOnce();
    }
    bench.counters["calls/write"] = static_cast<double>(counter->calls) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_HandlerDispatch)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
