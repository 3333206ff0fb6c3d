/*
 * Placement check and registration when memory runs out: every refused
 * allocation comes back as a status with nothing left live, and a check
 * that failed hands none of its responses to the next one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mat/plan/mat_plcm.h"
#include "support/log_recorder.h"
#include "support/refusing_manager.h"
#include "tov/tov_mem.h"

using refusing_manager::live;
using refusing_manager::refuse_after;

namespace {

// Board units per millimetre.
const int MM = 400000;

shape rect_at(int cx, int cy, int w, int h)
{
    shape s;
    memset(&s, 0, sizeof s);
    s.type = MAT_SHAPE_RECT;
    s.s.rect.pll = {cx - w / 2, cy - h / 2};
    s.s.rect.w = w;
    s.s.rect.h = h;
    return s;
}

/* SOIC-8 centred on (cx, cy) and its pads. */
std::vector<shape> soic8(int cx, int cy, int pin_grow)
{
    // Serves for the footprint and for its pads: pin_grow 0 gives the pins, and 40000 gives pads
    // that reach 20000 units beyond them on each side.
    std::vector<shape> s;
    s.push_back(rect_at(cx, cy, 5 * MM, 4 * MM));
    const int pitch = 508000, row = 1080000;
    for (int i = 0; i < 4; i++)
        s.push_back(rect_at(cx - 3 * pitch / 2 + i * pitch, cy - row, 240000 + pin_grow, 600000 + pin_grow));
    for (int i = 0; i < 4; i++)
        s.push_back(rect_at(cx + 3 * pitch / 2 - i * pitch, cy + row, 240000 + pin_grow, 600000 + pin_grow));
    return s;
}

void free_resp(resp *r)
{
    if (r->r.items != nullptr)
        tov__mem_free(r->r.items, 1, __FILE__, __LINE__);
    memset(r, 0, sizeof *r);
}

// Pads of three equal parts 20 mm apart, 24 in all. The bodies are left out, since a workspace
// consists of pads.
struct Board {
    std::vector<shape> pads;
    Board()
    {
        for (int c = 0; c < 3; c++) {
            std::vector<shape> p = soic8(c * 20 * MM, 0, 40000);
            pads.insert(pads.end(), p.begin() + 1, p.end());
        }
    }
};

/* The whole life of a placement session; stops at the first failure. */
int session(Board &b, std::vector<int> *quals)
{
    // Each step runs only while the status is 0, but the clean-up runs on every path, so a refused
    // allocation at any point must leave nothing behind.
    int st = mat__plcm_ctor();
    if (st == 0)
        st = mat__plcm_set_workspace(b.pads.data(), (int)b.pads.size(), nullptr);
    std::vector<shape> fp = soic8(0, 0, 0);
    plcm_hints hints;
    memset(&hints, 0, sizeof hints);
    hints.id = -1;
    resp r;
    memset(&r, 0, sizeof r);
    if (st == 0)
        st = mat__plcm_check(fp.data(), 9, nullptr, 120000, 0, 0, 0, &hints, &r);
    if (st == 0 && quals != nullptr)
        for (int i = 0; i < r.r.num; i++)
            quals->push_back(r.r.items[i].qual);
    if (st == 0 && r.r.num > 0)
        st = mat__plcm_mark_used(fp.data(), 9, nullptr, &r.r.items[0].trans);
    // Needed after a failure too: r was zeroed at the start, so freeing it does nothing when no
    // response was handed out.
    free_resp(&r);
    mat__plcm_dtor();
    if (st == 0) {
        std::vector<point> pts;
        // Scattered but repeatable points. For i = 1 they give 7919 % 1000 = 919 and 104729 % 997
        // = 44, hence (919000, 44000).
        for (int i = 0; i < 40; i++)
            pts.push_back({(i * 7919) % 1000 * 1000, (i * 104729) % 997 * 1000});
        plcm_reg_set a, g;
        a.set.num_p = g.set.num_p = (int)pts.size();
        a.set.p = (point *)tov__mem_malloc((int)(sizeof(point) * pts.size()), 1, __FILE__, __LINE__);
        g.set.p = (point *)tov__mem_malloc((int)(sizeof(point) * pts.size()), 1, __FILE__, __LINE__);
        if (a.set.p == nullptr || g.set.p == nullptr) {
            st = -1;
        } else {
            for (size_t i = 0; i < pts.size(); i++) {
                a.set.p[i] = pts[i];
                // A quarter turn plus a shift of 5000: (919000, 44000) becomes (49000, -919000).
                // Registration has to find this, and -2 reports that it did not.
                g.set.p[i] = {pts[i].y + 5000, -pts[i].x}; /* turned and shifted */
            }
            a.sorted = g.sorted = 0;
            trans t;
            char match = 0;
            st = mat__plcm_reg(&a, &g, 90, 10, &t, &match);
            if (st == 0 && !match)
                st = -2;
        }
        // Either allocation may have been refused on its own, so the two sets are released
        // independently.
        if (a.set.p != nullptr)
            mat__plcm_reg_free(&a);
        if (g.set.p != nullptr)
            mat__plcm_reg_free(&g);
    }
    return st;
}

TEST(PlcmNoMem, EveryRefusalIsAStatusWithNothingLeaked)
{
    refusing_manager::install();
    log_recorder::install();
    Board b;
    std::vector<int> want;
    ASSERT_EQ(session(b, &want), 0); /* warms up the services' own tables */
    want.clear();
    // Taken after the first session, so that tables which the services keep for good do not count
    // as leaks.
    const int base = live;
    ASSERT_EQ(session(b, &want), 0);
    ASSERT_EQ(live, base);
    ASSERT_FALSE(want.empty());
    for (int k = 0; k < 100000; k++) {
        // Grants k allocations and refuses the next. Counting k up moves the refusal through the
        // session one allocation at a time, until a run finishes without reaching it.
        refuse_after = k;
        std::vector<int> got;
        int st = session(b, &got);
        // The counter falls below 0 once a refusal has happened. It has to be read before the next
        // line switches refusing off with the same value.
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        EXPECT_EQ(live, base) << "k " << k;
        if (!refused) {
            EXPECT_EQ(st, 0);
            // The run without a refusal must also give the usual answer, which shows that the
            // failed sessions before it left no trace.
            EXPECT_EQ(got, want);
            break;
        }
        EXPECT_NE(st, 0) << "k " << k;
    }
}

/* A check failed by a refused response growth keeps none of its responses:
 * the next check answers with its own only, and a wire check runs. */
TEST(PlcmNoMem, FailedCheckLeavesNoResponses)
{
    refusing_manager::install();
    log_recorder::install();
    Board b;
    std::vector<shape> fa = soic8(0, 0, 0), fb = soic8(20 * MM, 0, 0);
    plcm_hints hints;
    memset(&hints, 0, sizeof hints);
    hints.id = -1;
    ASSERT_EQ(mat__plcm_ctor(), 0);
    ASSERT_EQ(mat__plcm_set_workspace(b.pads.data(), (int)b.pads.size(), nullptr), 0);
    resp want;
    memset(&want, 0, sizeof want);
    ASSERT_EQ(mat__plcm_check(fb.data(), 9, nullptr, 20 * MM, 0, 0, 0, &hints, &want), 0);
    ASSERT_EQ(want.r.num, 2);
    int failures = 0;
    for (int k = 0; k < 1000; k++) {
        resp r;
        // A byte pattern instead of zeros, so that anything the failing check writes into the
        // caller's struct shows up in the memcmp.
        memset(&r, 0xab, sizeof r);
        const resp untouched = r;
        refuse_after = k;
        int st = mat__plcm_check(fa.data(), 9, nullptr, 0, 0, 0, 0, &hints, &r);
        const bool refused = refuse_after < 0;
        refuse_after = -1;
        if (!refused) {
            free_resp(&r);
            break;
        }
        // An allocation refused elsewhere gives another status; this test is about the growth of
        // the response list.
        if (st != MAT_PLCM_ERR_GROW)
            continue;
        failures++;
        EXPECT_EQ(memcmp(&r, &untouched, sizeof r), 0);
        // The pattern must go before r is used again, because free_resp() would take it for a
        // pointer.
        memset(&r, 0, sizeof r);
        ASSERT_EQ(mat__plcm_check(fb.data(), 9, nullptr, 20 * MM, 0, 0, 0, &hints, &r), 0);
        // Responses left over from the failed check at the first part would raise this count above
        // the two turns of the second part.
        ASSERT_EQ(r.r.num, want.r.num) << "k " << k;
        EXPECT_EQ(r.good, want.good);
        for (int i = 0; i < r.r.num; i++)
            EXPECT_EQ(r.r.items[i].qual, want.r.items[i].qual);
        free_resp(&r);
        /* The same failure, then a wire check. */
        refuse_after = k;
        // The same k provokes the same refusal again, as the assertion below confirms, so the wire
        // check starts from a freshly failed state.
        st = mat__plcm_check(fa.data(), 9, nullptr, 0, 0, 0, 0, &hints, &r);
        refuse_after = -1;
        ASSERT_EQ(st, MAT_PLCM_ERR_GROW);
        std::vector<shape> w = {rect_at(0, 0, 600000, 200000), rect_at(100000, 0, 50000, 50000),
                                rect_at(-100000, 0, 50000, 50000)};
        int pin_dist = -1;
        memset(&r, 0, sizeof r);
        // 60 mm is clear of the parts at 0, 20 and 40 mm. What counts is that the call succeeds
        // after the failure.
        EXPECT_EQ(mat__plcm_check_wire(w.data(), 3, nullptr, 60 * MM, 0, 0, 0, &hints, 200000, 100000, 400000,
                                       &r, &pin_dist),
                  0);
        free_resp(&r);
    }
    // Without this the test would pass even if no refusal ever hit the response growth.
    EXPECT_GT(failures, 0);
    free_resp(&want);
    EXPECT_EQ(mat__plcm_dtor(), 0);
}

} // namespace
