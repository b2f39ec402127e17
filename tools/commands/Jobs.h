#pragma once
// Works of a run done several at once (--jobs): each on a thread of its own, taken in order;
// no new one starts once the run is interrupted.
#include <cstddef>
#include <functional>

namespace kestrum::cli {

class TerminalDialogs;

// Runs work(0) ... work(count - 1) on up to jobs threads; with a terminal, one progress line for
// the whole run when jobs > 1. The exit status: 130 when one was interrupted, else the last
// non-zero status of a work, else 0.
int runJobs(size_t count, unsigned jobs, TerminalDialogs& terminal, const std::function<int(size_t)>& work);

// The same, with report(i) called for each work done, in the order of the works whatever the
// jobs (one at a time, on the thread that finished the last of them): what a run of several
// jobs says is what one job says.
int runJobsInOrder(size_t count, unsigned jobs, TerminalDialogs& terminal, const std::function<int(size_t)>& work,
                   const std::function<void(size_t)>& report);

}  // namespace kestrum::cli
