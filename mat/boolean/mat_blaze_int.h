/*
 * mat_blaze_int.h -- figures of the last fast-contourizer run on this
 * thread (internal, for tests and benchmarks).
 */
#ifndef MAT_BLAZE_INT_H
#define MAT_BLAZE_INT_H

typedef struct mat_blaze_stats {
    long long points_made;    /* boundary points created */
    long long peak_pnt_alloc; /* largest capacity of the point array */
    long long peak_seg_alloc; /* largest capacity of the segment array */
    int partial_traces;       /* partial tracings of the finished rows */
    long long retraced;       /* segments looked at by a partial tracing that left them */
    int squeezes;             /* squeezes of the point and segment arrays */
    long long peak_bytes;     /* high-water of the graph arrays and kept polygons */
    long long peak_poly_bytes; /* high-water of the kept polygons alone */
} mat_blaze_stats;

void mat_blaze_get_stats(mat_blaze_stats *stats);

/* Test hooks: the work units between partial tracings (0: the usual
 * 500,000) and the literal readiness test (every loop not yet traced is
 * walked at every partial tracing to see whether it is closed below the
 * limit) instead of the components' tops. */
void mat_blaze_test_tracing(long long units, int literal);

#endif
