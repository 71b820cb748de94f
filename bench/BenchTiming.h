#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace bench {

// Keeps freed memory in the process, so that runs measure the code rather than the system
// handing pages back and forth (which on a virtual machine varies from run to run).
inline void KeepHeap()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

// The median of several timed runs of fn, in microseconds, each after an untimed preparation.
template <class Prepare, class Fn> double MedianMicros(int runs, Prepare&& prepare, Fn&& fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Fn> double MedianMicros(int runs, Fn&& fn)
{
    return MedianMicros(
        runs, [] {}, fn);
}

// One line for bench/run to collect into its table: "row|WHAT|OURS|REFERENCE|UNIT|BUDGET", where
// BUDGET bounds the ratio of ours to the reference ("<=3", ">=0.9") or, with a unit after it,
// ours itself ("<50 ms").
inline void Row(
    const char* what, double ours, double reference, const char* unit, const char* budget)
{
    std::printf("row|%s|%.6g|%.6g|%s|%s\n", what, ours, reference, unit, budget);
}

// Prints both measurements and their ratio; returns 1 when the ratio is over budget.
inline int Report(
    const char* what, double measured, const char* reference, double referenceMicros, double budget)
{
    const double ratio = measured / referenceMicros;
    char bound[32];
    std::snprintf(bound, sizeof bound, "<=%g", budget);
    Row(what, measured / 1000.0, referenceMicros / 1000.0, "ms", bound);
    std::printf("%-40s %12.0f us\n%-40s %12.0f us\nratio %.2f (budget: at most %.2f) %s\n", what,
        measured, reference, referenceMicros, ratio, budget,
        ratio <= budget ? "ok" : "OVER BUDGET");
    return ratio <= budget ? 0 : 1;
}

} // namespace bench
