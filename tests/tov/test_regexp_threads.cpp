/*
 * Regular expressions, "~" filters, keyword text files and product titles
 * on several threads: each thread compiles and matches its own programs,
 * runs filters that alternate between two patterns (the one-entry cache is
 * per thread), and writes and reads its own text file.  Every result must
 * equal the one found on the main thread first, and the cached filter
 * programs must go back to the memory service when their threads end.
 * Built also with ThreadSanitizer (CTest label "tsan").
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "pim/pim_ver.h"
#include "tov/tov_mem.h"
#include "tov/tov_regexp.h"
#include "tov/tov_str.h"
#include "tov/tov_txt.h"

namespace {

const int k_threads = 6;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
const int k_rounds = 20;
#else
const int k_rounds = 200;
#endif

const char *const k_patterns[] = {"^TOP.*",        "L[0-9]+_(GND|VCC)", "(PAD|VIA)[0-9]*$",
                                  "(a|b)*c",       "^(ab)+$",           "x(y?)z|q+",
                                  "[^_]+_[A-Z]+$", "\\.(drl|gbr)$"};
const char *const k_texts[] = {"TOP_SIGNAL", "L12_GND",  "PAD77",     "abababc", "abab",
                               "xz",         "qqq",      "board_TOP", "a.gbr",   "L3_VCCX",
                               "VIA",        "bottom.drl"};
const int k_npat = (int)(sizeof k_patterns / sizeof k_patterns[0]);
const int k_ntext = (int)(sizeof k_texts / sizeof k_texts[0]);

int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

/* The match flag and every group span of each pattern against each text,
 * and the "~" filter answers of two alternating patterns. */
std::string match_table()
{
    std::string out;
    for (int p = 0; p < k_npat; p++) {
        prog *program = nullptr;
        if (tov__regexp_comp(k_patterns[p], &program) != 0)
            return "compile failed";
        for (int t = 0; t < k_ntext; t++) {
            int ok = 0;
            tov__regexp_exec(program, k_texts[t], &ok);
            out += ok ? '1' : '0';
            for (int g = 0; ok && g < TOV_REGEXP_NSUBEXP; g++) {
                if (program->startp[g] != nullptr)
                    out += std::to_string(program->startp[g] - k_texts[t]) + ":" +
                           std::to_string(program->endp[g] - k_texts[t]);
                out += ',';
            }
        }
        TOV_FREE(program);
        out += '\n';
    }
    for (int t = 0; t < k_ntext; t++) {
        out += tov__str_cmp_reg(k_texts[t], "~^[a-z]") ? 'y' : 'n';
        out += tov__str_cmp_reg(k_texts[t], "~[0-9]$") ? 'y' : 'n';
    }
    return out;
}

struct pair_rec {
    int id;
    double size;
    char name[24];
};
pair_rec model;
const fields pair_fields[] = {
    {"id", TOV_TXT_INT, "0", (void *)&model.id, (void *)&model, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"size", TOV_TXT_DOUBLE, "0", (void *)&model.size, (void *)&model, 0, 0, nullptr, nullptr,
     nullptr, nullptr},
    {"name", TOV_TXT_STRING, "", (void *)&model.name, (void *)&model, 24, 0, nullptr, nullptr,
     nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

FILE *plain_open(const char *p, const char *mode) { return fopen(p, mode); }
int plain_close(FILE *fp) { return fclose(fp); }

/* Writes a record and reads it back; true when it came back whole. */
bool text_file_round_trip(int thread, int round)
{
    std::string path = "/tmp/regexp_threads_" + std::to_string(getpid()) + "_" +
                       std::to_string(thread) + ".txt";
    pair_rec out{thread * 1000 + round, 0.5 * round, ""};
    snprintf(out.name, sizeof out.name, "net%d_%d", thread, round);
    pair_rec back;
    memset(&back, 0x5a, sizeof back);
    bool ok = tov__txt_write(path.c_str(), &out, pair_fields, plain_open, plain_close,
                             plain_close, 0, 2) == 0 &&
              tov__txt_read(path.c_str(), &back, pair_fields, plain_open, plain_close,
                            plain_close, nullptr, 2) == 0 &&
              back.id == out.id && back.size == out.size && strcmp(back.name, out.name) == 0;
    unlink(path.c_str());
    return ok;
}

TEST(RegexpThreads, IndependentWorkGivesTheSingleThreadResults)
{
    /* Before the threads: the mode taken and the main thread's results. */
    const std::string expected = match_table();
    ASSERT_NE(expected, "compile failed");
    const std::string title = pim__ver_get_title(0);
    const int before = live_blocks();

    std::vector<int> failures(k_threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++) {
        threads.emplace_back([t, &expected, &title, &failures] {
            for (int r = 0; r < k_rounds; r++) {
                if (match_table() != expected)
                    failures[(size_t)t]++;
                if (!text_file_round_trip(t, r))
                    failures[(size_t)t]++;
                if (title != pim__ver_get_title(0))
                    failures[(size_t)t]++;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < k_threads; t++)
        EXPECT_EQ(failures[(size_t)t], 0) << "thread " << t;
    /* Each thread's cached filter program went with its thread. */
    EXPECT_EQ(live_blocks(), before);
}

} // namespace
