// What the benchmarks share: the thread counts of a scaling table, and a console reporter that
// keeps each run's time per voxel for the summary a benchmark prints after its runs.
#ifndef TENSORSTEP_BENCH_SUPPORT_H
#define TENSORSTEP_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "threads.h"

namespace bench_support {

// 1, 2, 4, 8 and every processor this process may run on (those below it).
inline std::vector<int> thread_counts() {
    std::vector<int> counts;
    const int all = available_processors();
    for (int t : {1, 2, 4, 8})
        if (t < all) counts.push_back(t);
    counts.push_back(all);
    return counts;
}

// The console report, keeping the real time per voxel of each run that has a "voxels" counter,
// by the run's name. With --benchmark_repetitions the median stands for the run; the other
// aggregates (mean, stddev, cv) are not times per iteration.
class VoxelSummary : public benchmark::ConsoleReporter {
  public:
    VoxelSummary() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;  // run name -> ns per voxel
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("voxels");
            if (it == r.counters.end() || r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // Real time per iteration, in the run's unit, to ns per voxel.
            const double to_ns = r.time_unit == benchmark::kMillisecond   ? 1e6
                                 : r.time_unit == benchmark::kMicrosecond ? 1e3
                                 : r.time_unit == benchmark::kSecond      ? 1e9
                                                                          : 1.0;
            ns[r.run_name.function_name] = r.GetAdjustedRealTime() * to_ns / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace bench_support

#endif
