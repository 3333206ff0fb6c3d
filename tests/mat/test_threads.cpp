/*
 * Independent work on several threads: eight threads build, smooth,
 * intersect and measure their own polygons and contours while they log and
 * allocate.  Every result must equal the one found on a single thread
 * (module work state is per thread), every log record must reach its
 * destination whole (the log takes one lock per record, the callback
 * included, and a record written from inside the callback still goes
 * through), and the threads' work state must go back to the memory service
 * when they end.  Built also with ThreadSanitizer (CTest label "tsan"),
 * where any unguarded shared state is a report.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_inh.h"
#include "mat/contour/mat_cont_valid.h"
#include "mat/plan/mat_tsp.h"
#include "mat/plan/tsp_test_util.h"
#include "mat/query/mat_int.h"
#include "mat/query/mat_query.h"
#include "mat/shape/mat_poly.h"
#include "mat/shape/mat_trans.h"
#include "tov/tov_com.h"
#include "tov/tov_err.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_sort.h"
#include "tov/tov_unix.h"

namespace {

const int k_threads = 8;
#if defined(__SANITIZE_THREAD__)
const int k_rounds = 12;
const int k_records = 600;
#elif defined(__SANITIZE_ADDRESS__)
const int k_rounds = 6;
const int k_records = 1000;
#else
const int k_rounds = 40;
const int k_records = 3000;
#endif

int live_blocks()
{
    tov_mem_info info;
    tov__mem_get_info(&info);
    return info.alloc_num;
}

/* ---- inputs ---------------------------------------------------------- */

/* A closed polygon of segments through the points (built through the
 * polygon module, as a host would). */
mat_cont_struc *polygon(const std::vector<point> &pts)
{
    mat_cont_struc *p = nullptr;
    if (mat__poly_create(2, &p) != 0)
        return nullptr;
    for (const point &q : pts) {
        mat_cont_struc e;
        memset(&e, 0, sizeof e);
        MAT_REC_SET_TYPE(&e, MAT_CONT_TYPE_SEG);
        e.e.seg.ps = q;
        e.e.seg.pe = q;
        if (mat__poly_add_edges(&p, &e, 1) != 0) {
            mat__poly_free(p);
            return nullptr;
        }
    }
    if (mat__poly_close(p) != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

/* Inputs of one round: a near-circle (it becomes one circle), a rounded
 * rectangle of chords (arcs are fitted), a jittered rectangle (vertices are
 * reduced), thick arcs and arcs to intersect. */
struct RoundInput {
    std::vector<point> circle, rounded, jittered;
    mat_arc arc1, arc2;
    mat_curve curve1, curve2;
    mat_line square_line;
};

RoundInput make_input(int seed)
{
    std::mt19937 rng((unsigned)seed);
    auto noise = [&rng](int n) { return (int)(rng() % (unsigned)(2 * n + 1)) - n; };
    RoundInput in;
    const int cx = noise(1000000), cy = noise(1000000);
    for (int k = 0; k < 300; k++) {
        double a = -2.0 * M_PI * k / 300;
        in.circle.push_back({cx + (int)lround(2e6 * cos(a)) + noise(50), cy + (int)lround(2e6 * sin(a)) + noise(50)});
    }
    const double w = 4e6, h = 3e6, rc = 8e5;
    const double corners[4][2] = {{w, h}, {w, -h}, {-w, -h}, {-w, h}};
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k <= 40; k++) {
            double a = M_PI / 2 - (c * M_PI / 2) - (M_PI / 2) * k / 40;
            double x = corners[c][0] - (corners[c][0] > 0 ? rc : -rc) + rc * cos(a);
            double y = corners[c][1] - (corners[c][1] > 0 ? rc : -rc) + rc * sin(a);
            in.rounded.push_back({cx + (int)lround(x), cy + (int)lround(y)});
        }
    }
    for (int k = 0; k < 400; k++) {
        const int side = k / 100, t = k % 100;
        int x = side == 0 ? t * 40000 : side == 1 ? 4000000 : side == 2 ? 4000000 - t * 40000 : 0;
        int y = side == 0 ? 0 : side == 1 ? t * 30000 : side == 2 ? 3000000 : 3000000 - t * 30000;
        const int off = noise(2); /* across the side only */
        in.jittered.push_back({cx + x + (side % 2 ? off : 0), cy + y + (side % 2 ? 0 : off)});
    }
    std::reverse(in.jittered.begin(), in.jittered.end());
    const int r = 100000 + noise(50000);
    in.arc1 = {{cx + r, cy}, {cx - r, cy}, {cx, cy}, 0, MAT_W_MAKE(2000, MAT_CAP_ROUND)};
    in.arc2 = {{cx + r + 30000, cy}, {cx - r + 30000, cy}, {cx + 30000, cy}, 0, MAT_W_MAKE(3000, MAT_CAP_ROUND)};
    in.curve1 = {{cx + r, cy}, {cx - r, cy}, {cx, cy + noise(3)}, 0};
    in.curve2 = {{cx, cy - r}, {cx, cy + r}, {cx + 40000, cy + noise(3)}, 0};
    in.square_line = {{{cx, cy}, {cx + 70000 + noise(100), cy + 50000 + noise(100)}}, MAT_W_MAKE(500, MAT_CAP_SQUARE)};
    return in;
}

/* What one round finds; every field is compared with the single-threaded
 * answer. */
struct RoundResult {
    int status = -1;
    int circle_edges = 0, rounded_edges = 0, jittered_edges = 0;
    double circle_area = 0, rounded_area = 0, jittered_area = 0;
    std::vector<point> arc_points, curve_points;
    double rep_w = 0, rep_ang = 0, rep_sweep = 0;
    shape square_cover;
    int cont_polys = 0, cont_holes = 0, inside = -1;
    double cont_area = 0;

    bool operator==(const RoundResult &o) const
    {
        auto same_points = [](const std::vector<point> &a, const std::vector<point> &b) {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); i++)
                if (a[i].x != b[i].x || a[i].y != b[i].y)
                    return false;
            return true;
        };
        return status == o.status && circle_edges == o.circle_edges && rounded_edges == o.rounded_edges &&
               jittered_edges == o.jittered_edges && circle_area == o.circle_area &&
               rounded_area == o.rounded_area && jittered_area == o.jittered_area &&
               same_points(arc_points, o.arc_points) && same_points(curve_points, o.curve_points) &&
               rep_w == o.rep_w && rep_ang == o.rep_ang && rep_sweep == o.rep_sweep &&
               memcmp(&square_cover.s, &o.square_cover.s, sizeof square_cover.s) == 0 &&
               cont_polys == o.cont_polys && cont_holes == o.cont_holes && inside == o.inside &&
               cont_area == o.cont_area;
    }
};

/* Smooths a copy of the ring and measures it. */
int smooth_and_measure(const std::vector<point> &pts, int tol, int *edges, double *area, mat_cont_struc **kept)
{
    mat_cont_struc *p = polygon(pts);
    if (p == nullptr)
        return 1;
    int st = mat__poly_simplify_and_smoothen(&p, tol, 200, 100000000, 0);
    if (st == 0)
        st = mat__poly_get_nedges(p, edges);
    if (st == 0)
        st = mat__poly_calc_area(p, area);
    if (st == 0 && kept != nullptr)
        *kept = p;
    else
        mat__poly_free(p);
    return st;
}

RoundResult run_round(const RoundInput &in)
{
    RoundResult r;
    memset(&r.square_cover, 0, sizeof r.square_cover);
    mat_cont_struc *circle = nullptr, *rounded = nullptr, *jittered = nullptr;
    int st = smooth_and_measure(in.circle, 2540, &r.circle_edges, &r.circle_area, &circle);
    if (st == 0)
        st = smooth_and_measure(in.rounded, 2540, &r.rounded_edges, &r.rounded_area, &rounded);
    if (st == 0)
        st = smooth_and_measure(in.jittered, 254, &r.jittered_edges, &r.jittered_area, &jittered);

    ip list;
    memset(&list, 0, sizeof list);
    if (st == 0)
        st = mat__int_construct(&list, 2);
    if (st == 0)
        st = mat_int_arc2arc(&in.arc1, &in.arc2, &list, 0);
    for (int k = 0; st == 0 && k < list.num; k++)
        r.arc_points.push_back(list.pt[k]);
    if (st == 0)
        st = mat_int_curve2curve_round(&in.curve1, &in.curve2, &list, 0);
    for (int k = 0; st == 0 && k < list.num; k++)
        r.curve_points.push_back(list.pt[k]);
    if (list.magic == MAT_INT_MAGIC)
        mat__int_destruct(&list);

    mat_curve c = in.curve1;
    if (st == 0)
        st = mat__trans_curve_representation(0, &c, &r.rep_w, &r.rep_ang, &r.rep_sweep);
    if (st == 0)
        st = mat__trans_sqr_line_shape(&in.square_line, &r.square_cover);
    if (st == 0 && r.square_cover.type == MAT_SHAPE_CONT) {
        mat__cont_free(r.square_cover.s.cont);
        r.square_cover.s.cont = nullptr;
    }

    /* A contour of the three results, the circle reversed into a hole. */
    mat_cont_struc *cont = nullptr;
    if (st == 0)
        st = mat__cont_create(2, &cont);
    if (st == 0 && circle != nullptr)
        st = mat__poly_change_dir(circle);
    for (mat_cont_struc *p : {rounded, circle, jittered})
        if (st == 0)
            st = mat__cont_add_phys_poly(p, &cont);
    if (st == 0)
        st = mat__cont_count_poly(cont, &r.cont_polys);
    int isls = 0, edges = 0;
    if (st == 0)
        st = mat__cont_holes_isls(cont, &r.cont_holes, &isls, &edges);
    if (st == 0)
        st = mat__cont_calc_area(cont, &r.cont_area);
    point q = {in.circle[0].x, in.circle[0].y};
    if (st == 0)
        st = mat__query_point_in_cont(cont, &q, &r.inside);
    mat__cont_free(cont);
    for (mat_cont_struc *p : {circle, rounded, jittered})
        mat__poly_free(p);
    r.status = st;
    return r;
}

/* ---- the log seen from the host ---------------------------------------- */

struct Seen {
    std::mutex lock;
    long records = 0, mine = 0, broken = 0, nested = 0, internal = 0, lines = 0, counted = 0;
    std::vector<std::string> bad;
};
Seen seen;

std::string payload(int t)
{
    return std::string(200 + 13 * t, (char)('a' + t));
}

void host_callback(int level, const char *type, const char *format, va_list args)
{
    char text[4096];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(text, sizeof text, tov__nls_nlst(format), copy);
    va_end(copy);
    std::string expect;
    bool nest = false;
    if (strcmp(format, "thread %d step %d: %s") == 0) {
        va_list a;
        va_copy(a, args);
        int t = va_arg(a, int), i = va_arg(a, int);
        va_end(a);
        expect = "thread " + std::to_string(t) + " step " + std::to_string(i) + ": " + payload(t);
        nest = i % 50 == 0;
    }
    {
        std::lock_guard<std::mutex> g(seen.lock);
        seen.records++;
        if (type != nullptr && strcmp(type, "INTERNAL") == 0)
            seen.internal++;
        if (strcmp(format, "nested from %d") == 0)
            seen.nested++;
        if (strncmp(text, "whole line ", 11) == 0 && level == 0)
            seen.lines++;
        if (strncmp(text, "counted ", 8) == 0)
            seen.counted++;
        if (!expect.empty()) {
            seen.mine++;
            if (expect != text) {
                seen.broken++;
                if (seen.bad.size() < 5)
                    seen.bad.push_back(text);
            }
        }
    }
    /* A record written from inside the callback goes through. */
    if (nest)
        tov__log_write("NONE", "nested from %d", level);
}

/* ---- the tests ------------------------------------------------------------ */

/* Without a callback, records go to the standard error stream: from eight
 * threads at once every line arrives whole (run first: the callback, once
 * installed, stays). */
TEST(Threads, StandardErrorLinesStayWhole)
{
    char path[] = "/tmp/corelumeth_threads_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path); /* read back through fd: nothing is left behind */
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fd, STDERR_FILENO), 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++)
        threads.emplace_back([t] {
            const std::string text = payload(t);
            for (int i = 0; i < k_records / 4; i++) {
                tov__log_write("WARNING", "thread %d step %d: %s", t, i, text.c_str());
                tov__log_write_buffer("whole line %d %d\n", t, i);
            }
        });
    for (std::thread &th : threads)
        th.join();
    fflush(stderr);
    ASSERT_GE(dup2(saved, STDERR_FILENO), 0);
    close(saved);
    std::string written;
    char chunk[65536];
    ssize_t got;
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        written.append(chunk, (size_t)got);
    close(fd);

    std::istringstream in(written);
    std::string line;
    long headers = 0, texts = 0, whole = 0, other = 0;
    while (std::getline(in, line)) {
        if (line.rfind("*********** WARNING ", 0) == 0) {
            headers++;
            continue;
        }
        int t = -1, i = -1;
        char rest[8];
        if (sscanf(line.c_str(), "whole line %d %d%7s", &t, &i, rest) == 2) {
            whole++;
            continue;
        }
        if (sscanf(line.c_str(), "thread %d step %d: ", &t, &i) == 2 && t >= 0 && t < k_threads &&
            line == "thread " + std::to_string(t) + " step " + std::to_string(i) + ": " + payload(t)) {
            texts++;
            continue;
        }
        other++;
        ADD_FAILURE() << "broken line: " << line.substr(0, 120);
        if (other > 5)
            break;
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(headers, (long)k_threads * (k_records / 4));
    EXPECT_EQ(texts, (long)k_threads * (k_records / 4));
    EXPECT_EQ(whole, (long)k_threads * (k_records / 4));
}

/* Eight threads on their own records, logging and allocating: the same
 * answers as one thread, every record whole, nothing left behind. */
TEST(Threads, IndependentWorkMatchesOneThread)
{
    std::vector<RoundInput> inputs;
    std::vector<RoundResult> expected;
    for (int k = 0; k < k_threads * 2; k++) {
        inputs.push_back(make_input(1000 + k));
        expected.push_back(run_round(inputs.back()));
        ASSERT_EQ(expected.back().status, 0) << k;
    }
    /* the answers exercise each path: a circle, fitted arcs, reduced vertices */
    EXPECT_EQ(expected[0].circle_edges, 1);
    EXPECT_LT(expected[0].rounded_edges, 100);
    EXPECT_LT(expected[0].jittered_edges, 100);
    EXPECT_GT(expected[0].arc_points.size(), 0u);
    EXPECT_GT(expected[0].curve_points.size(), 0u);

    /* counted messages share one text table, made before the threads */
    tov__log_set_log_cb(host_callback);
    int warm = 0; /* the text tables' descriptor array is made once and kept */
    tov__sort_tcreate(&warm, "warm-up", 1, 1);
    tov__sort_tdestroy(warm);
    const int blocks_before = live_blocks();
    tov_log_c_ctl ctl = {1000000, 1000000, 0, 0, 0, nullptr};
    ASSERT_EQ(tov__sort_tcreate(&ctl.table, "counted", 97, 1), 0);

    std::atomic<int> failures{0};
    std::vector<std::string> notes(k_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++)
        threads.emplace_back([&, t] {
            std::mt19937 rng((unsigned)(77 + t));
            const std::string text = payload(t);
            int step = 0;
            for (int round = 0; round < k_rounds; round++) {
                const int k = (int)((t + round) % inputs.size());
                tov__unix_start_time();
                const RoundResult r = run_round(inputs[(size_t)k]);
                tov__unix_end_time(nullptr);
                if (!(r == expected[(size_t)k])) {
                    failures++;
                    notes[(size_t)t] = "round " + std::to_string(round) + " input " + std::to_string(k);
                }
                /* records, allocations and a refused damaged list between the work */
                for (int i = 0; i < k_records / k_rounds; i++, step++) {
                    tov__log_write("WARNING", "thread %d step %d: %s", t, step, text.c_str());
                    if (i % 16 == 0) {
                        tov__log_write_buffer("whole line %d %d\n", t, step);
                        tov__log_write_c(&ctl, "counted %d", t);
                    }
                    void *b = TOV_MALLOC(1 + (int)(rng() % 4000));
                    if (b != nullptr)
                        TOV_FREE(b);
                }
                ind_list damaged;
                memset(&damaged, 0, sizeof damaged);
                damaged.magic = TOV_SORT_IND_LIST_MAGIC;
                damaged.num = -1;
                damaged.add_alloc = 10;
                if (tov__sort_ind_list_add(&damaged, 1) == 0)
                    failures++;
                tov__err_ext(t + 1, "extended %d", t);
                const char *ext = tov__err_ext_get(t + 1);
                if (ext == nullptr || std::string(ext) != "extended " + std::to_string(t))
                    failures++;
                tov_mem_info info;
                tov__mem_get_info(&info);
            }
            tov__err_ext_reset();
        });
    for (std::thread &th : threads)
        th.join();

    EXPECT_EQ(failures.load(), 0);
    for (const std::string &n : notes)
        EXPECT_TRUE(n.empty()) << n;
    const long per_thread = (long)k_rounds * (k_records / k_rounds);
    std::unique_lock<std::mutex> g(seen.lock);
    EXPECT_EQ(seen.mine, k_threads * per_thread);
    EXPECT_EQ(seen.broken, 0);
    for (const std::string &b : seen.bad)
        ADD_FAILURE() << "broken record: " << b.substr(0, 120);
    EXPECT_EQ(seen.nested, k_threads * ((per_thread + 49) / 50));
    EXPECT_EQ(seen.internal, (long)k_threads * k_rounds);
    EXPECT_EQ(seen.lines, k_threads * ((long)k_rounds * ((k_records / k_rounds + 15) / 16)));
    EXPECT_EQ(seen.counted, seen.lines);
    g.unlock(); /* the checks below write records */
    /* Each thread's work state went back when it ended (the counts' table
     * grew meanwhile: it goes first). */
    tov__sort_tdestroy(ctl.table);
    EXPECT_EQ(live_blocks(), blocks_before);
    EXPECT_EQ(tov__mem_validate(), 0);
}


/* ---- contours with a hole index ------------------------------------------ */

/* A square ring of points (clockwise: an island) of half size h at c. */
std::vector<point> square(point c, int h)
{
    return {{c.x - h, c.y + h}, {c.x + h, c.y + h}, {c.x + h, c.y - h}, {c.x - h, c.y - h}};
}

/* What a thread finds of its own contour with many holes: put into
 * hierarchy order (which gives it a hole index), validated, counted and
 * probed. */
struct HoleResult {
    int status = -1;
    int holes = 0, islands = 0, edges = 0, violations = -1, inside_hole = -1, inside_island = -1;
    int index = 0;
    bool operator==(const HoleResult &o) const
    {
        return status == o.status && holes == o.holes && islands == o.islands && edges == o.edges &&
               violations == o.violations && inside_hole == o.inside_hole && inside_island == o.inside_island;
    }
};

HoleResult run_holes(int seed)
{
    HoleResult r;
    std::mt19937 rng((unsigned)seed);
    const int n = 11 + (int)(rng() % 30); /* more holes than MAT_CONT_HOLE_INDEX_MIN */
    const point c = {(int)(rng() % 2000000) - 1000000, (int)(rng() % 2000000) - 1000000};
    mat_cont_struc *cont = nullptr;
    int st = mat__cont_create(2, &cont);
    /* the holes first, in a grid inside the island: the order must change */
    const int side = 7;
    for (int k = 0; st == 0 && k < n; k++) {
        const point hc = {c.x + (k % side - side / 2) * 300000, c.y + (k / side - 3) * 300000};
        mat_cont_struc *hole = polygon(square(hc, 50000 + (int)(rng() % 50000)));
        st = hole != nullptr ? mat__poly_change_dir(hole) : 1;
        if (st == 0)
            st = mat__cont_add_phys_poly(hole, &cont);
        mat__poly_free(hole);
    }
    mat_cont_struc *island = polygon(square(c, 1500000));
    if (st == 0)
        st = island != nullptr ? mat__cont_add_phys_poly(island, &cont) : 1;
    mat__poly_free(island);
    if (st == 0)
        st = mat__cont_make_inh(&cont);
    if (st == 0)
        r.index = cont->e.hdr.h_ind_id;
    if (st == 0)
        st = mat__cont_holes_isls(cont, &r.holes, &r.islands, &r.edges);
    int *kinds = nullptr;
    shape *marks = nullptr;
    if (st == 0)
        st = mat__cont_validate_control(cont, 0, 0, 0, 0, 0, 0, &r.violations, &kinds, &marks);
    if (kinds != nullptr)
        tov__mem_free(kinds, 1, __FILE__, __LINE__);
    if (marks != nullptr)
        tov__mem_free(marks, 1, __FILE__, __LINE__);
    const point in_hole = {c.x - (side / 2) * 300000, c.y - 3 * 300000};
    const point in_island = {c.x + 1400000, c.y + 1400000};
    if (st == 0)
        st = mat__query_point_in_cont(cont, &in_hole, &r.inside_hole);
    if (st == 0)
        st = mat__query_point_in_cont(cont, &in_island, &r.inside_island);
    if (cont != nullptr)
        mat__cont_free(cont);
    r.status = st;
    return r;
}

/* Threads building, validating and freeing their own contours with hole
 * indexes create and delete 2-D indexes at once: the same answers as one
 * thread. */
TEST(Threads, HoleIndexesOnSeveralThreads)
{
    const int rounds = k_rounds;
    std::vector<HoleResult> expected;
    for (int k = 0; k < k_threads * 2; k++) {
        expected.push_back(run_holes(500 + k));
        ASSERT_EQ(expected.back().status, 0) << k;
        ASSERT_GT(expected.back().index, 0) << k; /* the contour got a hole index */
        ASSERT_EQ(expected.back().violations, 0) << k;
        ASSERT_EQ(expected.back().islands, 1) << k;
        ASSERT_EQ(expected.back().inside_hole, 0) << k;
        ASSERT_EQ(expected.back().inside_island, 1) << k;
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; round++) {
                const int k = (t + round) % (int)expected.size();
                if (!(run_holes(500 + k) == expected[(size_t)k]))
                    failures++;
            }
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tov__mem_validate(), 0);
}

/* ---- drill paths ---------------------------------------------------------- */

/* One drill path: the route and its length. */
struct DrillResult {
    int status = -1;
    std::vector<int> order;
    double length = 0;
    bool operator==(const DrillResult &o) const
    {
        return status == o.status && order == o.order && length == o.length;
    }
};

DrillResult run_drill(int seed)
{
    using namespace tsp_test;
    const int n = 40 + 10 * (seed % 4);
    std::vector<tsp_points> pts = from_xy(uniform(n, (unsigned)seed, 20000000));
    space s = equal_space();
    constr c = free_ends(254);
    rout r;
    memset(&r, 0, sizeof r);
    DrillResult d;
    d.status = mat__tsp(&s, pts.data(), n, &c, 10, 0, &r);
    if (d.status == 0 && r.rout != nullptr)
        d.order.assign(r.rout, r.rout + r.num);
    d.length = r.length_act;
    if (r.rout != nullptr)
        tov__mem_free(r.rout, 1, __FILE__, __LINE__);
    return d;
}

std::atomic<long> drill_reports{0};
std::atomic<long> drill_bad_reports{0};

/* The host's progress callback, called on the threads that report: each
 * report is of a frame of the thread's own operation. */
void drill_progress(const char *frame_name, int, unsigned char finished, double value, double total, const char *,
                    unsigned char, unsigned char, unsigned char, unsigned char *)
{
    drill_reports++;
    if (value < 0 || value > total || (!finished && strstr(frame_name, "Drill path") == nullptr))
        drill_bad_reports++;
}

/* Eight threads order their own holes, first with no progress installed,
 * then under the host's callback: the same routes as one thread, and
 * every report is of the reporting thread's own frames. */
TEST(Threads, DrillPathsOnSeveralThreads)
{
    std::vector<DrillResult> expected;
    for (int k = 0; k < k_threads; k++) {
        expected.push_back(run_drill(k));
        ASSERT_EQ(expected.back().status, 0) << k;
    }
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            ASSERT_EQ(tov__com_progress_init(drill_progress, 7, 0, 1, 1, 1000000), 0);
        }
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < k_threads; t++)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 2; round++) {
                    const int k = (t + round) % k_threads;
                    if (!(run_drill(k) == expected[(size_t)k]))
                        failures++;
                }
            });
        for (std::thread &th : threads)
            th.join();
        EXPECT_EQ(failures.load(), 0) << "pass " << pass;
    }
    EXPECT_GT(drill_reports.load(), 0);
    EXPECT_EQ(drill_bad_reports.load(), 0);
}

} // namespace
