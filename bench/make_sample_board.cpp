/*
 * make_sample_board -- writes the sample board of the example host into a
 * folder, from the benchmarks' layer generator with fixed seeds:
 *
 *   demo_board.txt          one copper layer in the generator's text format:
 *                           pads, tracks, arc tracks, then the ground pour
 *                           (P) with its clearance holes (H)
 *   demo_board_outline.txt  the board outline (seg / arc lines)
 *   demo_board_drill.txt    the drill holes, "x y d" a line
 *
 * Usage: make_sample_board <folder> [seed].  Units are 1/10,160,000 inch.
 *
 * The generator's rectangular pads of every third run of 16 become oblong
 * pads: a one-segment track with round ends of the pad's short side, which
 * is how the text format writes an oblong pad.  Features that reach over
 * the board's edge (less 1 mm) are left out.
 */
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <algorithm>
#include <string>

#include "board_layer.h"

namespace {

const int FEATURES = 1800;
const int CLEARANCES = 200;
const uint64_t SEED = 530053;
const long long POUR_INSET = board::MM; /* the pour keeps 1 mm off the edge */
const long long CORNER = 2 * board::MM; /* outline corner radius */

void make_oblongs(board::layer *L)
{
    int k = 0;
    for (auto &f : L->f) {
        if (f.k != board::PAD_RECT || f.rot != 0)
            continue;
        if ((k++ / 16) % 3 != 1)
            continue;
        const long long w = std::min(f.w, f.h);
        board::feature t;
        t.k = board::TRACE;
        t.w = w;
        if (f.w >= f.h)
            t.pts = {f.x - (f.w - w) / 2, f.y, f.x + (f.w - w) / 2, f.y};
        else
            t.pts = {f.x, f.y - (f.h - w) / 2, f.x, f.y + (f.h - w) / 2};
        f = t;
    }
}

/* Whether the feature lies on the board, `keep` inside its edge. */
bool on_board(const board::feature &f, long long side, long long keep)
{
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    switch (f.k) {
    case board::PAD_ROUND:
        x0 = f.x - f.d / 2, x1 = f.x + f.d / 2, y0 = f.y - f.d / 2, y1 = f.y + f.d / 2;
        break;
    case board::PAD_RECT:
        x0 = f.x - std::max(f.w, f.h), x1 = f.x + std::max(f.w, f.h);
        y0 = f.y - std::max(f.w, f.h), y1 = f.y + std::max(f.w, f.h);
        break;
    case board::TRACE:
        x0 = y0 = side, x1 = y1 = 0;
        for (size_t i = 0; i + 1 < f.pts.size(); i += 2) {
            x0 = std::min(x0, f.pts[i] - f.w / 2), x1 = std::max(x1, f.pts[i] + f.w / 2);
            y0 = std::min(y0, f.pts[i + 1] - f.w / 2), y1 = std::max(y1, f.pts[i + 1] + f.w / 2);
        }
        break;
    case board::ARC: /* the whole circle, to keep it simple */
        x0 = f.x - f.r - f.w, x1 = f.x + f.r + f.w, y0 = f.y - f.r - f.w, y1 = f.y + f.r + f.w;
        break;
    default:
        return true;
    }
    return x0 >= keep && y0 >= keep && x1 <= side - keep && y1 <= side - keep;
}

bool write_outline(long long side, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    const long long s = side, r = CORNER;
    fprintf(fp, "seg %lld %lld %lld %lld\n", 0LL, r, 0LL, s - r);
    fprintf(fp, "arc %lld %lld %lld %lld %lld %lld 1\n", 0LL, s - r, r, s, r, s - r);
    fprintf(fp, "seg %lld %lld %lld %lld\n", r, s, s - r, s);
    fprintf(fp, "arc %lld %lld %lld %lld %lld %lld 1\n", s - r, s, s, s - r, s - r, s - r);
    fprintf(fp, "seg %lld %lld %lld %lld\n", s, s - r, s, r);
    fprintf(fp, "arc %lld %lld %lld %lld %lld %lld 1\n", s, r, s - r, 0LL, s - r, r);
    fprintf(fp, "seg %lld %lld %lld %lld\n", s - r, 0LL, r, 0LL);
    fprintf(fp, "arc %lld %lld %lld %lld %lld %lld 1\n", r, 0LL, 0LL, r, r, r);
    return fclose(fp) == 0;
}

/* Drills: every round pad and via (half its diameter, at least 0.3 mm) and
 * every hole the pour clears (half the clearance), on the 0.05 mm grid. */
bool write_drills(const board::layer &L, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    const long long step = board::MM / 20;
    for (const auto &f : L.f) {
        if (f.k != board::PAD_ROUND && f.k != board::HOLE)
            continue;
        const long long d = std::max(board::snap(f.d / 2, step), 6 * step);
        fprintf(fp, "%lld %lld %lld\n", f.x, f.y, d);
    }
    return fclose(fp) == 0;
}

/* The plane generator lays rows of clearance holes that may touch exactly;
 * a real pour keeps its holes apart or lets them overlap, since a pour whose
 * material narrows to a point is itself a design-rule violation.  Holes
 * that only touch another are made 0.05 mm smaller. */
void part_touching_holes(board::layer *plane)
{
    std::vector<board::feature *> holes;
    for (auto &f : plane->f)
        if (f.k == board::HOLE)
            holes.push_back(&f);
    std::vector<bool> touches(holes.size(), false);
    for (size_t i = 0; i < holes.size(); i++)
        for (size_t j = i + 1; j < holes.size(); j++) {
            const double dx = (double)(holes[i]->x - holes[j]->x), dy = (double)(holes[i]->y - holes[j]->y);
            const double gap = std::hypot(dx, dy) - (double)(holes[i]->d + holes[j]->d) / 2;
            if (std::fabs(gap) < 2.0)
                touches[i] = touches[j] = true;
        }
    for (size_t i = 0; i < holes.size(); i++)
        if (touches[i])
            holes[i]->d -= board::MM / 20;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s <folder> [seed]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 10) : SEED;
    board::layer L = board::generate(FEATURES, seed);
    make_oblongs(&L);
    /* the generator lets parts and arcs reach over the edge; a board does not */
    L.f.erase(std::remove_if(L.f.begin(), L.f.end(),
                             [&](const board::feature &f) { return !on_board(f, L.side, POUR_INSET); }),
              L.f.end());
    board::layer plane = board::generate_plane(L.side, CLEARANCES, seed + 1);
    part_touching_holes(&plane);
    board::feature &pour = plane.f[0];
    pour.x = pour.y = POUR_INSET;
    pour.x1 = pour.y1 = L.side - POUR_INSET;
    L.f.insert(L.f.end(), plane.f.begin(), plane.f.end());
    if (!board::write(L, (dir + "/demo_board.txt").c_str()) ||
        !write_outline(L.side, dir + "/demo_board_outline.txt") ||
        !write_drills(L, dir + "/demo_board_drill.txt")) {
        fprintf(stderr, "cannot write into %s\n", dir.c_str());
        return 1;
    }
    printf("%zu features on a %.2f mm board\n", L.f.size(), (double)L.side / board::MM);
    return 0;
}
