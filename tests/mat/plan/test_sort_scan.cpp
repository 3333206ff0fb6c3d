/*
 * The indexes of the families (start scan by norm, member lookup by place,
 * recorded occurrences) give the same families, in the same order and with
 * the same group numbers, as the plain scans, each index alone and all
 * together, on random crowded layers: few distinct sizes, overlapping
 * copies, partial copies, key patterns for both modes, with and without the
 * tolerances.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mat/mat_test_log.h"
#include "mat/plan/sort_test_util.h"

namespace {

int uni(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

shape random_member(std::mt19937 &rng, int x, int y)
{
    /* sizes two to four units apart, so a tolerance of 3 joins some */
    static const int radii[] = {100, 102, 105, 108, 200};
    int r = radii[uni(rng, 0, 4)];
    switch (uni(rng, 0, 4)) {
    case 0: return sh_circle(x, y, r);
    case 1: return sh_square(x, y, r);
    case 2: return sh_line(x, y, x + 1000 + 2 * uni(rng, 0, 2), y + uni(rng, -2, 2), r, uni(rng, 0, 1));
    case 3: return sh_line(x, y, x + uni(rng, -4, 4), y + 900, r);
    default: return sh_arc({x, y}, {x + 800, y}, {x + 400, y + uni(rng, -3, 3)}, uni(rng, 0, 1), r);
    }
}

std::vector<Filed> random_layer(std::mt19937 &rng, int jitter)
{
    std::vector<Filed> out;
    int groups = uni(rng, 1, 5);
    int key = 1;
    std::vector<std::vector<shape>> refs;
    for (int g = 0; g < groups; g++) {
        int n = uni(rng, 1, 4);
        std::vector<shape> ref;
        for (int i = 0; i < n; i++)
            ref.push_back(random_member(rng, uni(rng, 0, 3000), uni(rng, 0, 3000)));
        int attr = uni(rng, -3, 6);
        for (const shape &s : ref)
            out.push_back({key++, attr, s, (unsigned char)uni(rng, 0, 1)});
        refs.push_back(ref);
    }
    int copies = uni(rng, 5, 60);
    for (int c = 0; c < copies; c++) {
        const std::vector<shape> &ref = refs[uni(rng, 0, groups - 1)];
        /* copies overlap each other on a small board */
        int ox = uni(rng, 0, 20000), oy = uni(rng, 0, 20000);
        int base = uni(rng, 0, 3) == 0 ? key + 1000 : uni(rng, 1, 30);
        int step = uni(rng, 0, 1) ? 1 : -1;
        bool twins = uni(rng, 0, 3) == 0;
        for (size_t i = 0; i < ref.size(); i++) {
            if (uni(rng, 0, 9) == 0)
                continue; /* a partial copy */
            int jx = uni(rng, -jitter, jitter), jy = uni(rng, -jitter, jitter);
            unsigned char polarity = (unsigned char)uni(rng, 0, 1);
            out.push_back({base + step * (int)i, INT_MAX, sh_shift(ref[i], ox + jx, oy + jy), polarity});
            /* candidates of equal score: mirrored about the expected place,
             * or on the very same place */
            if (twins)
                out.push_back({base + step * (int)i + uni(rng, 0, 1), INT_MAX, sh_shift(ref[i], ox - jx, oy - jy),
                               polarity});
            if (uni(rng, 0, 9) == 0)
                out.push_back({base + step * (int)i, INT_MAX, sh_shift(ref[i], ox + jx, oy + jy), polarity});
        }
    }
    int loose = uni(rng, 0, 100);
    for (int i = 0; i < loose; i++)
        out.push_back({uni(rng, 1, 50), INT_MAX, random_member(rng, uni(rng, 0, 23000), uni(rng, 0, 23000)),
                       (unsigned char)uni(rng, 0, 1)});
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

TEST(SortScan, IndexedScanEqualsFullScan)
{
    log_clear();
#ifdef __SANITIZE_ADDRESS__
    const int trials = 300;
#else
    const int trials = 1500;
#endif
    std::mt19937 rng(20240611);
    int with_groups = 0;
    for (int t = 0; t < trials; t++) {
        int tol = uni(rng, 0, 1) ? 0 : 3;
        int pos_tol = std::vector<int>{0, 2, 10}[uni(rng, 0, 2)];
        int mode = uni(rng, 0, 1);
        std::vector<Filed> layer = random_layer(rng, pos_tol / 2);
        const int all = MAT_SORT_REF_START_SCAN | MAT_SORT_REF_MEMBER_WINDOW | MAT_SORT_REF_FAMILY_SCAN;
        mat_sort_set_reference_mode(all);
        SortRun plain = sort_run(layer, tol, pos_tol, mode);
        ASSERT_EQ(plain.status, 0);
        for (int indexed : {all, MAT_SORT_REF_START_SCAN, MAT_SORT_REF_MEMBER_WINDOW, MAT_SORT_REF_FAMILY_SCAN}) {
            mat_sort_set_reference_mode(all & ~indexed);
            SortRun fast = sort_run(layer, tol, pos_tol, mode);
            std::string why;
            EXPECT_TRUE(families_equal(plain, fast, &why)) << "trial " << t << " indexed " << indexed << " tol "
                                                           << tol << " pos_tol " << pos_tol << " mode " << mode
                                                           << ": " << why;
            sort_release(fast);
        }
        mat_sort_set_reference_mode(0);
        for (int f = 0; f < plain.num; f++)
            with_groups += plain.families[f].num_groups > 0;
        sort_release(plain);
    }
    /* the layers do produce families */
    EXPECT_GT(with_groups, trials);
}

} // namespace
