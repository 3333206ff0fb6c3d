/* Replays an operand dump of the boolean driver (the "mat_cop" file a
 * failed try writes) through mat__cop_do, for tracing a failed first pass
 * outside the program that met it.
 *
 *   bench_cop_dump FILE [x0 y0 x1 y1]
 *
 * With a window only the operands whose boxes meet it are kept (in their
 * order).  Prints the operand count, the status of the first pass, the
 * error record's entries when it failed (run with MAT_COP_ERR_DEBUG=1 to
 * fill it), the CPU seconds and the result's counts; the exit code is 0
 * when the first pass succeeds, 3 when it fails, 2 on a bad file.
 * MAT_COP_UHP=1 runs in ultra-high precision; COP_DUMP_TRACE=1 prints the
 * result graph (full precision) after every operand.  Not part of the
 * library. */

#include "cop_dump_reader.h"

#include "mat/boolean/mat_cop_call.h"
#include "mat/boolean/mat_cop_graph.h"
#include "mat/boolean/mat_cop_step.h"
#include "mat/boolean/mat_cop_pass.h"
#include "mat/contour/mat_cont.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

double cpu_now()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

double t_start = 0;

void print_err_record()
{
    const mat_cop_call *call = mat_cop_current_call();
    for (int i = 0; i < call->err_num; i++) {
        const mat_cop_err_entry *e = &call->err[i];
        const shape *s = &e->where;
        if (s->type == MAT_SHAPE_POINT)
            printf("err point %d %d reason %d\n", s->s.point.x, s->s.point.y, e->reason);
        else if (s->type == MAT_SHAPE_SEG)
            printf("err seg %d %d %d %d reason %d\n", s->s.seg.ps.x, s->s.seg.ps.y, s->s.seg.pe.x, s->s.seg.pe.y,
                   e->reason);
        else if (s->type == MAT_SHAPE_CURVE)
            printf("err curve %d %d %d %d c %d %d reason %d\n", s->s.curve.ps.x, s->s.curve.ps.y, s->s.curve.pe.x,
                   s->s.curve.pe.y, s->s.curve.pc.x, s->s.curve.pc.y, e->reason);
        else
            printf("err type %d reason %d\n", (int)s->type, e->reason);
    }
}

/* The second pass starts only when the first failed: report and stop
 * there (the later tries rewrite the operands and may take long). */
int stop_after_first(int try_num, void *)
{
    if (try_num == 0)
        return 0;
    printf("first pass failed, cpu %.2f s\n", cpu_now() - t_start);
    print_err_record();
    fflush(stdout);
    _exit(3);
}

void print_graph(const char *name, const g_cont *g)
{
    const mat_cop_state *eng = mat_cop_eng();
    printf("%s: %d edges\n", name, g->num);
    for (int i = g->first; i != -1; i = mat_cop_edge_at(&eng->pool, i)->next) {
        const local_edge *e = mat_cop_edge_at(&eng->pool, i);
        printf("  %c%-4d %.4f %.4f -> %.4f %.4f bv %d %d %d", e->type == MAT_CONT_TYPE_CURVE ? 'a' : 's', i,
               e->curve.ps.x, e->curve.ps.y, e->curve.pe.x, e->curve.pe.y, mat_cop_bv1(e), mat_cop_bv2(e),
               mat_cop_bve(e));
        if (e->type == MAT_CONT_TYPE_CURVE)
            printf(" c %.4f %.4f %s", e->curve.pc.x, e->curve.pc.y, mat_cop_cw(e) ? "cw" : "ccw");
        printf("\n");
    }
}

void print_result_graph(int p, int)
{
    printf("after operand %d\n", p);
    print_graph("result", &mat_cop_eng()->g_c1);
    print_graph("operand", &mat_cop_eng()->g_c2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 6) {
        fprintf(stderr, "usage: %s FILE [x0 y0 x1 y1]\n", argv[0]);
        return 2;
    }
    cop_dump::operands ops;
    if (!cop_dump::read(argv[1], &ops)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    if (argc == 6) {
        const cop_dump::box w = {atoll(argv[2]), atoll(argv[3]), atoll(argv[4]), atoll(argv[5])};
        cop_dump::keep_window(&ops, w);
    }
    if (const char *u = getenv("MAT_COP_UHP"); u != nullptr && u[0] == '1')
        mat__cop_set_ultra_hi_prec();
    printf("operands %zu\n", ops.ops.size());
    fflush(stdout);
    mat_cop_set_pass_hook(stop_after_first, nullptr);
    cop_setup setup;
    mat__cop_default_setup(&setup);
    if (const char *t = getenv("COP_DUMP_TRACE"); t != nullptr && t[0] == '1') {
        setup.cb = print_result_graph;
        setup.cb_period = 1;
        setup.print_graph = 1;
    }
    mat_cont_struc *res = nullptr;
    t_start = cpu_now();
    const int status = mat__cop_do(ops.ops.data(), (int)ops.ops.size(), &res, &setup);
    printf("status %d cpu %.2f s\n", status, cpu_now() - t_start);
    if (res != nullptr) {
        int islands = 0, holes = 0, idx = 0;
        mat_cont_struc *poly = nullptr;
        while (mat__cont_get_next_poly(res, &idx, &poly) == 0 && poly != nullptr) {
            (MAT_POLY_GET_ISLAND(&poly[0]) ? islands : holes)++;
            if (idx < 0)
                break;
        }
        printf("islands %d holes %d\n", islands, holes);
        mat__cont_free(res);
    }
    return status == 0 ? 0 : 3;
}
