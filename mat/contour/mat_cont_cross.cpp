/*
 * mat_cont_cross.cpp -- crossings of a segment with a contour, ordered
 * along the segment.
 *
 * The edge crossings come from the outline crossing of the intersection
 * module; they are put in order of their distance from the segment's start
 * (ties by coordinates, so the order is deterministic) and repeated points
 * are dropped.
 */
#include "mat/contour/mat_cont_cross.h"

#include "mat/query/mat_int.h"
#include "tov/tov_assert.h"

int mat_cont_cross_seg(const mat_seg *seg, const mat_cont_struc *cont, int flags, ip *ip)
{
    (void)flags;
    TOV_TRY(mat_int_seg2cont_outline(seg, cont, ip, 0));
    int n = ip->num;
    /* insertion sort: the lists are short, and the order must not depend
     * on a library sort's treatment of ties */
    for (int i = 1; i < n; i++) {
        point p = ip->pt[i];
        dpt dp = ip->dpt[i];
        long long kx = (long long)p.x - seg->ps.x, ky = (long long)p.y - seg->ps.y;
        __int128 key = (__int128)kx * kx + (__int128)ky * ky;
        int j = i - 1;
        for (; j >= 0; j--) {
            long long qx = (long long)ip->pt[j].x - seg->ps.x, qy = (long long)ip->pt[j].y - seg->ps.y;
            __int128 qk = (__int128)qx * qx + (__int128)qy * qy;
            if (qk < key || (qk == key && (ip->pt[j].x < p.x || (ip->pt[j].x == p.x && ip->pt[j].y <= p.y))))
                break;
            ip->pt[j + 1] = ip->pt[j];
            ip->dpt[j + 1] = ip->dpt[j];
        }
        ip->pt[j + 1] = p;
        ip->dpt[j + 1] = dp;
    }
    int m = 0;
    for (int i = 0; i < n; i++) {
        if (m > 0 && ip->pt[m - 1].x == ip->pt[i].x && ip->pt[m - 1].y == ip->pt[i].y)
            continue;
        ip->pt[m] = ip->pt[i];
        ip->dpt[m] = ip->dpt[i];
        m++;
    }
    ip->num = m;
    return 0;
}
