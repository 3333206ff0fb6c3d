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
} mat_blaze_stats;

void mat_blaze_get_stats(mat_blaze_stats *stats);

#endif
