/*
 * Table-driven text files: writing and reading a record with n elements of
 * a growing array (each an int, a double and a text), to show that both
 * stay linear in n.
 *
 *  BM_Write/n   write the record (tracked streams); counter bytes
 *  BM_Read/n    read it into a fresh record and free the array
 * Compare the time per element across n (counter ns_per_element).
 */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tov/tov_mem.h"
#include "tov/tov_txt.h"

namespace {

struct pad {
    int id;
    double size;
    char name[16];
};
struct board {
    pad *pads;
    int count;
    char title[32];
};
// The field tables pair the address of a member here with the address of its model, which fixes
// the member's offset. The benchmarks then pass other objects, b and back, with the same tables.
pad pad_model;
board board_model;

// The 16 repeats the size of pad::name and must change with it. The all-null row ends the table.
const fields pad_fields[] = {
    {"id", TOV_TXT_INT, "0", (void *)&pad_model.id, (void *)&pad_model, 0, 0, nullptr, nullptr,
     nullptr, nullptr},
    {"size", TOV_TXT_DOUBLE, "0", (void *)&pad_model.size, (void *)&pad_model, 0, 0, nullptr,
     nullptr, nullptr, nullptr},
    {"name", TOV_TXT_STRING, "", (void *)&pad_model.name, (void *)&pad_model, 16, 0, nullptr,
     nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};
// The array row ties three things together: the element size, the count member that goes with the
// pointer, and the table describing one element.
const fields board_fields[] = {
    {"title", TOV_TXT_STRING, "", (void *)&board_model.title, (void *)&board_model, 32, 0,
     nullptr, nullptr, nullptr, nullptr},
    {"pad", TOV_TXT_ARRAY, nullptr, (void *)&board_model.pads, (void *)&board_model,
     (int)sizeof(pad), 0, nullptr, nullptr, (void *)&board_model.count, pad_fields},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// The process id keeps concurrent runs apart, and n keeps the sizes apart: process 42 with n =
// 1000 gets /tmp/bench_txt_42_1000.txt.
std::string scratch_path(int n)
{
    return "/tmp/bench_txt_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".txt";
}

// The returned board borrows the storage of pads, so the caller must keep the vector alive and not
// resize it while the board is in use.
board make_board(std::vector<pad> &pads, int n)
{
    pads.resize((size_t)n);
    for (int i = 0; i < n; i++) {
        pads[(size_t)i].id = i;
        pads[(size_t)i].size = 0.125 * i;
        // The largest registered n, 100000, ends at "pad99999", 9 bytes with the terminator, so no
        // name is cut.
        snprintf(pads[(size_t)i].name, sizeof pads[(size_t)i].name, "pad%d", i);
    }
    board b{pads.data(), n, "bench"};
    return b;
}

void BM_Write(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::vector<pad> pads;
    board b = make_board(pads, n);
    std::string path = scratch_path(n);
    for (auto _ : state) {
        if (tov__txt_write_simple(path.c_str(), &b, board_fields, 2) != 0)
            state.SkipWithError("write failed");
    }
    // Measured after the timed loop; if the file can't be opened, the counter is left out.
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp != nullptr) {
        fseek(fp, 0, SEEK_END);
        state.counters["bytes"] = (double)ftell(fp);
        fclose(fp);
    }
    // The rate is n times the iterations over the elapsed time, then inverted to seconds per
    // element: n = 1000 and 10 iterations in 0.02 s give 2e-6.
    state.counters["ns_per_element"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
    unlink(path.c_str());
}

void BM_Read(benchmark::State &state)
{
    int n = (int)state.range(0);
    std::vector<pad> pads;
    board b = make_board(pads, n);
    std::string path = scratch_path(n);
    // Written once before the loop, so the timing covers only reading and freeing.
    if (tov__txt_write_simple(path.c_str(), &b, board_fields, 2) != 0) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        board back;
        if (tov__txt_read_simple(path.c_str(), &back, board_fields, nullptr, 2) != 0 ||
            back.count != n) {
            state.SkipWithError("read failed");
            // Leaving the loop rather than the function still reaches the unlink below.
            break;
        }
        // Each read yields a new array, so it is freed in every iteration.
        TOV_FREE(back.pads);
    }
    state.counters["ns_per_element"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
    unlink(path.c_str());
}

BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
