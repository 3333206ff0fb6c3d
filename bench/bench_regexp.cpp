/*
 * Regular expressions against std::regex (ECMAScript) and PCRE2 (interpreted,
 * no JIT) on the same filter patterns, in the same run.
 *
 *  BM_Names/p/engine   every one of 10^5 board-like layer and net names
 *                      searched with pattern p; counter matches (equal for
 *                      the three engines, checked).
 *  BM_Line/p/engine    one 1 MB line of such names that do not match, with a
 *                      matching name at its end, searched once.  std::regex
 *                      is left out for ".*_[0-9][0-9]_.*": it recurses per
 *                      character and overflows the C stack.
 *  BM_Compile/p/engine compiling pattern p (and freeing the program).
 *  BM_Exponential/engine  "(a|a)*b": against 25 letters a (label plain; the
 *                      must-contain text "b" ends our search at once), and
 *                      against 20 letters a followed by "cb", which makes
 *                      every engine backtrack through 2^20 ways per start.
 *                      No target: reported only.
 * Engines: 0 ours, 1 std::regex, 2 PCRE2.
 */
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string.h>

#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tov/tov_mem.h"
#include "tov/tov_regexp.h"

namespace {

const char *const patterns[] = {
    "^TOP.*",
    "L[0-9]+_(GND|VCC)",
    "(PAD|VIA)[0-9]*$",
    "^(SIG|NET)[0-9]*_[A-Z]+$",
    "SILK|MASK",
    ".*_[0-9][0-9]_.*",
};
constexpr int pattern_count = sizeof patterns / sizeof patterns[0];

std::string random_name(std::mt19937 &rng)
{
    static const char *const heads[] = {"TOP", "BOT", "L", "PAD", "VIA", "SIG", "NET", "GND", "DRILL"};
    static const char *const tails[] = {"GND", "VCC", "SILK", "MASK", "PASTE", "CLK", "DATA", "A"};
    std::uniform_int_distribution<int> d(0, 99);
    std::string s = heads[rng() % 9];
    if (d(rng) < 60)
        s += std::to_string(d(rng));
    if (d(rng) < 70) {
        s += "_";
        s += tails[rng() % 8];
    }
    if (d(rng) < 30) {
        s += "_";
        s += std::to_string(d(rng));
        s += "_X";
    }
    return s;
}

const std::vector<std::string> &names()
{
    static std::vector<std::string> all = [] {
        std::mt19937 rng(2501);
        std::vector<std::string> v;
        for (int i = 0; i < 100000; i++)
            v.push_back(random_name(rng));
        return v;
    }();
    return all;
}

/* A matcher of one engine for one pattern. */
class engine {
  public:
    engine(int kind, const char *pattern) : kind_(kind)
    {
        if (kind_ == 0) {
            if (tov__regexp_comp(pattern, &ours_) != 0)
                abort();
        } else if (kind_ == 1) {
            std_ = std::regex(pattern, std::regex::ECMAScript);
        } else {
            int err;
            PCRE2_SIZE off;
            pcre_ = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, PCRE2_DOTALL, &err,
                                  &off, nullptr);
            if (pcre_ == nullptr)
                abort();
            data_ = pcre2_match_data_create_from_pattern(pcre_, nullptr);
        }
    }
    ~engine()
    {
        if (ours_ != nullptr)
            TOV_FREE(ours_);
        if (data_ != nullptr)
            pcre2_match_data_free(data_);
        if (pcre_ != nullptr)
            pcre2_code_free(pcre_);
    }
    engine(const engine &) = delete;
    engine &operator=(const engine &) = delete;

    bool search(const std::string &text)
    {
        if (kind_ == 0) {
            int ok = 0;
            tov__regexp_exec(ours_, text.c_str(), &ok);
            return ok != 0;
        }
        if (kind_ == 1)
            return std::regex_search(text, std_);
        int rc = pcre2_match(pcre_, (PCRE2_SPTR)text.data(), text.size(), 0, 0, data_, nullptr);
        return rc >= 0;
    }

  private:
    int kind_;
    prog *ours_ = nullptr;
    std::regex std_;
    pcre2_code *pcre_ = nullptr;
    pcre2_match_data *data_ = nullptr;
};

const char *const engine_names[] = {"ours", "std::regex", "pcre2"};

int reference_matches[pattern_count];

void BM_Names(benchmark::State &state)
{
    int p = (int)state.range(0), kind = (int)state.range(1);
    engine e(kind, patterns[p]);
    const auto &all = names();
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string &n : all)
            matches += e.search(n);
        benchmark::DoNotOptimize(matches);
    }
    if (kind == 0)
        reference_matches[p] = matches;
    else if (matches != reference_matches[p])
        state.SkipWithError("the engines disagree");
    state.counters["matches"] = matches;
    state.SetLabel(std::string(patterns[p]) + " " + engine_names[kind]);
}

void BM_Line(benchmark::State &state)
{
    int p = (int)state.range(0), kind = (int)state.range(1);
    static const char *const last[] = {"TOP_END", "L7_VCC", "VIA", "SIG_CLK", "MASK", "X_12_Y"};
    /* Names that no pattern matches, then one that this one does. */
    static const std::string plain = [] {
        std::vector<std::unique_ptr<engine>> probes;
        for (const char *q : patterns)
            probes.push_back(std::make_unique<engine>(0, q));
        std::string text;
        std::mt19937 rng(7);
        while (text.size() < (1u << 20)) {
            std::string n = random_name(rng);
            bool any = false;
            for (auto &probe : probes)
                any = any || probe->search(n);
            if (!any)
                text += " " + n;
        }
        return text + " ";
    }();
    if (kind == 1 && strstr(patterns[p], ".*_") != nullptr) {
        /* libstdc++'s matcher recurses per character of ".*": a 1 MB line
         * overflows the C stack. */
        state.SkipWithError("std::regex overflows its stack on this line");
        for (auto _ : state) {
        }
        return;
    }
    std::string line = plain + last[p];
    engine e(kind, patterns[p]);
    bool found = false;
    for (auto _ : state) {
        found = e.search(line);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetLabel(std::string(patterns[p]) + " " + engine_names[kind]);
}

void BM_Compile(benchmark::State &state)
{
    int p = (int)state.range(0), kind = (int)state.range(1);
    for (auto _ : state) {
        engine e(kind, patterns[p]);
        benchmark::DoNotOptimize(&e);
    }
    state.SetLabel(std::string(patterns[p]) + " " + engine_names[kind]);
}

void BM_Exponential(benchmark::State &state)
{
    int kind = (int)state.range(0), forced = (int)state.range(1);
    engine e(kind, "(a|a)*b");
    std::string text = forced ? std::string(20, 'a') + "cb" : std::string(25, 'a');
    bool found = false;
    for (auto _ : state) {
        found = e.search(text);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetLabel(std::string(forced ? "20 a + cb " : "25 a ") + engine_names[kind]);
}

void pattern_engine_args(benchmark::internal::Benchmark *b)
{
    for (int p = 0; p < pattern_count; p++)
        for (int kind = 0; kind < 3; kind++)
            b->Args({p, kind});
}

BENCHMARK(BM_Names)->Apply(pattern_engine_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Line)->Apply(pattern_engine_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile)->Apply(pattern_engine_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Exponential)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
