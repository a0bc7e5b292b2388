#pragma once
// Paired samples for a figure that is a ratio: each iteration times ours and the baseline one after the other
// (the order swaps every iteration), so both see the same load of a shared machine. Each side is timed by the CPU
// time of the calling thread (the work is single-threaded), so that the time the thread spends preempted on a
// loaded machine counts for neither. The benchmark reports the median of each side and the median of the per-pair
// ratios (ours / baseline), which is the figure to quote. Register with ->UseManualTime(); the iteration time is
// the pair's.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// glibc trims the top of its heap whenever a free leaves more than M_TRIM_THRESHOLD unused there, and its dynamic
// mmap threshold moves with the sizes freed: a side that frees a large amount at once (a whole document, a
// quarter-megabyte body) then pays the page faults of taking the memory again on its next round, and the other
// side may not. Both thresholds are fixed once, before any benchmark runs, for both sides alike.
inline const bool kHeapSettled = [] {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class Work>
double secondsOf(Work& work) {
    const double start = threadCpuSeconds();
    work();
    return threadCpuSeconds() - start;
}

// `ours` and `baseline` each do one unit of work (and undo it, where the baseline undoes it too).
template <class Ours, class Baseline>
void runPaired(benchmark::State& state, Ours ours, Baseline baseline) {
    std::vector<double> oursTimes, baselineTimes, ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = secondsOf(ours);
            b = secondsOf(baseline);
        } else {
            b = secondsOf(baseline);
            a = secondsOf(ours);
        }
        oursFirst = !oursFirst;
        oursTimes.push_back(a);
        baselineTimes.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0);
        state.SetIterationTime(a + b);
    }
    state.counters["ours_us"] = median(oursTimes) * 1e6;
    state.counters["base_us"] = median(baselineTimes) * 1e6;
    state.counters["ratio"] = median(ratios);
}

}  // namespace bench
