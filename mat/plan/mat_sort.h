/*
 * mat_sort.h -- families of repeated shape groups.
 *
 * The host files the shapes of a flat layer into a sort table, one
 * sort_shape at a time.  Shapes with an attribute (attr other than INT_MAX)
 * are templates: all shapes of one attribute value form one reference group,
 * for instance the pads of one known component.  mat__sort_process then finds
 * every other place where the same set of shapes recurs among the shapes
 * without attribute, shifted but neither turned nor mirrored, and returns one
 * family per reference group: the family's shapes relative to its first
 * occurrence, and one group record per occurrence with the host's keys of
 * its shapes and its position.
 *
 * Calling order: mat__sort_init; mat__sort_shape for every shape;
 * mat__sort_process (once per table); read the families; mat__sort_res_free;
 * mat__sort_free (before or after releasing the families, which outlive the
 * table).
 *
 * Only LINE, CIRCLE, SQUARE and ARC shapes are filed.  Each is reduced to a
 * position and a translation-free norm: a LINE or ARC starts at the end with
 * the smaller x (ends within 5 units in x: the smaller y; ends within 5 units
 * on both axes: pe), a full-circle ARC (ps == pe) is filed at
 * (pc.x + radius, pc.y), CIRCLE and SQUARE at their centre.  Norms are
 * compared with the norm tolerance on every size and vector component, and
 * exactly on the type, cap, direction and polarity bits; positions of an
 * occurrence with the position tolerance on x and on y.  Equal norms are
 * shared at filing: a shape whose norm is within the filing tolerance of one
 * filed before is described by that earlier norm (so with a tolerance, sizes
 * that drift step by step are not all equal to the first), and a family's
 * shapes are rebuilt from the shared norms.
 *
 * Handles are 20000 + slot of this module's table; they are valid only with
 * the functions below (the same numbers are used by other handle families
 * of the library).  A freed slot is reused by the next mat__sort_init.
 *
 * Statuses: 27001 a failed check (bad handle, table not busy, invalid
 * pointer, negative tolerance, mode other than 0 and 1, second process of a
 * table, coordinates whose differences leave the int range, damaged state),
 * with an INTERNAL record holding the check's text; 27002 out of memory;
 * 27003 stopped by the host's progress callback.
 *
 * The tolerances, the comparison context of the norm tree and the node list
 * used while freeing a tree are per-thread module state; the slot table is
 * shared by the process, so one caller at a time.
 */
#ifndef MAT_SORT_H
#define MAT_SORT_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_SORT_ERR 27001
#define MAT_SORT_ERR_MEM 27002
#define MAT_SORT_ERR_STOP 27003

#define MAT_SORT_HANDLE_BASE 20000

/* Input and output record of one shape.  attr INT_MAX means "no attribute".
 * On input only the low bit of polarity is read; on output it is 0 or 0xFF. */
typedef struct sort_shape {
    int key;                /* the host's identifier, carried through untouched */
    int attr;               /* attribute; in the output the occurrence's group number */
    struct shape shape;     /* LINE, CIRCLE, SQUARE or ARC; other types are ignored */
    unsigned char polarity;
} sort_shape;

/* One occurrence of a family. */
typedef struct mat_sort_group {
    int attr;       /* the occurrence's group number (above every filed attribute) */
    int *keys;      /* keys of its shapes, in (x, then y) order of their positions */
    int num_keys;
    int alloc_keys;
    int x, y;       /* position of the occurrence's first shape */
} group;

/* One family: the shapes of one reference group as found in its first
 * occurrence, placed relative to that occurrence's position, and every
 * occurrence.  A shape's place in an occurrence is its relative shape
 * shifted by the group's x, y.  When a shape has its polarity set the
 * shapes are in ascending key order, else in (x, then y) order. */
typedef struct fam {
    sort_shape *shapes;
    int num_shapes;
    group *groups;
    int num_groups;
    int alloc_groups;
    unsigned char filled;  /* 1 once the shapes are built */
} fam;

/* Opens an empty table: 0 with its handle in *sortd_p; 27001 for a pointer
 * not above 1000; 27002 when the slot table cannot grow. */
TOV_API int mat__sort_init(int *sortd_p);

/* Files one shape; `tolerance` (>= 0) becomes the norm tolerance under
 * which equal norms are shared.  0 also for an ignored type.  27001 bad
 * handle, table not busy, pointer not above 1000, negative tolerance or a
 * shape whose coordinate differences leave the int range.  27002 out of
 * memory: when the primitive or norm array cannot grow, the whole table is
 * freed as by mat__sort_free and the handle is no longer valid; when the
 * norm tree cannot grow, the table is kept without the shape. */
TOV_API int mat__sort_shape(int sortd, int tolerance, sort_shape *sort_shape);

/*
 * Finds the families.  tolerance: norm tolerance (>= 0); position_tolerance:
 * largest difference in x and in y of a shape from its expected place
 * (>= 0); reserved: not read; mode 0: any shapes, mode 1: an occurrence's
 * keys must run parallel to its reference group's (each key = reference key
 * + k, k fixed by the first shape; with a two-shape group also reference key
 * - k).
 *
 * On success *families_p receives an array of *num_families_p families (null
 * and 0 when no shape has an attribute or nothing was filed), family i for
 * the i-th attribute value in ascending order; a family that recurs nowhere
 * is all zero.  A reference group's shapes never appear in a group.  The
 * caller releases the result with mat__sort_res_free.
 *
 * A table is processed once: a second call gives 27001.  Progress frames
 * "Sort...", "Sort/Identify" and "Sort/Families"; a stop gives 27003.  On
 * failure no families are handed over: the outputs are untouched, or null and
 * 0 when the failure came while building the families.
 */
TOV_API int mat__sort_process(int sortd, int tolerance, int position_tolerance, int reserved,
                              fam **families_p, int *num_families_p, int mode);

/* Frees the families of a process and sets *families_p to null and
 * *num_families_p to 0; a null array or a count of 0 does nothing.  27001
 * when either pointer, or a non-null *families_p, is not above 1000, or the
 * count is negative. */
TOV_API int mat__sort_res_free(fam **families_p, int *num_families_p);

/* Frees the table; its slot is free again.  27001 bad handle or table not
 * busy. */
TOV_API int mat__sort_free(int sortd);

TOV_END_DECLS

#if defined(__cplusplus) && defined(CORELUMETH_BUILD)
/* Test hook: the plain scans that the indexes of mat__sort_process replace,
 * as the reference they are checked against.  START_SCAN: the first shape of
 * an occurrence is sought among every free shape in sorted order;
 * MEMBER_WINDOW: a further shape by scanning the x-ordered window around its
 * place; FAMILY_SCAN: an occurrence's shapes are gathered by scanning on
 * through the sorted shapes.  0 turns all indexes back on. */
#define MAT_SORT_REF_START_SCAN 1
#define MAT_SORT_REF_MEMBER_WINDOW 2
#define MAT_SORT_REF_FAMILY_SCAN 4
void mat_sort_set_reference_mode(int flags);
#endif

#endif
