/*
 * mat_bar.h -- barcode artwork (Code 39 and Code 39 full ASCII).
 *
 * mat__bar_create lays out a text as Code 39 bars: every bar is a RECT from
 * y = 0 to the bar height, laid from x = 0 rightwards.  A barcode reads: 10
 * narrow modules of quiet zone, the start character "*", a gap of 2 narrow
 * modules, each encoded character followed by a gap, the check character and
 * its gap when asked, "*", and 10 narrow modules of quiet zone.
 *
 * Code 1 (Code 39) encodes 0-9, A-Z, "-", ".", space, "$", "/", "+" and "%",
 * and lower-case letters as their upper-case ones.  Code 2 (full ASCII)
 * encodes every code 0-127: the Code 39 characters as themselves, every
 * other character (and "$", "%", "+", "/") as its two-character shift
 * sequence.  The check character is the Code 39 character of the sum of the
 * check values modulo 43.  Bytes above 127 have no symbol.
 *
 * The narrow module n comes from the width mode: 0: 100 units; 1: the whole
 * barcode at most `width_value` long (n = width_value * 100 / its width at
 * n = 100, computed in 64 bits); 2: likewise for the barcode of the text "1";
 * 3: width_value; 4: width_value with no lower limit (it must be above 0).
 * Modes 0 to 3 raise n to at least 80.  A wide module is ratio * n (ratio
 * <= 0 means 3).
 *
 * Statuses: 272001 a failed check (invalid pointer, code id other than 1
 * and 2, width mode outside 0..4, mode 4 with a value <= 0, widths or a
 * total width beyond the int range), with an INTERNAL record holding the
 * check's text; 272002 the bar array cannot grow; 272003 a character without
 * symbol while the substitute flag is clear.  On failure nothing is written.
 *
 * The code tables and the bar array are per-thread module state.
 */
#ifndef MAT_BAR_H
#define MAT_BAR_H

#include "mat/mat_types.h"
#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define MAT_BAR_ERR 272001
#define MAT_BAR_ERR_MEM 272002
#define MAT_BAR_ERR_CHAR 272003

/* A barcode request. */
typedef struct barc {
    int code_id;              /* 1 Code 39, 2 Code 39 full ASCII */
    int height;               /* bar height in units */
    int width_mode;           /* 0..4, see above */
    int width_value;
    int ratio;                /* wide to narrow; <= 0 means 3 */
    unsigned char check;      /* append the modulo-43 check character */
    unsigned char substitute; /* encode a character without symbol as a space */
} barc;

/*
 * Lays out `text` (NUL-terminated) as barcode `barc`.  On success:
 * *num_shape_p and *shape_p receive the count and the array of RECT bars,
 * which the caller frees with tov__mem_free; `human_text`, when not null, a
 * caller buffer of at least 100 bytes, receives the readable text (the
 * encoded Code 39 characters and the check character, without the "*"s, at
 * most 99 of them); *bb_r receives the bounding RECT {(0, 0), total width,
 * height}.
 */
TOV_API int mat__bar_create(const char *text, const barc *barc, int *num_shape_p, shape **shape_p,
                            char *human_text, shape *bb_r);

TOV_END_DECLS

#endif
