#pragma once

// The profile's scores on the standard score's scale, so that its
// all-threads step reads beside the standard multi-core score: a run of the
// profiled workload scores what a run of the standard one would at the same
// pace, 120000 / seconds scaled by the share of the standard's work it does.
// The work is what the known images' tables say each tile traced.

#include "bench/known_image.h"
#include "bench/workloads.h"

namespace tessaron {

// The rays of every tile of workload over those of standard; 0 when standard traced none.
double work_ratio(const KnownImage& workload, const KnownImage& standard);

// 120000 / seconds * ratio; 0 for a run of no time (or not a number).
double scaled_score(double seconds, double ratio);

// The work of profiled over that of recorded, the workload whose score is
// the standard one: a sixteenth or so in the shipped programs, 1 in their
// test builds, which profile their standard workload. Without a table of
// recorded (a measurement build's workload), the shipped standard's; 0
// without one of profiled. The defaults are taken where it is called, not in
// bench, which is built once for every program (see workloads.h).
double profile_work_ratio(const Workload& profiled = profiled_workload(),
                          const Workload& recorded = recorded_workload());

// A run of the profiled workload that took seconds, on the standard score's scale.
double profile_score(double seconds, double ratio = profile_work_ratio());

} // namespace tessaron
