/* A host built against the installed tree: it allocates through the tracked
 * memory manager, builds and measures a polygon, and frees everything. */
#include <stdio.h>
#include <string.h>

#include "mat/shape/mat_poly.h"
#include "tov/tov_log.h"
#include "tov/tov_mem.h"

int main(void)
{
    mat_cont_struc *poly = NULL;
    mat_cont_struc edges[4];
    const point corners[4] = {{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
    double area = 0.0;
    tov_mem_info info;
    int i;

    if (mat__poly_create(4, &poly) != 0)
        return 1;
    for (i = 0; i < 4; i++) {
        memset(&edges[i], 0, sizeof edges[i]);
        MAT_REC_SET_TYPE(&edges[i], MAT_CONT_TYPE_SEG);
        edges[i].e.seg.ps = corners[i];
    }
    if (mat__poly_add_edges(&poly, edges, 4) != 0 || mat__poly_close(poly) != 0)
        return 2;
    if (mat__poly_calc_area(poly, &area) != 0 || (area != 1000000.0 && area != -1000000.0))
        return 3;
    mat__poly_free(poly);
    if (tov__mem_get_info(&info) != 0 || info.alloc_num != 0)
        return 4;
    printf("installed library: square of area %.0f\n", area);
    return 0;
}
