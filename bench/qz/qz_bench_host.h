// Engine instance that the qz benchmarks import and grow under: a context in
// the handle bank with no host callbacks.
#pragma once

#include "qz_ctx.h"
#include "qz_hdl.h"

struct bench_host {
    int handle = -1;
    qz_ctx *ctx = nullptr;
    bench_host()
    {
        ctx = qz_ctx_create();
        hdl_alloc(&qz_handles, HDL_INST, ctx, &handle);
        ctx->handle = handle;
    }
    ~bench_host()
    {
        hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }
    bench_host(const bench_host &) = delete;
    bench_host &operator=(const bench_host &) = delete;
};
