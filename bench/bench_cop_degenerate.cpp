/*
 * The degenerate arrangements one by one: each row of the table the tests
 * check (tests/mat/boolean/cop_degenerate.h) is united, intersected or cut
 * as its operands say, in normal and in ultra-high precision, at the
 * origin and near 2^28.  A retry costs a whole pass; timing the rows apart
 * keeps it from being averaged away, and the counters say how many tries
 * failed and whether the last try was needed.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/mat/boolean/cop_degenerate.h"
#include "mat/boolean/mat_cop.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"

namespace {

void BM_Degenerate(benchmark::State &state, int row, int prec, int at)
{
    const std::vector<degenerate_row> rows = degenerate_rows(at, at);
    const degenerate_row &r = rows[row];
    mat__cop_set_accuracy(prec);
    const mat_cop_try_stats before = *mat_cop_tries();
    int status = 0;
    for (auto _ : state) {
        std::vector<cont_op> ops = r.ops; /* the tries may rewrite the operands */
        mat_cont_struc *res = nullptr;
        status |= mat__cop_do(ops.data(), (int)ops.size(), &res, nullptr);
        if (res)
            mat__cont_free(res);
    }
    const mat_cop_try_stats &now = *mat_cop_tries();
    const double calls = (double)(now.calls - before.calls);
    state.counters["failed_tries_per_call"] = calls > 0 ? (double)(now.tries - before.tries) / calls : 0;
    state.counters["last_tries"] = (double)(now.last_try - before.last_try);
    state.counters["status"] = status;
    mat__cop_set_normal_prec();
}

const int registered = [] {
    const std::vector<degenerate_row> rows = degenerate_rows(0, 0);
    for (int row = 0; row < (int)rows.size(); row++)
        for (int prec = 0; prec < 2; prec++)
            for (int at : {0, 1 << 28}) {
                std::string name = std::string("BM_Degenerate/") + rows[row].name + (prec ? "/ultra" : "/normal") +
                                   (at ? "/far" : "/origin");
                for (char &c : name)
                    if (c == ' ')
                        c = '_';
                benchmark::RegisterBenchmark(name.c_str(), BM_Degenerate, row, prec, at)
                    ->Unit(benchmark::kMicrosecond);
            }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
