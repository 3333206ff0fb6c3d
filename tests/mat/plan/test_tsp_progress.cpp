/* Drill-path ordering under the host's progress callback: a stop ends the
 * improvement with a valid route, and no call leaves a frame open. */
#include <gtest/gtest.h>

#include "mat/mat_test_log.h"
#include "mat/plan/mat_tsp.h"
#include "mat/plan/tsp_test_util.h"
#include "tov/tov_com.h"
#include "tov/tov_mem.h"

using namespace tsp_test;

namespace {

int reports = 0;
int stop_at = -1; /* report number that answers with a stop, -1 never */

void on_progress(const char *, int, unsigned char, double, double, const char *, unsigned char, unsigned char,
                 unsigned char, unsigned char *stop)
{
    if (stop == nullptr)
        return;
    reports++;
    if (reports == stop_at)
        *stop = 1;
}

void init_progress()
{
    static bool done = false;
    if (!done) {
        /* Every step close reports: no start delay, any growth is enough. */
        ASSERT_EQ(tov__com_progress_init(on_progress, 0, 0, 1, 1, 1000000), 0);
        done = true;
    }
}

/* Open progress frames, counted by opening probe frames until the 51st is
 * refused; the probes are closed again. */
int open_frames()
{
    int opened = 0;
    for (; opened <= TOV_COM_MAX_FRAMES; opened++) {
        log_clear();
        std::string name = "probe" + std::to_string(opened);
        tov__com_progress_frame_open(name.c_str(), 1, __FILE__, __LINE__, nullptr);
        if (log_recorder::count_text("progress_open_frame error(1)") > 0)
            break;
    }
    tov__com_progress_frame_close("probe0", __FILE__, __LINE__, nullptr);
    return TOV_COM_MAX_FRAMES - opened;
}

TEST(TspProgress, StopAfterTwoStepsGivesAValidRoute)
{
    init_progress();
    std::vector<tsp_points> pts = from_xy(uniform(3000, 8));
    space s = equal_space();
    constr c = free_ends(2540);
    reports = 0;
    stop_at = 2;
    rout r;
    ASSERT_EQ(mat__tsp(&s, pts.data(), 3000, &c, 50, 0, &r), 0);
    stop_at = -1;
    EXPECT_TRUE(is_permutation(r, 3000));
    /* The first step's close and one iteration's, then the stop. */
    EXPECT_EQ(reports, 2);
    EXPECT_NEAR(r.length_act, closed_inches(pts, r.rout, r.num), 1e-12 * r.length_act);
    tov__mem_free(r.rout, 1, __FILE__, __LINE__);
}

TEST(TspProgress, NoCallLeavesAFrameOpen)
{
    init_progress();
    int before = open_frames();
    std::vector<tsp_points> pts = from_xy(uniform(500, 2));
    space s = equal_space();
    space stopped = s;
    stopped.v_max_x = 0;
    constr good = free_ends(2540), zero_tol = free_ends(0);
    struct call {
        const space *s;
        int n;
        const constr *c;
        int status;
    } calls[] = {{&s, 500, &good, 0},          {&s, 3, &good, 0},           {&s, 0, &good, MAT_TSP_ERR},
                 {&s, 500, &zero_tol, MAT_TSP_ERR}, {&stopped, 500, &good, MAT_TSP_ERR}};
    /* More failures than there are frames: a frame left open by each would
     * end in refusals. */
    for (int round = 0; round < 12; round++) {
        for (const call &k : calls) {
            rout r;
            memset(&r, 0, sizeof r);
            EXPECT_EQ(mat__tsp(k.s, pts.data(), k.n, k.c, 2, 0, &r), k.status);
            if (r.rout != nullptr)
                tov__mem_free(r.rout, 1, __FILE__, __LINE__);
            EXPECT_EQ(open_frames(), before);
        }
    }
}

} // namespace
