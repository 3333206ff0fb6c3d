/*
 * The memory manager with its small-block cache (the default), with the
 * cache switched off by the lfh flag, and in its reference mode (no cache,
 * free entries taken along their chain): the same random operations give
 * the same statuses, records, statistics and report files.  The operations:
 * malloc, calloc, realloc (to null, growing, shrinking, of shared blocks),
 * link_add, link_get, free, a second free, a free of a pointer into a
 * block, a damaged start or end sentinel, validate, mark, report, heap
 * compaction, and a stretch with a host manager installed.
 *
 * Three things differ by design and are checked as such: the highest
 * address (an address; the summary line's figure is masked), the report's
 * count of resizes that moved a block (the C library decides whether a
 * block grows in place; masked), and a second free of
 * a block that waits in the cache, which the cleared sentinel refuses with
 * 1002 where a block given back to the C library is refused as unknown
 * with 1003; the transcript records which it was.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/tov_mem.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kOps = 60000;
#else
constexpr int kOps = 1000000;
#endif

enum Mode { CACHED, LFH_OFF, REFERENCE };

struct Block {
    unsigned char *p;
    int size;
    int holders;
};

/* Host manager of the external stretch: the C library, counted. */
int host_calls = 0;
void *host_malloc(int size, int, const char *, int) { host_calls++; return malloc((size_t)size + 1); }
void *host_calloc(int n, int size, int, const char *, int) { host_calls++; return calloc((size_t)n * (size_t)size + 1, 1); }
void *host_realloc(void *p, int size, int, const char *, int) { host_calls++; return realloc(p, (size_t)size + 1); }
void host_free(void *p, int, const char *, int) { host_calls++; free(p); }
int host_link_add(void *) { host_calls++; return 0; }
int host_link_get(void *, int *count) { host_calls++; *count = 1; return 0; }

class MemRun {
  public:
    MemRun(Mode mode, std::string report_path) : mode(mode), path(std::move(report_path)) {}
    int second_frees_cached = 0, second_frees_unknown = 0;

    std::vector<std::string> go(int ops, unsigned seed)
    {
        EXPECT_EQ(tov__mem_test_reset(mode == REFERENCE), 0);
        if (mode != CACHED)
            tov__mem_set_lfh_flag(1);
        rng.seed(seed);
        for (int op = 0; op < ops && !::testing::Test::HasFatalFailure(); op++) {
            step(op, ops);
            flush_records("op " + std::to_string(op));
        }
        while (!live.empty())
            release(0);
        flush_records("end");
        stats("end");
        return out;
    }

  private:
    Mode mode;
    std::string path;
    std::mt19937 rng;
    std::vector<Block> live;
    std::vector<std::string> out;

    void note(const std::string &s) { out.push_back(s); }

    void flush_records(const std::string &where)
    {
        for (const log_record_seen &r : log_recorder::records())
            note(where + " |" + r.type + "|" + r.text);
        log_recorder::clear();
    }

    void stats(const std::string &where)
    {
        tov_mem_info info;
        ASSERT_EQ(tov__mem_get_info(&info), 0);
        note(where + " stats " + std::to_string(info.alloc_num) + " " + std::to_string(info.alloc_size) + " " +
             std::to_string(info.malloc_buf_num) + " " + std::to_string(info.serial) + " " +
             std::to_string(info.lfh));
    }

    int size()
    {
        switch (rng() % 20) {
        case 0: return 0;
        case 1: return 513 + (int)(rng() % 3000);
        case 2: return rng() % 500 == 0 ? 200000 + (int)(rng() % 100000) : (int)(rng() % 600);
        default: return 1 + (int)(rng() % 300);
        }
    }

    void fill(Block &b) { memset(b.p, (int)(b.size & 0xff), (size_t)b.size); }

    void check(const Block &b)
    {
        for (int i = 0; i < b.size; i += 1 + b.size / 7)
            ASSERT_EQ(b.p[i], (unsigned char)(b.size & 0xff));
    }

    /* Frees one holder of live block i. */
    void release(size_t i)
    {
        Block &b = live[i];
        check(b);
        tov__mem_free(b.p, 1, "eq.cpp", 100);
        if (--b.holders == 0) {
            live[i] = live.back();
            live.pop_back();
        }
    }

    void step(int op, int ops)
    {
        size_t pick = live.empty() ? 0 : rng() % live.size();
        int kind = live.size() < 4 ? 0 : (int)(rng() % 100);
        if (op == ops / 2) {
            external_stretch();
            return;
        }
        if (kind < 30) { /* malloc or calloc */
            Block b = {nullptr, size(), 1};
            b.p = (unsigned char *)(kind & 1 ? tov__mem_calloc(b.size, 1, 1, "eq.cpp", 1)
                                             : tov__mem_malloc(b.size, 1, "eq.cpp", 2));
            ASSERT_NE(b.p, nullptr);
            if (kind & 1) {
                for (int i = 0; i < b.size; i++)
                    ASSERT_EQ(b.p[i], 0);
            }
            fill(b);
            live.push_back(b);
        } else if (kind < 42) { /* realloc, shared blocks included */
            Block b = live[pick];
            check(b);
            int n = size();
            unsigned char *q = (unsigned char *)tov__mem_realloc(b.p, n, 1, "eq.cpp", 3);
            ASSERT_NE(q, nullptr);
            int kept = n < b.size ? n : b.size;
            for (int i = 0; i < kept; i += 1 + kept / 7)
                ASSERT_EQ(q[i], (unsigned char)(b.size & 0xff));
            Block nb = {q, n, 1};
            fill(nb);
            if (b.holders > 1)
                live[pick].holders--;
            else
                live[pick] = live.back(), live.pop_back();
            live.push_back(nb);
        } else if (kind < 48) {
            note("link_add " + std::to_string(tov__mem_link_add(live[pick].p)));
            live[pick].holders++;
        } else if (kind < 52) {
            int count = -1;
            int st = tov__mem_link_get(live[pick].p, &count);
            note("link_get " + std::to_string(st) + " " + std::to_string(count));
        } else if (kind < 85) {
            release(pick);
        } else if (kind < 88) { /* a second free, right after the first */
            Block b = live[pick];
            if (b.holders != 1)
                return;
            check(b);
            tov__mem_free(b.p, 1, "eq.cpp", 4);
            live[pick] = live.back();
            live.pop_back();
            flush_records("op " + std::to_string(op) + " free");
            bool cached = tov__mem_test_cached(b.p) != 0;
            tov__mem_free(b.p, 1, "eq.cpp", 5);
            const std::vector<log_record_seen> &r = log_recorder::records();
            ASSERT_EQ(r.size(), 2u);
            (cached ? second_frees_cached : second_frees_unknown)++;
            if (cached) {
                ASSERT_EQ(mode, CACHED);
                EXPECT_EQ(r[0].check, "(*ssentinel_p) == 0x23242526");
            } else {
                EXPECT_EQ(r[0].check, "cur_malloc_buf->p == p");
            }
            EXPECT_EQ(r[1].text, "tov__mem_free/ error at file eq.cpp - line 5\n");
            log_recorder::clear();
            note("second free refused");
        } else if (kind < 90) { /* a pointer into a block */
            int off = 1 + (int)(rng() % 32);
            if (off > live[pick].size)
                return;
            tov__mem_free(live[pick].p + off, 1, "eq.cpp", 6);
            note("link_add inside " + std::to_string(tov__mem_link_add(live[pick].p + off)));
        } else if (kind < 91) { /* a damaged sentinel, seen by free and realloc */
            Block &b = live[pick];
            unsigned char *at = rng() & 1 ? b.p - 8 : b.p + ((b.size + 3) & ~3) + 4;
            unsigned char saved = *at;
            *at ^= 0x5a;
            tov__mem_free(b.p, 1, "eq.cpp", 7);
            note(std::string("realloc damaged ") + (tov__mem_realloc(b.p, 8, 1, "eq.cpp", 8) ? "served" : "refused"));
            if (rng() % 200 == 0)
                note("validate " + std::to_string(tov__mem_validate()));
            *at = saved;
        } else if (kind < 92 && rng() % 500 == 0) { /* the walks over the whole table, now and then */
            switch (rng() % 4) {
            case 0:
                note("validate " + std::to_string(tov__mem_validate()));
                break;
            case 1:
                tov__mem_heap_compact(); /* its figure is the C library's */
                stats("compact");
                break;
            case 2:
                ::testing::internal::CaptureStdout();
                tov__mem_mark((int)(rng() % 2));
                note("mark " + ::testing::internal::GetCapturedStdout());
                break;
            default: {
                ASSERT_EQ(tov__mem_report(path.c_str()), 0);
                std::ifstream in(path);
                std::string line;
                while (std::getline(in, line)) {
                    size_t h = line.find(" highest");
                    if (h != std::string::npos) /* "... bytes - %10lu highest": an address */
                        line = line.substr(0, line.rfind('-', h)) + "- (address) highest";
                    size_t r = line.find(": r=");
                    if (r != std::string::npos) /* whether a resize moved is the C library's choice */
                        line.replace(r + 4, 3, "(m)");
                    note("report " + line);
                }
                break;
            }
            }
        } else if (kind < 92) {
            return;
        } else {
            stats("op " + std::to_string(op));
        }
    }

    /* The lfh flag and a host manager, installed with no block live, take
     * over every entry point until the default manager is restored. */
    void external_stretch()
    {
        while (!live.empty())
            release(0);
        stats("before host");
        ASSERT_EQ(tov__mem_test_reset(mode == REFERENCE), 0);
        if (mode != CACHED)
            tov__mem_set_lfh_flag(1);
        static const tov_mem_manager host = {host_malloc, host_calloc, host_realloc,
                                             host_free,   host_link_add, host_link_get};
        ASSERT_EQ(tov__mem_set_external_manager(&host), 0);
        host_calls = 0;
        for (int i = 0; i < 100; i++) {
            void *p = tov__mem_malloc(size(), 1, "eq.cpp", 9);
            int count = 0;
            tov__mem_link_add(p);
            tov__mem_link_get(p, &count);
            p = tov__mem_realloc(p, size(), 1, "eq.cpp", 10);
            tov__mem_free(p, 1, "eq.cpp", 11);
        }
        note("host calls " + std::to_string(host_calls));
        stats("with host");
        ASSERT_EQ(tov__mem_test_reset(mode == REFERENCE), 0);
        if (mode != CACHED)
            tov__mem_set_lfh_flag(1);
    }
};

TEST(MemEquivalence, CacheOnOffAndReferenceAgree)
{
    log_recorder::install();
    char path[] = "/tmp/corelumeth_memeqXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    MemRun cached_run(CACHED, path);
    std::vector<std::string> cached = cached_run.go(kOps, 77);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_GT(cached_run.second_frees_cached, 0);  /* both kinds of second free were met */
    EXPECT_GT(cached_run.second_frees_unknown, 0);
    std::vector<std::string> off = MemRun(LFH_OFF, path).go(kOps, 77);
    std::vector<std::string> ref = MemRun(REFERENCE, path).go(kOps, 77);
    unlink(path);
    ASSERT_EQ(off.size(), ref.size());
    for (size_t i = 0; i < ref.size(); i++)
        ASSERT_EQ(off[i], ref[i]) << "line " << i;
    /* The cached run differs only in its lfh statistic (0 against 1). */
    ASSERT_EQ(cached.size(), ref.size());
    int differing = 0;
    for (size_t i = 0; i < ref.size(); i++) {
        if (cached[i] == ref[i])
            continue;
        std::string a = cached[i], b = ref[i];
        size_t sa = a.find(" stats "), sb = b.find(" stats ");
        if (sa != std::string::npos && sb != std::string::npos && a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1))
            continue;
        if (++differing < 5)
            ADD_FAILURE() << "line " << i << ":\n  cached:    " << a << "\n  reference: " << b;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(ref.size(), (size_t)kOps / 10);
}

} // namespace
