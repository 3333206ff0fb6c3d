/*
 * The readers of this area under memory exhaustion: the host's manager
 * refuses each allocation in turn.  Every failure gives its status, leaves
 * the state consistent (lookups answer the old or the new text, never
 * garbage) and, once the caller has released what it owns, no block.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/fs_scratch.h"
#include "tov/nls_scratch.h"
#include "tov/tov_cfg.h"
#include "tov/tov_err.h"
#include "tov/tov_map.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

namespace {

/* The host manager must be in place before the first allocation. */
const int installed = (refusing_manager::install(), 0);

/* Runs op with the k-th allocation refused, k = 0, 1, ... until op needs
 * no more than k allocations; check runs after each call with its status
 * and whether the refusal was used.  prepare runs before each call with
 * nothing refused. */
template <typename Op, typename Check, typename Prepare>
int each_refusal(Op op, Check check, Prepare prepare)
{
    int runs = 0;
    for (int k = 0; k < 10000; k++) {
        prepare();
        refusing_manager::refuse_after = k;
        int status = op();
        bool refused = refusing_manager::refuse_after < 0;
        refusing_manager::refuse_after = -1;
        check(status, refused);
        runs++;
        if (!refused)
            break;
    }
    return runs;
}

template <typename Op, typename Check> int each_refusal(Op op, Check check)
{
    return each_refusal(op, check, [] {});
}

tov_cfg_prm text_prm(const char *name, const char *def)
{
    tov_cfg_prm p;
    memset(&p, 0, sizeof p);
    p.type = TOV_CFG_TYPE_TEXT;
    p.name = name;
    p.max_len = 1000;
    p.loc_mask = TOV_CFG_USER | TOV_CFG_DC;
    p.def_val = def;
    return p;
}

std::string text_of(const char *name)
{
    const char *v = nullptr;
    int found = 0;
    tov__cfg_get(name, &v, &found);
    return found ? v : "<none>";
}

class NoMem : public NlsTest {
  protected:
    scratch_dir dir;
    void SetUp() override
    {
        ASSERT_EQ(installed, 0);
        NlsTest::SetUp();
    }
};

TEST_F(NoMem, ConfigurationRegistrationSetReadAndSave)
{
    tov_cfg_prm ps[] = {text_prm("a", "da"), text_prm("b", "db"), text_prm("c", "dc")};
    const std::string path = dir / "dc.cfg";
    write_file(path, "a = new a\nb=new b\n# c\nc = new c\n");
    ASSERT_EQ(tov__cfg_set_dc_file(path.c_str()), 0);
    /* Warm up the stream table, which stays. */
    tov__cfg_add_prms(ps, 3);
    tov__cfg_read(TOV_CFG_DC);
    tov__cfg_free();
    /* Registration: each record is registered whole or not at all. */
    int base = refusing_manager::live;
    int runs = each_refusal([&] { return tov__cfg_add_prms(ps, 3); },
                            [&](int status, bool refused) {
                                EXPECT_EQ(status != 0, refused);
                                for (const char *n : {"a", "b", "c"}) {
                                    std::string v = text_of(n);
                                    EXPECT_TRUE(v == "<none>" || v == std::string("d") + n) << v;
                                }
                                tov__cfg_free();
                                EXPECT_EQ(refusing_manager::live, base);
                            });
    EXPECT_GT(runs, 6);

    /* Reading a file: every value is its old or its new text. */
    runs = each_refusal(
        [&] { return tov__cfg_read(TOV_CFG_DC); },
        [&](int status, bool refused) {
            /* A failed set is traced and reading goes on; the stream and
             * the line need memory of their own. */
            EXPECT_TRUE(status == 0 || refused) << status;
            for (const char *n : {"a", "b", "c"}) {
                std::string v = text_of(n);
                EXPECT_TRUE(v == std::string("d") + n || v == std::string("new ") + n) << v;
            }
            tov__cfg_free();
        },
        [&] { tov__cfg_add_prms(ps, 3); });
    EXPECT_GT(runs, 6);

    /* Saving: the file holds the old or the new text. */
    runs = each_refusal(
        [&] { return tov__cfg_save_param("b", "saved", TOV_CFG_DC); },
        [&](int status, bool refused) {
            EXPECT_EQ(status != 0, refused);
            std::string file = read_file(path);
            EXPECT_TRUE(file == "a = old\n" || file == "a=old\nb=saved\n") << file;
            tov__cfg_free();
        },
        [&] {
            write_file(path, "a = old\n");
            tov__cfg_add_prms(ps, 3);
        });
    EXPECT_GT(runs, 4);
    EXPECT_EQ(refusing_manager::live, base);
    tov__cfg_set_dc_file("");
}

TEST_F(NoMem, ErrorCatalogue)
{
    write_file(dir / "tov_mem.err", "$1001 One\nmore\n$1002 Two\n");
    write_file(dir / "tov_log.err", "$4001 Four\n");
    /* Warm up the listing and the log, then count. */
    tov__err_read(dir.path().c_str(), "*");
    tov_err_test_reset();
    int base = refusing_manager::live;
    int runs = each_refusal([&] { return tov__err_read(dir.path().c_str(), "*"); },
                            [&](int, bool) {
                                for (int s : {1001, 1002, 4001}) {
                                    const char *t = tov__err_get(s, nullptr);
                                    if (t != nullptr) {
                                        EXPECT_TRUE(!strcmp(t, "One\nmore") || !strcmp(t, "Two") ||
                                                    !strcmp(t, "Four"))
                                            << t;
                                    }
                                }
                                tov_err_test_reset();
                                EXPECT_EQ(refusing_manager::live, base);
                            });
    EXPECT_GT(runs, 6);
}

TEST_F(NoMem, NameMaps)
{
    write_file(dir / "m", "a|1\nb|2\nc|3\n");
    map *warm = nullptr;
    ASSERT_EQ(tov__map_read_map("m", (dir / "m").c_str(), &warm, 0), 0);
    tov_map_free(warm);
    int base = refusing_manager::live;
    for (unsigned char reload : {0, 1}) {
        map *m = nullptr;
        int runs = each_refusal([&] { return tov__map_read_map("m", (dir / "m").c_str(), &m, reload); },
                                [&](int status, bool refused) {
                                    EXPECT_EQ(status != 0, refused);
                                    if (status != 0) {
                                        EXPECT_EQ(m, nullptr);
                                    } else {
                                        const char *v = nullptr;
                                        EXPECT_EQ(tov__map_find_value(m, "B", &v), 0);
                                        EXPECT_STREQ(v, "2");
                                    }
                                    tov_map_free(m);
                                    m = nullptr;
                                    EXPECT_EQ(refusing_manager::live, base);
                                });
        EXPECT_GT(runs, 8);
    }
    /* Into an existing map: it ends whole or empty. */
    map *m = nullptr;
    write_file(dir / "n", "d|4\n");
    int runs = each_refusal(
        [&] { return tov__map_read_map("n", (dir / "n").c_str(), &m, 0); },
        [&](int status, bool) {
            const char *v = nullptr;
            EXPECT_EQ(tov__map_find_value(m, "d", &v), 0);
            EXPECT_EQ(m->num_entries, status == 0 ? 4 : 0);
            EXPECT_TRUE(status == 0 ? v != nullptr && !strcmp(v, "4") : v == nullptr);
        },
        [&] {
            tov_map_free(m);
            m = nullptr;
            tov__map_read_map("m", (dir / "m").c_str(), &m, 0);
        });
    EXPECT_GT(runs, 4);
    tov_map_free(m);
    EXPECT_EQ(refusing_manager::live, base);
}

TEST_F(NoMem, MessageCatalogueAndConversions)
{
    write_file(lang_file("C", "strings", "a.str"), "$@1,GENERAL,\"one\"\n$@2,GENERAL,\"two %d\"\n");
    write_file(lang_file("C", "strings", "b.str"), "$@1,GENERAL,\"three\"\n");
    write_file(lang_file("gr", "strings", "a.str"), "$@1,GENERAL,\"eins\"\n$@2,GENERAL,\"zwei %d\"\n");
    write_file(lang_file("gr", "strings", "b.str"), "$@1,GENERAL,\"drei\"\n");
    write_file(lang_file("gr", "sysattr"), "x|y\n");
    setenv("AMBRIX_LANG", "gr", 1);
    tov__nls_init();
    tov_nls_test_reset();
    int base = refusing_manager::live;
    int runs = each_refusal([&] { return tov__nls_init(); },
                            [&](int, bool) {
                                for (auto [text, de] : {std::pair{"one", "eins"}, {"two %d", "zwei %d"},
                                                        {"three", "drei"}}) {
                                    std::string got = tov__nls_nlst(nls_key("a.cpp", text).c_str());
                                    std::string got_b = tov__nls_nlst(nls_key("b.cpp", text).c_str());
                                    EXPECT_TRUE(got == text || got == de) << got;
                                    EXPECT_TRUE(got_b == text || got_b == de) << got_b;
                                }
                                tov_nls_test_reset();
                                EXPECT_EQ(refusing_manager::live, base);
                            });
    EXPECT_GT(runs, 8);

    tov_nls_set_lang(TOV_NLS_LANG_JA, TOV_NLS_ENC_SJIS);
    char *out = nullptr;
    refusing_manager::refuse_after = 0;
    EXPECT_EQ(tov__nls_global2native("\xb0\xa1", &out), TOV_NLS_ERR);
    EXPECT_EQ(tov__nls_native2global("\x88\x9f", &out), 0);
    refusing_manager::refuse_after = -1;
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "\xb0\xa1");
    TOV_FREE(out);
    EXPECT_EQ(refusing_manager::live, base);
}

} // namespace
