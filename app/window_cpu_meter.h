#pragma once

namespace tessaron {

// Processor time, in seconds since the process began, that drawing the window
// has cost: the calling (user interface) thread plus the threads the
// graphics driver draws with. The benchmark's threads are not counted.
// run_going tells whether a run's threads may exist right now; where the
// system cannot name the driver's threads, those seen while no run went are
// the window's. Only differences between calls are meaningful.
double window_cpu_seconds(bool run_going);

} // namespace tessaron
