/*
 * pim_ver.cpp -- version texts, operating-system name and product titles.
 */
#include "pim/pim_ver.h"

#include <stdio.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

// Each size includes the ending zero, so a title holds 23 characters and a window title 199.
enum {
    VER_TEXT_BUF = 20,  /* texts of up to 19 characters */
    VER_TITLE_BUF = 24,
    VER_OS_BUF = 128,
    VER_WIN_TITLE_BUF = 200
};

// These five texts are shared by all threads, unlike the thread_local buffers below.
// pim__ver_get_version hands out pointers to them, so a later set changes what earlier callers
// see.
static char pim_ver_major[VER_TEXT_BUF];
static char pim_ver_minor[VER_TEXT_BUF];
static char pim_ver_local[VER_TEXT_BUF];
static char pim_ver_date[VER_TEXT_BUF];
static char pim_ver_time[VER_TEXT_BUF];
static const char patch_id[] = "";
// Results built in the thread_local buffers belong to the calling thread, and a title lasts only
// until that thread asks for the next one.
static thread_local char pim_ver_title[VER_TITLE_BUF];
static thread_local char pim_ver_os[VER_OS_BUF];
static thread_local bool pim_ver_os_known = false;
static thread_local char pim_ver_win_title[VER_WIN_TITLE_BUF];

/* Test hook: a kernel name in place of the system's. */
static bool ver_kernel_forced = false;
static char ver_kernel[64];

/* Kernel names this build knows, and the prefix of their display names. */
struct ver_kernel_name {
    const char *sysname;
    const char *display;
};
static const ver_kernel_name ver_kernels[] = {
    {"Linux", "Linux"},
};

// The code joins the two lookups: ver_product_code turns a word into a code, and ver_row_title
// turns a code into a title.
struct ver_title_row {
    const char *word;
    int code;
    const char *title;
};
// Keep the order of the rows: ver_row_title falls back on the row at index 2.
static const ver_title_row ver_titles[] = {
    {"LUMETH", 1, PIM_VER_TITLE_LUMETH},
    {"MERIDAN", 2, PIM_VER_TITLE_MERIDAN},
    {"DORSK", 3, PIM_VER_TITLE_MERIDAN},
    {"ZQ", 4, PIM_VER_TITLE_ZQ},
};

/* Copies a version text cut to 19 characters; the check text names it. */
static void ver_store(char *dst, const char *src, const char *check)
{
    // A text that is too long is logged and cut, not refused: of 25 characters the first 19 are
    // kept and the caller still gets 0.
    size_t len = strlen(src);
    if (len > VER_TEXT_BUF - 1) {
        tov__log_assert(check, __FILE__, __LINE__);
        len = VER_TEXT_BUF - 1;
    }
    memcpy(dst, src, len);
    dst[len] = '\0';
}

int pim__ver_set_version(const char *major, const char *minor, const char *local,
                         const char *date, const char *time)
{
    // All five pointers are checked before the first text is stored, so a bad one leaves the old
    // version whole.
    TOV_CHECK_PTR(major, PIM_VER_ERR);
    TOV_CHECK_PTR(minor, PIM_VER_ERR);
    TOV_CHECK_PTR(local, PIM_VER_ERR);
    TOV_CHECK_PTR(date, PIM_VER_ERR);
    TOV_CHECK_PTR(time, PIM_VER_ERR);
    ver_store(pim_ver_major, major,
              "((asc_ver_major)?(int)strlen(asc_ver_major):0) <= (sizeof(pim_ver_major)-1)");
    ver_store(pim_ver_minor, minor,
              "((asc_ver_minor)?(int)strlen(asc_ver_minor):0) <= (sizeof(pim_ver_minor)-1)");
    ver_store(pim_ver_local, local,
              "((asc_ver_local)?(int)strlen(asc_ver_local):0) <= (sizeof(pim_ver_local)-1)");
    ver_store(pim_ver_date, date,
              "((asc_ver_date)?(int)strlen(asc_ver_date):0) <= (sizeof(pim_ver_date)-1)");
    ver_store(pim_ver_time, time,
              "((asc_ver_time)?(int)strlen(asc_ver_time):0) <= (sizeof(pim_ver_time)-1)");
    return 0;
}

static void ver_number(const char *text, int *num)
{
    int value;
    // The number is optional, and it is left unchanged when the text does not start with one, so
    // callers should preset it. A text such as "12b" gives 12.
    if (TOV_PTR_OK(num) && sscanf(text, "%d", &value) == 1)
        *num = value;
}

int pim__ver_get_version(const char **major, const char **minor, const char **local,
                         const char **date, const char **time, int *major_num, int *minor_num,
                         int *local_num)
{
    // Each output is optional; a caller passes null for those it does not want.
    if (TOV_PTR_OK(major))
        *major = pim_ver_major;
    if (TOV_PTR_OK(minor))
        *minor = pim_ver_minor;
    if (TOV_PTR_OK(local))
        *local = pim_ver_local;
    if (TOV_PTR_OK(date))
        *date = pim_ver_date;
    if (TOV_PTR_OK(time))
        *time = pim_ver_time;
    ver_number(pim_ver_major, major_num);
    ver_number(pim_ver_minor, minor_num);
    ver_number(pim_ver_local, local_num);
    return 0;
}

int pim__ver_get_patch_id(const char **patch_id_p)
{
    TOV_CHECK_PTR(patch_id_p, PIM_VER_ERR);
    *patch_id_p = patch_id;
    return 0;
}

void pim_ver_test_set_kernel(const char *sysname)
{
    // A null name goes back to the system's own. The forced name applies to all threads, but the
    // cached result is cleared only for the calling one, so another thread that already has a name
    // keeps it.
    ver_kernel_forced = sysname != nullptr;
    snprintf(ver_kernel, sizeof ver_kernel, "%s", sysname != nullptr ? sysname : "");
    pim_ver_os_known = false;
    pim_ver_os[0] = '\0';
}

int pim__ver_get_os(const char **os_name_p)
{
    TOV_CHECK_PTR(os_name_p, PIM_VER_ERR);
    // The name is built once per thread. The flag is set only after success, so a failed call is
    // tried again the next time.
    if (!pim_ver_os_known) {
        unix_utsname id;
        TOV_TRY(tov__unix_uname(&id));
        // Only the kernel name is replaced by the test hook; the release still comes from the
        // system.
        const char *sysname = ver_kernel_forced ? ver_kernel : id.sysname;
        const char *display = nullptr;
        for (const ver_kernel_name &k : ver_kernels)
            if (strcmp(k.sysname, sysname) == 0)
                display = k.display;
        if (display == nullptr) {
            tov__log_assert("osvi.dwPlatformId != osvi.dwPlatformId", __FILE__, __LINE__);
            return TOV_TRACED(TOV_UNIX_ERR);
        }
        /* The name holds at most 127 characters: the release is cut. */
        int room = VER_OS_BUF - 2 - (int)strlen(display);
        // For "Linux" room is 128 - 2 - 5 = 121, so name, space and release come to at most 127
        // characters plus the ending zero.
        snprintf(pim_ver_os, sizeof pim_ver_os, "%s %.*s", display, room, id.release);
        pim_ver_os_known = true;
    }
    *os_name_p = pim_ver_os;
    return 0;
}

// Only the presence of the variable counts; its value is not looked at.
static bool ver_set(const char *name) { return tov__unix_getenv(name) != nullptr; }

/* The code of the row BRENIC_PRODUCT names, or 0. */
static int ver_product_code(void)
{
    const char *product = tov__unix_getenv("BRENIC_PRODUCT");
    if (product == nullptr)
        return 0;
    for (const ver_title_row &row : ver_titles)
        if (tov__str_cmp_nc(product, row.word) == 0)
            return row.code;
    // An unknown word gives the same result as an unset variable, so the callers go on to the
    // single-product variables.
    return 0;
}

static const char *ver_row_title(int code)
{
    for (const ver_title_row &row : ver_titles)
        if (row.code == code)
            return row.title;
    return ver_titles[2].title;
}

int pim__ver_is_lumeth(void)
{
    // A known word in BRENIC_PRODUCT decides alone: if it names another product the answer is 0
    // even when BRENIC_LUMETH is set.
    int code = ver_product_code();
    if (code != 0)
        return code == 1;
    return ver_set("BRENIC_LUMETH");
}

const char *pim__ver_get_title(int type)
{
    int code = ver_product_code();
    const char *title;
    if (code != 0) {
        title = ver_row_title(code);
    } else {
        /* Each test overrides the ones before it. */
        title = ver_row_title(3);
        if (ver_set("BRENIC_AMBRIX"))
            title = PIM_VER_TITLE_AMBRIX;
        if (ver_set("BRENIC_MERIDAN") || ver_set("BRENIC_DORSK"))
            title = ver_row_title(3);
        if (ver_set("BRENIC_LUMETH"))
            title = ver_row_title(1);
        // The last test wins, so with both BRENIC_LUMETH and BRENIC_ZQ set the title is that of
        // row 4.
        if (ver_set("BRENIC_ZQ"))
            title = ver_row_title(4);
    }
    // This type gets the constant title itself, which later calls do not overwrite, unlike the
    // copy built below.
    if (type == 1)
        return title;
    char *out = pim_ver_title;
    // Type 0 drops the spaces, type 2 raises the first letter unless it is a "v", type 3 raises
    // all letters, and other values copy the title as it is. The copy stops without a report after
    // 23 characters.
    for (size_t i = 0; title[i] != '\0' && out < pim_ver_title + VER_TITLE_BUF - 1; i++) {
        char ch = title[i];
        if (type == 0 && ch == ' ')
            continue;
        if ((type == 3 || (type == 2 && i == 0 && ch != 'v')) && ch >= 'a' && ch <= 'z')
            ch = (char)(ch - 'a' + 'A');
        *out++ = ch;
    }
    *out = '\0';
    return pim_ver_title;
}

const char *pim__ver_get_win_title(const char *key)
{
    // Cleared first because this buffer is also what a bad key returns; otherwise the caller would
    // get the previous title.
    pim_ver_win_title[0] = '\0';
    TOV_CHECK_PTR(key, pim_ver_win_title);
    // The key is looked up in the message catalogue on each call, and the text is then copied, so
    // the result does not depend on the catalogue's own storage.
    const char *text = tov__nls_nlst(key);
    if (strlen(text) > VER_WIN_TITLE_BUF - 1)
        tov__log_assert("(int)strlen(title) < (int)sizeof(pim_ver_win_title)", __FILE__, __LINE__);
    /* Whole characters only, in a multibyte language too. */
    tov__str_ncpy(pim_ver_win_title, text, VER_WIN_TITLE_BUF - 1);
    return pim_ver_win_title;
}

const char *pim__ver_get_root(const char *sub_path) { return tov__brenic_get_root(sub_path); }

const char *pim__ver_get_tmp(void) { return tov__brenic_get_tmp(); }

const char *pim__ver_get_epath(void) { return tov__brenic_get_epath(); }
