/* Compressed buffers and gzip members under a host memory manager that
 * refuses one allocation after another: every refusal gives 802002 and
 * leaves no block behind. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_compress.h"

namespace {

// Checks that running out of memory at any single allocation is reported and leaks nothing. The
// static object installs the refusing manager before main runs the tests. refuse_each then repeats
// an operation, refusing a later allocation each time, until a run needs no refusal; that last run
// leaves real output, which the next operation reads.
struct install_first {
    install_first() { refusing_manager::install(); }
} installed;

std::string sample()
{
    std::string text;
    // At 150000 bytes the text is well above the 65536 of one piece, so allocations for later
    // pieces can be refused too.
    for (int i = 0; text.size() < 150000; i++)
        text += "X" + std::to_string(i * 37 % 100000) + "Y" + std::to_string(i * 91 % 70000) +
                "D01*\n";
    return text;
}

/* Runs `op` with the k-th allocation refused for k = 0, 1, ... until it
 * succeeds; each failure must be 802002 with nothing left allocated. */
template <class Op> void refuse_each(Op op)
{
    for (int k = 0;; k++) {
        // Ends the test if the operation never gets through, instead of looping for ever.
        ASSERT_LT(k, 50);
        refusing_manager::refuse_after = k;
        int live_before = refusing_manager::live;
        int st = op();
        // The counter reads -1 once the refusal has happened; any other value means the operation
        // finished with fewer than k + 1 allocations.
        bool refused = refusing_manager::refuse_after == -1;
        refusing_manager::refuse_after = -1;
        EXPECT_EQ(refusing_manager::live, live_before) << k;
        if (!refused) {
            EXPECT_EQ(st, 0) << k;
            // Success at k = 0 would mean that nothing was allocated through the manager, so
            // nothing was tested.
            EXPECT_GT(k, 0);
            return;
        }
        EXPECT_EQ(st, TOV_COMPRESS_ERR_MEM) << k;
    }
}

TEST(CompressNoMemory, EveryRefusalIsReported)
{
    log_recorder::install();
    std::string in = sample();
    std::vector<char> comp(in.size() + 4096), member(in.size() + 4096), back(in.size());
    int comp_len = 0, member_len = 0, back_len = 0;
    refuse_each([&] {
        // Verification is on, so allocations made while reading back are refused in turn as well.
        return tov__compress_gzip_buffer(-1, 1, in.data(), (int)in.size(), (int)comp.size(),
                                         comp.data(), &comp_len);
    });
    refuse_each([&] {
        return tov__compress_gunzip_buffer(comp.data(), comp_len, (int)back.size(), back.data(),
                                           &back_len);
    });
    EXPECT_EQ(std::string(back.data(), back_len), in);
    refuse_each([&] {
        return tov__compress_write_gzbuffer(3, in.data(), (int)in.size(), (int)member.size(),
                                            member.data(), &member_len);
    });
    refuse_each([&] {
        return tov__compress_read_gzbuffer(member.data(), member_len, (int)back.size(),
                                           back.data(), &back_len);
    });
    EXPECT_EQ(std::string(back.data(), back_len), in);
    EXPECT_GT(log_recorder::count_check("err != Z_MEM_ERROR"), 0);
}

} // namespace
