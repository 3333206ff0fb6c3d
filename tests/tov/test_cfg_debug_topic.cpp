/*
 * The configuration's debug topic: sets and gets are named in the log.
 * AMBRIX_DEBUG is read once per process, so this runs in a program of its
 * own with the variable set before anything can read it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "support/log_recorder.h"
#include "tov/tov_cfg.h"

namespace {

const int env_set = setenv("AMBRIX_DEBUG", "tov_cfg", 1);

TEST(CfgDebug, SetsAndGetsAreNamed)
{
    ASSERT_EQ(env_set, 0);
    log_recorder::install();
    tov_cfg_prm p;
    memset(&p, 0, sizeof p);
    p.type = TOV_CFG_TYPE_INT;
    p.name = "dbg";
    p.min_val = 0;
    p.max_val = 10;
    p.loc_mask = TOV_CFG_USER;
    p.def_val = "2";
    log_recorder::clear();
    ASSERT_EQ(tov__cfg_add_prms(&p, 1), 0);
    EXPECT_EQ(log_recorder::count_text("cfg #0 dbg = 2"), 1);
    EXPECT_EQ(log_recorder::records().at(0).level, 0);
    tov__cfg_set("dbg", "3", TOV_CFG_USER);
    tov__cfg_set("nope", "3", TOV_CFG_USER);
    tov__cfg_set("dbg", nullptr, TOV_CFG_USER);
    int v;
    tov__cfg_get("dbg", &v, nullptr);
    EXPECT_EQ(log_recorder::count_text("Set configuration parameter #0 dbg to 3"), 1);
    EXPECT_EQ(log_recorder::count_text("Set unrecognizedconfiguration parameter #-1 nope to 3"), 1);
    EXPECT_EQ(log_recorder::count_text("Set configuration parameter #0 dbg to (null)"), 1);
    EXPECT_EQ(log_recorder::count_text("Used configuration parameter #0 dbg"), 1);
    tov__cfg_free();
}

} // namespace
