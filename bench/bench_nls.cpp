/*
 * Message keys and configuration lookups.
 *
 *   BM_NlstTranslated   tov__nls_nlst on a catalogue of 200 modules and
 *                       20,000 entries with a translated language active
 *   BM_UnorderedMapPeer the same lookups in a std::unordered_map<std::string,
 *                       std::string> keyed by module and English text
 *   BM_CatalogueLoad    the language start that loads that catalogue
 *   BM_CfgGet           tov__cfg_get among 1,000 registered parameters
 *   BM_FailedCheck      one failed check (assertion record to a host callback
 *                       and the error sound), with 0 or 1,000 parameters
 *   BM_FailedCheckQuiet the same record without the sound
 *
 * The catalogue is written to a scratch folder under /tmp.
 */
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_cfg.h"
#include "tov/tov_log.h"
#include "tov/tov_nls.h"

namespace {

// Measures message translation, catalogue loading, parameter lookup and failed checks. A single
// catalogue_fixture writes the string files and prepares the lookup keys, and its start() resets
// the language state and loads the files again, so it must succeed before translations are timed.
// The map peer needs only the fixture's in-memory data. The configuration runs share the
// registered parameters and the names behind them, which register_params replaces on each call.
const int MODULES = 200;
const int ENTRIES = 20000;

struct catalogue_fixture {
    std::string edir;
    std::vector<std::string> keys;           /* message keys, in lookup order */
    std::vector<std::string> peer_keys;      /* module + "\n" + English */
    std::unordered_map<std::string, std::string> peer;

    catalogue_fixture()
    {
        // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
        char tmpl[] = "/tmp/bench_nlsXXXXXX";
        edir = mkdtemp(tmpl);
        std::string en = edir + "/all/lang/C/strings", gr = edir + "/all/lang/gr/strings";
        std::filesystem::create_directories(en);
        std::filesystem::create_directories(gr);
        std::mt19937 rnd(7);
        const char *words[] = {"file", "layer", "cannot", "open", "value", "drill", "panel",
                               "contour", "step", "netlist", "symbol", "attribute"};
        std::vector<std::pair<std::string, std::string>> all; /* module, English */
        for (int m = 0; m < MODULES; m++) {
            std::string module = "mod_" + std::to_string(m);
            // Both streams close at the end of each module's turn, so the files are complete
            // before start() has them read.
            std::ofstream ef(en + "/" + module + ".str"), tf(gr + "/" + module + ".str");
            for (int e = 1; e <= ENTRIES / MODULES; e++) {
                // The number keeps the texts of a module distinct even when the four random words
                // repeat, so no entry overwrites another in peer.
                std::string text = "Error " + std::to_string(e) + ":";
                for (int w = 0; w < 4; w++)
                    text += std::string(" ") + words[rnd() % 12];
                text += " %s at line %d";
                std::string trans = "Fehler " + std::to_string(e) + ": %s in Zeile %d";
                ef << "$@" << e << ",GENERAL,\"" << text << "\"\n";
                tf << "$@" << e << ",GENERAL,\"" << trans << "\"\n";
                all.emplace_back(module, text);
                peer[module + "\n" + text] = trans;
            }
        }
        // 100000 random picks from 20000 entries: each is used about five times on average, and
        // successive lookups jump between modules.
        for (int i = 0; i < 100000; i++) {
            const auto &pick = all[rnd() % all.size()];
            // For i = 7 and module mod_3 the key begins @$@#tov/mod_3.cpp@$@#GENERAL@$@#107@$@#
            // and ends with the English text. The number cycles through 100 to 999 independently
            // of the entry, and the peer key leaves it out.
            keys.push_back("@$@#tov/" + pick.first + ".cpp@$@#GENERAL@$@#" +
                           std::to_string(100 + i % 900) + "@$@#" + pick.second);
            peer_keys.push_back(pick.first + "\n" + pick.second);
        }
    }
    ~catalogue_fixture()
    {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(edir, ec);
    }

    int start()
    {
        // Old state is dropped first and the environment set before tov__nls_init.
        // BM_CatalogueLoad calls this on every iteration and relies on the reset for a full load
        // each time.
        tov_nls_test_reset();
        setenv("AMBRIX_EDIR", edir.c_str(), 1);
        setenv("AMBRIX_LANG", "gr", 1);
        // Keeps a value inherited from the caller's environment out of the run.
        unsetenv("BRENIC_EDIR");
        tov__brenic_test_reset();
        return tov__nls_init();
    }
};

catalogue_fixture &catalogue()
{
    static catalogue_fixture fixture;
    return fixture;
}

// Discards the record unformatted, so the failed-check runs don't time any output.
void silent_cb(int, const char *, const char *, va_list) {}

void BM_NlstTranslated(benchmark::State &state)
{
    catalogue_fixture &c = catalogue();
    if (c.start() != 0) {
        state.SkipWithError("the language start failed");
        return;
    }
    const char *probe = tov__nls_nlst(c.keys[0].c_str());
    // Without this probe a catalogue that failed to match would go unnoticed and the untranslated
    // path would be timed.
    if (strncmp(probe, "Fehler", 6) != 0) {
        state.SkipWithError("the catalogue gave no translation");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tov__nls_nlst(c.keys[i].c_str()));
        if (++i == c.keys.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NlstTranslated);

void BM_UnorderedMapPeer(benchmark::State &state)
{
    catalogue_fixture &c = catalogue();
    size_t i = 0;
    for (auto _ : state) {
        auto it = c.peer.find(c.peer_keys[i]);
        // No check for end() is needed: every peer key was built from an entry that was also put
        // into the map.
        benchmark::DoNotOptimize(it->second.c_str());
        if (++i == c.peer_keys.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapPeer);

void BM_CatalogueLoad(benchmark::State &state)
{
    catalogue_fixture &c = catalogue();
    for (auto _ : state) {
        if (c.start() != 0)
            state.SkipWithError("the language start failed");
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

/* ---- configuration ---- */

std::vector<std::string> &cfg_names()
{
    // Static because the parameters are registered with pointers into these strings, which must
    // outlive register_params.
    static std::vector<std::string> names;
    return names;
}

void register_params(int count)
{
    // The parameters are released before the names they were registered with are cleared.
    tov__cfg_free();
    cfg_names().clear();
    for (int i = 0; i < count; i++)
        cfg_names().push_back("param_" + std::to_string(i * 7919 % 100003));
    std::vector<tov_cfg_prm> ps(count);
    for (int i = 0; i < count; i++) {
        memset(&ps[i], 0, sizeof ps[i]);
        ps[i].type = TOV_CFG_TYPE_INT;
        // Taken only once all names are in place, since a growing vector moves its strings and
        // would leave earlier pointers dangling.
        ps[i].name = cfg_names()[i].c_str();
        ps[i].min_val = 0;
        ps[i].max_val = 100;
        ps[i].loc_mask = TOV_CFG_USER;
        ps[i].def_val = "5";
    }
    if (count > 0)
        tov__cfg_add_prms(ps.data(), count);
}

void BM_CfgGet(benchmark::State &state)
{
    register_params((int)state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        int v = 0, found = 0;
        tov__cfg_get(cfg_names()[i].c_str(), &v, &found);
        benchmark::DoNotOptimize(v);
        // 7 shares no factor with 1000, so the walk visits every name before repeating, without
        // going in registration order.
        i = (i + 7) % cfg_names().size();
    }
    state.SetItemsProcessed(state.iterations());
    tov__cfg_free();
}
BENCHMARK(BM_CfgGet)->Arg(1000);

void BM_FailedCheck(benchmark::State &state)
{
    tov__log_set_log_cb(silent_cb);
    // Run with 0 and with 1000 parameters to show whether the cost of a failed check depends on
    // how many are registered.
    register_params((int)state.range(0));
    for (auto _ : state)
        tov__log_assert("x > 0", "bench.cpp", 1);
    state.SetItemsProcessed(state.iterations());
    tov__cfg_free();
}
BENCHMARK(BM_FailedCheck)->Arg(0)->Arg(1000);

void BM_FailedCheckQuiet(benchmark::State &state)
{
    tov__log_set_log_cb(silent_cb);
    for (auto _ : state)
        tov__log_assert_quiet("x > 0", "bench.cpp", 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FailedCheckQuiet);

} // namespace

BENCHMARK_MAIN();
