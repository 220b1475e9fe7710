// qz_workers: the counting workers the process keeps, and a job's items
// shared out between them and the calling thread. The tree's counts, the
// split search and the application of splits run their parallel work here.
#pragma once

#include "qz_ctx.h"

#include <cstddef>
#include <functional>

// Shares per partition of parallel work: a worker late to start leaves
// only small pieces for the others to take.
enum { SHARES_PER_PART = 4 };

// The threads a shared job of ctx may use: its partitions when set, else
// qz_worker_count(); at least 1.
int qz_share_parts(const qz_ctx *ctx);

// Runs work(slot, j) once for every j < n: on the calling thread (slot 0)
// and on up to parts - 1 of the counting workers the process keeps (slots
// 1, 2, ...), whichever takes j first. between() runs on the calling
// thread after each of its own items and every 20 ms while it waits for
// the workers to finish theirs (the place for progress, yield and
// cancel). With one part, or when another thread's job holds the workers,
// the calling thread does all.
void qz_share_out(int parts, size_t n, const std::function<void(int, size_t)> &work,
                  const std::function<void()> &between);
