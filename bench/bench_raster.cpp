/*
 * The run-length raster and the fast contourizer on board layers.
 *
 * A layer of N features keeps the density of a real board: sqrt(N) mm on a
 * side (400,000 units to the mm), pads (circles and squares), tracks (round
 * strokes, half of them axis-parallel), octagonal pads (contours) and
 * instances of one pad symbol.
 *
 *   BM_RasterDraw/kind/N/pixel   every line of a raster of one kind of
 *                                feature (0 circles through the cache, 1
 *                                strokes, 2 contours, 3 symbols); lines and
 *                                runs per second
 *   BM_BlazeUnion/N/accuracy     mat__blaze_do of the whole layer (union)
 *                                at accuracy 254 (pixel 254) and 2540
 *                                (pixel 632); output vertices, partial
 *                                tracings, the high-water of the work
 *                                arrays and of the kept polygons
 *   BM_GeosUnion/N               GEOSUnaryUnion_r of the same layer
 *                                flattened at a 1-unit sagitta, for scale
 *   BM_PeakRss/case/N            the peak resident size of a child process
 *                                that runs one case (0 blaze at 254, 1
 *                                GEOS, 2 a raster of 10^6 shapes over a
 *                                600 mm board at pixel 254, 3 blaze at
 *                                2540), in MiB
 */
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <vector>

#include <geos_c.h>

#include "mat/boolean/mat_blaze.h"
#include "mat/boolean/mat_blaze_int.h"
#include "mat/boolean/mat_raster.h"
#include "mat/contour/mat_cont.h"
#include "mat/contour/mat_cont_shape.h"
#include "mat/shape/mat_poly.h"
#include "tov/tov_mem.h"

namespace {

// Builds random but repeatable board layers and measures them as raster lines, as a union by
// mat__blaze_do and as a union by GEOS. make_layer fills two lists in step, ops for the unions and
// inputs for the raster, while the layer owns the contours both lists point to. The timing
// benchmarks make their layer before the timed loop, so building it is not measured. BM_PeakRss
// instead builds and runs its case inside a forked child, whose exit code tells whether it
// succeeded.
const int kMm = 400000;

// ops and inputs only borrow the contours in owned, which the destructor frees. Pass a layer by
// reference: a copy would free the same contours again.
struct layer {
    std::vector<cont_op> ops;         /* every feature as an operand */
    std::vector<raster_shape> inputs; /* the same as raster inputs */
    std::vector<mat_cont_struc *> owned;
    int side = 0;
    ~layer()
    {
        for (auto *c : owned)
            mat__cont_free(c);
    }
};

/* kind -1: all kinds mixed. */
void make_layer(int n, int kind, layer *out)
{
    // The seed depends on n alone, so the blaze and GEOS unions of one size work on the same
    // features.
    std::mt19937_64 rng(2026 + n);
    // About one feature falls on each square mm: 10,000 features get a side of 100 mm. From
    // 360,000 features on the 600 mm cap holds and the layer gets denser instead.
    const int side = (int)std::min(600.0 * kMm, sqrt((double)n) * kMm);
    out->side = side;
    std::uniform_int_distribution<int> pos(0, side), len(kMm / 2, 3 * kMm), k4(0, 3);
    for (int i = 0; i < n; i++) {
        const int k = kind >= 0 ? kind : k4(rng);
        const int x = pos(rng), y = pos(rng);
        raster_shape in{};
        in.polarity = 1;
        in.kind = 1;
        shape &s = in.s.shape;
        if (k == 0) {
            if (i % 2) {
                s.type = MAT_SHAPE_CIRCLE;
                s.s.circle = {{x, y}, 30000 + (int)(rng() % 60000)};
            } else {
                s.type = MAT_SHAPE_SQUARE;
                s.s.square = {{x, y}, 30000 + (int)(rng() % 60000)};
            }
        } else if (k == 1) {
            const int l = len(rng);
            // Odd features take a multiple of 90 degrees, even ones a whole degree. The tiny error
            // of cos(M_PI / 2) vanishes in lround, so the odd tracks stay exactly axis-parallel.
            const double a = i % 2 ? (double)(rng() % 4) * M_PI / 2 : (double)(rng() % 360) * M_PI / 180;
            s.type = MAT_SHAPE_LINE;
            s.s.line.seg = {{x, y}, {x + (int)lround(l * cos(a)), y + (int)lround(l * sin(a))}};
            s.s.line.w = MAT_W_MAKE(20000 + (int)(rng() % 40000), MAT_CAP_ROUND);
        } else if (k == 2) {
            const int r = 40000 + (int)(rng() % 80000);
            point p[8];
            for (int j = 0; j < 8; j++) {
                // The corners run clockwise with y up, and the 22.5 degree turn makes four sides
                // axis-parallel. With r = 100,000 the first two corners lie at (92388, 38268) and
                // (92388, -38268) from the centre and form the vertical right side.
                const double a = -j * M_PI / 4 + M_PI / 8;
                p[j] = {x + (int)lround(r * cos(a)), y + (int)lround(r * sin(a))};
            }
            mat_cont_struc *c = nullptr;
            mat__cont_create_simple(p, 8, false, &c);
            out->owned.push_back(c);
            s.type = MAT_SHAPE_CONT;
            s.s.cont = c;
        } else {
            // Kind 0 marks an instance of a symbol instead of a shape; the 1 is the number that
            // define_symbol registers.
            in.kind = 0;
            in.s.sym = {x, y, 1};
            /* As an operand: the symbol's own disc. */
            cont_op o;
            memset(&o, 0, sizeof o);
            // The operand is the full disc, without the hole the raster's symbol has. Its radius
            // has to follow the one in define_symbol.
            o.shape.type = MAT_SHAPE_CIRCLE;
            o.shape.s.circle = {{x, y}, 70000};
            o.op = 1;
            out->ops.push_back(o);
            out->inputs.push_back(in);
            // s holds no shape for a symbol, so the common tail below must be skipped.
            continue;
        }
        cont_op o;
        memset(&o, 0, sizeof o);
        o.shape = s;
        o.op = 1;
        out->ops.push_back(o);
        out->inputs.push_back(in);
    }
}

/* The pad symbol: a disc with a drilled hole. */
void define_symbol(int rsd)
{
    raster_shape sh[2] = {};
    sh[0].polarity = 1;
    sh[0].kind = 1;
    sh[0].s.shape.type = MAT_SHAPE_CIRCLE;
    sh[0].s.shape.s.circle = {{0, 0}, 70000};
    sh[1] = sh[0];
    // Polarity 0 takes copper away, which leaves a ring from 25,000 to 70,000 units.
    sh[1].polarity = 0;
    sh[1].s.shape.s.circle.r = 25000;
    raster_sym def{};
    def.sym = 1;
    def.num = 2;
    def.shapes = sh;
    // This box has to enclose the outer disc, so it changes together with that radius.
    def.limits = {-70000, -70000, 70000, 70000};
    mat__raster_add_special(rsd, &def);
}

int raster_run(const layer &l, int pixel, long long *lines, long long *runs)
{
    setup_st su{};
    // The window adds 1 mm around the board. Octagons fit in it, their radius being below 120,000
    // units, but a track of up to 3 mm that starts near the edge can run past it.
    su.x_min = su.y_min = -kMm;
    su.x_max = su.y_max = l.side + kMm;
    su.resolution = pixel;
    su.tolerance = pixel / 8;
    su.max_shapes = -1;
    su.positive = 1;
    int rsd = -1;
    int st = mat__raster_get(&su, &rsd);
    // No raster exists yet, so there is nothing to close; later failures do pass through
    // mat__raster_close.
    if (st != 0)
        return st;
    define_symbol(rsd);
    for (const raster_shape &in : l.inputs) {
        // mat__raster_shape takes a non-const pointer, so it gets a copy and the layer stays
        // unchanged for another run.
        raster_shape copy = in;
        if ((st = mat__raster_shape(rsd, &copy)) != 0)
            break;
    }
    for (;;) {
        raster_line *line = nullptr;
        // Three ends meet here: an error left from adding shapes, where no line is fetched any
        // more, a failed fetch, and the null line that ends a complete raster.
        if (st != 0 || (st = mat__raster_get_line(rsd, &line)) != 0 || line == nullptr)
            break;
        // The totals are added to and never reset here, so they grow with the time that the rate
        // counters divide by.
        ++*lines;
        *runs += line->num;
    }
    mat__raster_close(rsd);
    return st;
}

void BM_RasterDraw(benchmark::State &state)
{
    layer l;
    make_layer((int)state.range(1), (int)state.range(0), &l);
    long long lines = 0, runs = 0;
    for (auto _ : state)
        if (raster_run(l, (int)state.range(2), &lines, &runs) != 0)
            state.SkipWithError("raster failed");
    state.counters["lines_per_s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsRate);
    state.counters["runs_per_s"] = benchmark::Counter((double)runs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RasterDraw)
    ->ArgsProduct({{0, 1, 2, 3}, {1000, 10000, 100000}, {254, 632}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int count_vertices(const mat_cont_struc *c)
{
    // A closed outline has as many edges as vertices, so the edge count serves as the vertex
    // count.
    int holes = 0, islands = 0, edges = 0;
    mat__cont_holes_isls(c, &holes, &islands, &edges);
    return edges;
}

void BM_BlazeUnion(benchmark::State &state)
{
    layer l;
    make_layer((int)state.range(0), -1, &l);
    cop_setup su;
    mat__cop_default_setup(&su);
    su.simplify_tol = (int)state.range(1);
    int vertices = 0;
    for (auto _ : state) {
        // The library gets a non-const array, so each iteration starts from a fresh copy. The copy
        // and the freeing of the result are part of the measured time.
        std::vector<cont_op> ops = l.ops;
        mat_cont_struc *res = nullptr;
        if (mat__blaze_do(ops.data(), (int)ops.size(), &res, &su) != 0) {
            state.SkipWithError("blaze failed");
            break;
        }
        vertices = count_vertices(res);
        mat__cont_free(res);
    }
    mat_blaze_stats st;
    mat_blaze_get_stats(&st);
    state.counters["out_vertices"] = vertices;
    state.counters["partial_traces"] = st.partial_traces;
    // The polygon peak is taken off the total, so 30 MiB with 10 MiB of polygons reports 20 MiB of
    // work arrays.
    state.counters["work_mib"] = (double)(st.peak_bytes - st.peak_poly_bytes) / (1 << 20);
    state.counters["poly_mib"] = (double)st.peak_poly_bytes / (1 << 20);
}
BENCHMARK(BM_BlazeUnion)
    ->ArgsProduct({{1000, 10000, 100000}, {254, 2540}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void geos_quiet(const char *, ...) {}

/* The layer flattened and united by GEOS; returns the output vertices. */
int geos_union(const layer &l)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, geos_quiet);
    GEOSContext_setErrorHandler_r(h, geos_quiet);
    std::vector<GEOSGeometry *> parts;
    for (const cont_op &o : l.ops) {
        mat_cont_struc *c = nullptr;
        if (mat__cont_shape(&o.shape, &c) != 0)
            continue;
        mat_cont_struc *poly = nullptr;
        int idx = 0;
        while (mat__cont_get_next_poly(c, &idx, &poly) == 0 && poly != nullptr) {
            mat_point_list pl{};
            if (mat__poly_cont2simple_tol(poly, &pl, 1.0) != 0 || pl.num_p < 3)
                continue;
            // GEOS needs a closed ring, hence one point more than the outline has. With four
            // points k runs from 0 to 4, and 4 % 4 picks point 0 again.
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, (unsigned)pl.num_p + 1, 2);
            for (int k = 0; k <= pl.num_p; k++)
                GEOSCoordSeq_setXY_r(h, s, (unsigned)k, pl.p[k % pl.num_p].x, pl.p[k % pl.num_p].y);
            tov__mem_free(pl.p, 1, __FILE__, __LINE__);
            // Ownership moves along: the ring takes the sequence and the polygon takes the ring,
            // so neither is destroyed by itself.
            GEOSGeometry *ring = GEOSGeom_createLinearRing_r(h, s);
            GEOSGeometry *pg = GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
            // The repaired polygon is a new geometry, so pg still has to be destroyed.
            GEOSGeometry *v = GEOSMakeValid_r(h, pg);
            GEOSGeom_destroy_r(h, pg);
            parts.push_back(v);
        }
        mat__cont_free(c);
    }
    // The collection takes over the geometries in parts, so destroying it at the end frees them
    // too.
    GEOSGeometry *all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(), (unsigned)parts.size());
    GEOSGeometry *u = GEOSUnaryUnion_r(h, all);
    // GEOS also counts the closing point of each ring, so a plain rectangle gives 5 where
    // count_vertices gives 4. A failed union gives -1, which BM_PeakRss tests for.
    int n = u != nullptr ? GEOSGetNumCoordinates_r(h, u) : -1;
    if (u != nullptr)
        GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    return n;
}

void BM_GeosUnion(benchmark::State &state)
{
    layer l;
    make_layer((int)state.range(0), -1, &l);
    int vertices = 0;
    for (auto _ : state)
        vertices = geos_union(l);
    state.counters["out_vertices"] = vertices;
}
BENCHMARK(BM_GeosUnion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

/* Peak RSS of a child process running one case, in MiB. */
void BM_PeakRss(benchmark::State &state)
{
    const int which = (int)state.range(0), n = (int)state.range(1);
    double mib = 0;
    for (auto _ : state) {
        // The peak resident size of a process never falls, so a case run in the parent would
        // report the peak of earlier cases as well.
        pid_t pid = fork();
        if (pid == 0) {
            layer l;
            if (which == 2) {
                /* 10^6 pads and tracks over a 600 mm board. */
                std::mt19937_64 rng(5);
                l.side = 600 * kMm;
                std::uniform_int_distribution<int> pos(0, l.side);
                for (int i = 0; i < n; i++) {
                    raster_shape in{};
                    in.polarity = 1;
                    in.kind = 1;
                    const int x = pos(rng), y = pos(rng);
                    if (i % 2) {
                        in.s.shape.type = MAT_SHAPE_CIRCLE;
                        in.s.shape.s.circle = {{x, y}, 30000 + (int)(rng() % 60000)};
                    } else {
                        in.s.shape.type = MAT_SHAPE_LINE;
                        in.s.shape.s.line.seg = {{x, y}, {x + (int)(rng() % 800000), y}};
                        in.s.shape.s.line.w = MAT_W_MAKE(30000, MAT_CAP_ROUND);
                    }
                    l.inputs.push_back(in);
                }
                long long lines = 0, runs = 0;
                // The child has to leave through _exit on every path. Returning would let it carry
                // on with the benchmarks as a second parent, and exit would flush the stdio
                // buffers it inherited.
                _exit(raster_run(l, 254, &lines, &runs) == 0 ? 0 : 1);
            }
            make_layer(n, -1, &l);
            if (which == 1)
                _exit(geos_union(l) >= 0 ? 0 : 1);
            cop_setup su;
            mat__cop_default_setup(&su);
            su.simplify_tol = which == 3 ? 2540 : 254;
            mat_cont_struc *res = nullptr;
            _exit(mat__blaze_do(l.ops.data(), (int)l.ops.size(), &res, &su) == 0 ? 0 : 1);
        }
        int status = 0;
        struct rusage ru;
        // wait4 gives the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would
        // give the largest of those waited for so far.
        wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("child failed");
        // Linux reports ru_maxrss in KiB, so 51,200 becomes 50 MiB.
        mib = ru.ru_maxrss / 1024.0;
    }
    state.counters["peak_rss_mib"] = mib;
}
BENCHMARK(BM_PeakRss)
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Args({2, 1000000})
    ->Args({3, 1000})
    ->Args({3, 10000})
    ->Args({3, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
