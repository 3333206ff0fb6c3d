/*
 * Offsets on eight threads at once, each at its own tolerance step (the
 * engine sets its tolerances from the distance for its own run, and the
 * edge trim puts them back to 400 between the offsets): every result must
 * equal the one found on a single thread.  Part of the threads program,
 * which also runs under ThreadSanitizer.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <thread>
#include <vector>

#include "mat/boolean/mat_vec.h"
#include "mat/boolean/mat_vec_drive.h"
#include "mat/boolean/mat_vec_int.h"
#include "mat/contour/mat_cont.h"
#include "mat/shape/mat_poly.h"

namespace {

/* A clockwise star of n vertices with edges of a few hundred units: small
 * enough that the tolerance step decides which of them the offset keeps. */
mat_cont_struc *small_star(std::mt19937 &rng, int n)
{
    std::vector<mat_cont_struc> recs((size_t)n);
    std::vector<point> pts((size_t)n);
    std::uniform_real_distribution<double> ur(1500, 3000);
    for (int i = 0; i < n; i++) {
        const double a = -2 * M_PI * i / n;
        const double r = ur(rng);
        pts[(size_t)i] = {(int)lround(r * cos(a)), (int)lround(r * sin(a))};
    }
    for (int i = 0; i < n; i++) {
        memset(&recs[(size_t)i], 0, sizeof recs[0]);
        MAT_REC_SET_TYPE(&recs[(size_t)i], MAT_CONT_TYPE_SEG);
        recs[(size_t)i].e.seg.ps = pts[(size_t)i];
        recs[(size_t)i].e.seg.pe = pts[(size_t)((i + 1) % n)];
    }
    mat_cont_struc *p = nullptr;
    if (mat__poly_create(n + 2, &p) != 0)
        return nullptr;
    if (mat__poly_add_edges(&p, recs.data(), n) != 0 || mat__poly_close(p) != 0) {
        mat__poly_free(p);
        return nullptr;
    }
    return p;
}

struct OffsetAnswer {
    int status = 0;
    std::vector<mat_cont_struc> recs;
    bool operator==(const OffsetAnswer &o) const
    {
        return status == o.status && recs.size() == o.recs.size() &&
               (recs.empty() || memcmp(recs.data(), o.recs.data(), recs.size() * sizeof(mat_cont_struc)) == 0);
    }
};

/* The offset of poly by d, after an edge trim that puts this thread's
 * tolerances back to 400 and an edge offset that sets them from another
 * distance, as a host interleaves them. */
OffsetAnswer offset_answer(const mat_cont_struc *poly, double d, double other)
{
    mat_cont_struc e = *MAT_POLY_EDGE(poly, 0), moved;
    const point q = e.e.seg.pe;
    mat__vec_trim_edge(&e, &q, 0, &moved);
    mat__vec_offset_edge(&e, other, &moved);
    OffsetAnswer a;
    mat_cont_struc *out = nullptr;
    a.status = mat__vec_offset_poly(poly, d, 0, &out);
    if (out) {
        int n = 0;
        mat__cont_get_nrec(out, &n);
        a.recs.assign(out, out + n);
        mat__cont_free(out);
    }
    return a;
}

TEST(Threads, OffsetsAtOwnTolerancesMatchOneThread)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const int k_polys = 6;
#else
    const int k_polys = 24;
#endif
    const int k_threads = 8;
    /* Distances of every tolerance step: 10 (and below), 25, 50, 75, 100. */
    const double steps[] = {15, 50, 100, 150, 230, -50, -120, -260};
    std::mt19937 rng(5260);
    std::vector<mat_cont_struc *> polys;
    for (int i = 0; i < k_polys; i++) {
        mat_cont_struc *p = small_star(rng, 24 + (int)(rng() % 40));
        ASSERT_TRUE(p);
        polys.push_back(p);
    }
    /* Thread t offsets every polygon by steps[t] (and its neighbour's step
     * for the interleaved edge offset). */
    std::vector<std::vector<OffsetAnswer>> want((size_t)k_threads), got((size_t)k_threads);
    for (int t = 0; t < k_threads; t++)
        for (mat_cont_struc *p : polys)
            want[(size_t)t].push_back(offset_answer(p, steps[t], steps[(t + 1) % k_threads]));
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++)
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 2; round++)
                for (mat_cont_struc *p : polys) {
                    OffsetAnswer a = offset_answer(p, steps[t], steps[(t + 1) % k_threads]);
                    if (round == 1)
                        got[(size_t)t].push_back(std::move(a));
                }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < k_threads; t++) {
        ASSERT_EQ(got[(size_t)t].size(), want[(size_t)t].size());
        for (size_t i = 0; i < want[(size_t)t].size(); i++)
            EXPECT_TRUE(got[(size_t)t][i] == want[(size_t)t][i]) << "thread " << t << " polygon " << i;
    }
    /* The process-wide setting follows the last set or reset. */
    mat_vec_reset_tolerances();
    EXPECT_EQ(mat_vec_tol_process(), 400);
    for (mat_cont_struc *p : polys)
        mat__poly_free(p);
}

} // namespace
