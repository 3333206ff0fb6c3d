/*
 * The memory manager and the log on several threads.  The log holds its
 * lock while the host's callback runs, and a callback may allocate; the
 * manager must therefore never write a record while it holds its own lock.
 * Here one thread logs through a callback that allocates while others make
 * the manager refuse frees and resizes, which writes records: with the
 * records written under the manager's lock the threads deadlock (and
 * ThreadSanitizer, CTest label "tsan", reports the inverted lock order).
 */
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "tov/tov_log.h"
#include "tov/tov_mem.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
const int k_rounds = 2000;
#else
const int k_rounds = 20000;
#endif

std::atomic<int> records_seen{0};
std::atomic<int> refusal_records{0};

/* A host callback that allocates and frees a tracked block for every
 * record, as a host copying the text would. */
void allocating_callback(int level, const char *type, const char *format, va_list args)
{
    (void)level;
    (void)args;
    records_seen++;
    if (type != nullptr && strcmp(type, "MEMORY") == 0 && strstr(format, "error at file") != nullptr)
        refusal_records++;
    void *copy = TOV_MALLOC(64);
    if (copy != nullptr)
        TOV_FREE(copy);
}

int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

TEST(MemThreads, RefusalRecordsWhileTheCallbackAllocates)
{
    tov__log_set_log_cb(allocating_callback);
    const int before = live_blocks();
    /* A pointer the manager never handed out, aligned like its blocks: its
     * frees and resizes are refused with records. */
    alignas(16) static char foreign[64];

    auto run = [&]() {
        std::vector<std::thread> threads;
        threads.emplace_back([] {
            for (int i = 0; i < k_rounds; i++)
                tov__log_write("NONE", "record %d", i);
        });
        for (int t = 0; t < 2; t++)
            threads.emplace_back([t] {
                for (int i = 0; i < k_rounds / 4; i++) {
                    void *own = TOV_MALLOC(32 + 16 * t);
                    if ((i + t) % 2 == 0)
                        TOV_FREE(foreign + 16);
                    else if (TOV_REALLOC(foreign + 16, 48) != nullptr)
                        ADD_FAILURE() << "a foreign pointer was resized";
                    TOV_FREE(own);
                }
            });
        for (auto &th : threads)
            th.join();
    };
    /* A deadlock shows as a test that never ends: give it a bound. */
    auto done = std::async(std::launch::async, run);
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        fprintf(stderr, "memory manager and log deadlocked\n");
        _exit(1);
    }
    done.get();

    /* Every refusal wrote its record (free and realloc each one). */
    EXPECT_EQ(refusal_records.load(), 2 * (k_rounds / 4));
    EXPECT_GE(records_seen.load(), k_rounds);
    EXPECT_EQ(live_blocks(), before);
}

} // namespace
