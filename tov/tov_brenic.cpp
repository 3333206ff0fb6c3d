/*
 * tov_brenic.cpp -- the installation's folders, the level search, and entity
 * names.
 */
#include "tov/tov_brenic.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "port/port_sys.h"
#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

// Works out the installation's folders from the environment, searches them level by level for a
// file, and checks or repairs entity names. Most folders are computed at first use into a static
// record and then kept, so a later change of their variables goes unnoticed; the system, host and,
// for a relative value, product folders build on the root. The level search takes its folders from
// those getters, joins the name and tests for existence. The name repairs all start from one
// validity test. The kept folders, the override and the current design center are plain static
// data without a lock, and getters return pointers into it.
enum {
    BRENIC_FOLDER_BUF = TOV_BRENIC_PATH_BUF, /* 512 characters */
    BRENIC_EDIR_MAX = 511,
    BRENIC_SUB_BUF = 1100,
    BRENIC_HOST_BUF = 100,
    BRENIC_CANDIDATE_BUF = 4096,
    BRENIC_NAME_MAX = 64,
};

// The order matters as well as the set: tov__brenic_make_name_valid uses a position in this text
// as the replacement for an illegal byte, so reordering it changes repaired names. LEGAL_COUNT is
// 40, leaving out the terminator, so that no replacement can end the name early.
static const char legal_chars[] = "abcdefghijklmnopqrstuvwxyz0123456789+-_.";
enum { LEGAL_COUNT = sizeof legal_chars - 1 };

/* A folder computed at its first use. */
struct brenic_folder {
    char text[BRENIC_FOLDER_BUF];
    // Set once text is final, also when the computation failed and left the text empty; a failure
    // is therefore kept too and not tried again.
    int known;
};

static brenic_folder brenic_root, brenic_edir, brenic_tmp, brenic_sys, brenic_user,
    brenic_host_dir, brenic_product;
// Shared by each tov__brenic_get_root call that has a sub-path: the next such call overwrites the
// earlier result, so callers copy it before asking again.
static char brenic_root_sub[BRENIC_SUB_BUF];
// Owned here: allocated and freed by tov__brenic_set_tmp. Null means that no override is in force.
static char *brenic_tmp_override = nullptr;
static char brenic_dc[TOV_BRENIC_DC_BUF];
static char brenic_host[BRENIC_HOST_BUF];

/* The environment value of name when it fits a folder; a longer value is
 * refused after the record and reads as unset. */
static const char *brenic_env(const char *name, size_t max)
{
    const char *value = tov__unix_getenv(name);
    // max leaves out the terminator: with 512, a value of 512 characters still fits a folder's 513
    // bytes and one of 513 is refused.
    if (value != nullptr && strlen(value) > max) {
        tov__log_assert("((env)?(int)strlen(env):0) <= (sizeof(path)-1)", __FILE__, __LINE__);
        return nullptr;
    }
    return value;
}

/* Formats into a folder; false (after the record) when it does not fit. */
static bool brenic_format(char *out, size_t size, const char *first, const char *second,
                          const char *third)
{
    int n = snprintf(out, size, "%s%s%s", first, second, third);
    // snprintf returns the length the whole text needs, so n equal to size already means a cut
    // text, the terminator taking the last byte. The buffer is emptied so that no caller goes on
    // with part of a path.
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        tov__log_assert("len <= (sizeof(path)-1)", __FILE__, __LINE__);
        return false;
    }
    return true;
}

const char *tov__brenic_get_root(const char *sub_path)
{
    if (!brenic_root.known) {
        const char *env = brenic_env("BRENIC_DIR", BRENIC_FOLDER_BUF - 1);
        if (env == nullptr)
            env = brenic_env("AMBRIX_DIR", BRENIC_FOLDER_BUF - 1);
        tov__unix_adjust_path(env != nullptr ? env : "/ambrix", brenic_root.text, 0);
        brenic_root.known = 1;
    }
    if (!TOV_PTR_OK(sub_path))
        return brenic_root.text;
    // No separator is added, so sub_path brings its own: "/sys" below the default root gives
    // "/ambrix/sys" before adjustment.
    char joined[BRENIC_SUB_BUF];
    if (!brenic_format(joined, sizeof joined, brenic_root.text, sub_path, ""))
        return nullptr;
    tov__unix_adjust_path(joined, brenic_root_sub, 0);
    return brenic_root_sub;
}

const char *tov__brenic_get_epath(void)
{
    if (brenic_edir.known)
        return brenic_edir.text;
    const char *env = tov__unix_getenv("BRENIC_EDIR");
    if (env == nullptr)
        env = tov__unix_getenv("AMBRIX_EDIR");
    if (env == nullptr)
        tov__log_write("ERROR", TOV_MSG("GENERAL", "$AMBRIX_EDIR is not defined"));
    else if (strlen(env) > BRENIC_EDIR_MAX) {
        tov__log_assert("((env)?(int)strlen(env):0) <= (sizeof(edir_path)-1)", __FILE__, __LINE__);
        env = nullptr;
    }
    // The value is adjusted in a local buffer first, since whether it is absolute is decided on
    // the adjusted text. With the default root, "prod" ends up as "/ambrix/prod".
    char value[BRENIC_FOLDER_BUF];
    tov__unix_adjust_path(env != nullptr ? env : "", value, 0);
    /* Only "/" marks an absolute folder on this platform. */
    if (value[0] == '/')
        memcpy(brenic_edir.text, value, sizeof value);
    else if (!brenic_format(brenic_edir.text, sizeof brenic_edir.text, tov__brenic_get_root(nullptr),
                            "/", value))
        brenic_format(brenic_edir.text, sizeof brenic_edir.text, tov__brenic_get_root(nullptr), "/",
                      "");
    // Kept even when no variable was set, so the missing-variable message is logged at the first
    // call and not at each one.
    brenic_edir.known = 1;
    return brenic_edir.text;
}

int tov__brenic_set_epath(const char *folder)
{
    return TOV_TRACED(tov__unix_putenv("AMBRIX_EDIR", folder));
}

const char *tov__brenic_get_tmp(void)
{
    // Tested before the kept folder, so a new override works at once, and dropping it brings back
    // the folder found from the environment.
    if (brenic_tmp_override != nullptr)
        return brenic_tmp_override;
    if (brenic_tmp.known)
        return brenic_tmp.text;
    char value[BRENIC_FOLDER_BUF];
    const char *env = brenic_env("AMBRIX_TMP", BRENIC_FOLDER_BUF - 1);
    // This points into the shared sub-path buffer, which can hold more than a folder does; hence
    // the length test below before it is copied.
    const char *root_tmp = tov__brenic_get_root("/tmp");
    if (env != nullptr) {
        tov__unix_adjust_path(env, value, 0);
    } else if (root_tmp != nullptr && strlen(root_tmp) < sizeof value &&
               tov__unix_access(root_tmp, 0) == 0) {
        memcpy(value, root_tmp, strlen(root_tmp) + 1);
    } else if (tov__unix_get_system_tmp(value) == 0) {
        tov__unix_adjust_path(value, value, 0);
    } else {
        tov__log_assert("status == 0", __FILE__, __LINE__);
        strcpy(value, "/tmp");
    }
    memcpy(brenic_tmp.text, value, sizeof value);
    brenic_tmp.known = 1;
    return brenic_tmp.text;
}

int tov__brenic_set_tmp(const char *folder)
{
    // The copy is made before the old override is freed. A failed allocation thus leaves the old
    // one in force, and folder may itself be the pointer tov__brenic_get_tmp returned.
    char *copy = nullptr;
    if (TOV_PTR_OK(folder)) {
        size_t len = strlen(folder);
        copy = (char *)TOV_MALLOC(len + 1);
        if (copy == nullptr)
            return 2;
        memcpy(copy, folder, len + 1);
    }
    // Pointers to the old override that tov__brenic_get_tmp handed out end here.
    if (brenic_tmp_override != nullptr)
        TOV_FREE(brenic_tmp_override);
    brenic_tmp_override = copy;
    return 0;
}

/* The root's folder `sub` (such as "/sys"), kept in `folder`. */
static const char *brenic_root_folder(brenic_folder *folder, const char *sub)
{
    if (!folder->known) {
        // The result lies in the shared sub-path buffer, so it is copied into the folder's own
        // record. A path that is missing or too long is kept as the empty text.
        const char *path = tov__brenic_get_root(sub);
        if (path == nullptr || strlen(path) >= sizeof folder->text)
            path = "";
        memcpy(folder->text, path, strlen(path) + 1);
        folder->known = 1;
    }
    return folder->text;
}

static const char *get_system_dir(void)
{
    // Read before brenic_root_folder sets the flag, so the existence test and the attempt to make
    // the folder happen at the first use only.
    bool first = !brenic_sys.known;
    const char *sys = brenic_root_folder(&brenic_sys, "/sys");
    /* A folder that cannot be made is left to the step that needs it. */
    if (first && sys[0] != '\0' && tov__unix_access(sys, 0) != 0)
        tov__unix_mkdir(sys, 0755);
    return sys;
}

const char *tov__brenic_get_sys(void)
{
    return get_system_dir();
}

const char *tov__brenic_get_host_name(void)
{
    if (port_sys_host_name(brenic_host, sizeof brenic_host) != 0)
        brenic_host[0] = '\0';
    return brenic_host;
}

static const char *get_host_dir(void)
{
    if (!brenic_host_dir.known) {
        char hosts[BRENIC_FOLDER_BUF];
        // path stays valid while the host name is fetched, because that call writes to a buffer of
        // its own. For a computer "alpha" the text is "/ambrix/hosts/alpha" under the default
        // root. Unlike the system and user folders, this one is not made when missing.
        const char *path = tov__brenic_get_root("/hosts");
        if (path == nullptr ||
            !brenic_format(hosts, sizeof hosts, path, "/", tov__brenic_get_host_name()))
            hosts[0] = '\0';
        tov__unix_adjust_path(hosts, brenic_host_dir.text, 0);
        brenic_host_dir.known = 1;
    }
    return brenic_host_dir.text;
}

static const char *get_brenic_dir(void)
{
    if (!brenic_product.known) {
        // The suffix takes 4 of the 512 characters, so a product folder longer than 508 leaves
        // this level empty.
        if (!brenic_format(brenic_product.text, sizeof brenic_product.text, tov__brenic_get_epath(),
                           "/all", ""))
            brenic_product.text[0] = '\0';
        brenic_product.known = 1;
    }
    return brenic_product.text;
}

static const char *get_user_dir(void)
{
    if (brenic_user.known)
        return brenic_user.text;
    char home[BRENIC_FOLDER_BUF];
    const char *env = brenic_env("BRENIC_HOME", BRENIC_FOLDER_BUF - 1);
    if (env == nullptr)
        env = brenic_env("HOME", BRENIC_FOLDER_BUF - 1);
    if (env != nullptr) {
        memcpy(home, env, strlen(env) + 1);
    } else {
        tov__log_assert_quiet("home != ((void *)0)", __FILE__, __LINE__);
        if (port_sys_user_home(home, sizeof home) != 0)
            home[0] = '\0';
    }
    // One trailing "/" is dropped so that the join does not double it: "/home/u/" gives
    // "/home/u/.ambrix", and a home of "/" becomes empty and gives "/.ambrix".
    size_t len = strlen(home);
    if (len > 0 && home[len - 1] == '/')
        home[len - 1] = '\0';
    char path[BRENIC_FOLDER_BUF];
    // The suffix has 8 characters, so a home of up to 504 fits; a longer one falls back to
    // "/.ambrix".
    if (!brenic_format(path, sizeof path, home, "/.ambrix", ""))
        strcpy(path, "/.ambrix");
    tov__unix_adjust_path(path, brenic_user.text, 0);
    brenic_user.known = 1;
    // The result is not looked at: the path is returned whether or not the folder could be made,
    // and later calls do not try again.
    if (tov__unix_access(brenic_user.text, 0) != 0)
        tov__fs_create_dir(brenic_user.text, 0755, 0, nullptr);
    return brenic_user.text;
}

const char *tov__brenic_get_user_dir(void)
{
    return get_user_dir();
}

/* ---- design centers ---- */

/* One path component: not empty, ".", "..", and without "/" or "\". */
static bool brenic_is_component(const char *name)
{
    return name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
           strpbrk(name, "/\\") == nullptr;
}

int tov__brenic_get_current_dc(char *name)
{
    TOV_CHECK_PTR(name, TOV_BRENIC_ERR);
    memcpy(name, brenic_dc, sizeof brenic_dc);
    return 0;
}

int tov__brenic_set_current_dc(const char *name)
{
    TOV_CHECK_PTR(name, TOV_BRENIC_ERR);
    // Both checks come before the copy, so a refused name leaves the current design center as it
    // was. Whether a folder of that name exists is not tested here.
    TOV_CHECK(brenic_is_component(name), "tov_brenic_is_component(name)", TOV_BRENIC_ERR);
    TOV_CHECK(strlen(name) <= sizeof brenic_dc - 1,
              "((name)?(int)strlen(name):0) <= (sizeof(brenic_dc)-1)", TOV_BRENIC_ERR);
    memcpy(brenic_dc, name, strlen(name) + 1);
    return 0;
}

int tov__brenic_get_dc_dir(char *path)
{
    TOV_CHECK_PTR(path, TOV_BRENIC_ERR);
    const char *env = tov__unix_getenv("BRENIC_DC_DIR");
    // The system folder is asked for, and so possibly made, only when the variable is unset.
    bool ok = env != nullptr
                  ? brenic_format(path, TOV_BRENIC_PATH_BUF, env, "", "")
                  : brenic_format(path, TOV_BRENIC_PATH_BUF, get_system_dir(), "/design_centers", "");
    return ok ? 0 : TOV_BRENIC_ERR;
}

int tov__brenic_get_dc_path(const char *name, char *path)
{
    TOV_CHECK(TOV_PTR_OK(name) && TOV_PTR_OK(path),
              "((unsigned int)(name) > 1000) && ((unsigned int)(path) > 1000)", TOV_BRENIC_ERR);
    path[0] = '\0';
    TOV_CHECK(brenic_is_component(name), "tov_brenic_is_component(name)", TOV_BRENIC_ERR);
    // A separate buffer is needed because snprintf must not read from the text it is writing to.
    char dc_dir[TOV_BRENIC_PATH_BUF];
    TOV_TRY(tov__brenic_get_dc_dir(dc_dir));
    return brenic_format(path, TOV_BRENIC_PATH_BUF, dc_dir, "/", name) ? 0 : TOV_BRENIC_ERR;
}

int tov__brenic_get_dc_list(char ***list, int *num)
{
    TOV_CHECK(TOV_PTR_OK(list) && TOV_PTR_OK(num),
              "((unsigned int)(list) > 1000) && ((unsigned int)(num) > 1000)", TOV_BRENIC_ERR);
    *list = nullptr;
    *num = 0;
    char dc_dir[TOV_BRENIC_PATH_BUF];
    TOV_TRY(tov__brenic_get_dc_dir(dc_dir));
    // Anything but type 2 gives status 0 with the empty list set above, so having no design
    // centers is not an error.
    if (tov__fs_file_type(dc_dir) != 2)
        return 0;
    TOV_TRY(tov__fs_dir(dc_dir, "*", list, num, 2));
    return 0;
}

/* ---- level search ---- */

/* A search name stays below its level: not absolute, no ".." segment. */
static bool brenic_name_is_relative(const char *name)
{
    if (name[0] == '/' || name[0] == '\\')
        return false;
    // Only a whole segment of two dots is refused: "a/../b" fails, while "..a" and "a..b" pass.
    // Both separators split segments, and an empty segment, as in "a//b", is accepted.
    for (const char *seg = name; *seg != '\0';) {
        size_t len = strcspn(seg, "/\\");
        if (len == 2 && seg[0] == '.' && seg[1] == '.')
            return false;
        seg += len;
        if (*seg != '\0')
            seg++;
    }
    return true;
}

static int brenic_search(int mode, const char *name, char *path, int path_size, int *found,
                         bool containing)
{
    // path_size must be positive before anything is written, and it keeps path_size - 1 from
    // wrapping in the length check at the end.
    TOV_CHECK(TOV_PTR_OK(path) && path_size > 0, "((unsigned int)(path) > 1000) && path_size > 0",
              TOV_BRENIC_ERR);
    // Emptied before the remaining checks, so each later error return leaves the empty text.
    path[0] = '\0';
    TOV_CHECK((mode & (0x01 | 0x02 | 0x04 | 0x08 | 0x10)) != 0,
              "mode & (0x01 | 0x02 | 0x04 | 0x08 | 0x10)", TOV_BRENIC_ERR);
    bool has_name = TOV_PTR_OK(name) && name[0] != '\0';
    TOV_CHECK(!has_name || brenic_name_is_relative(name), "tov_brenic_name_is_relative(name)",
              TOV_BRENIC_ERR);
    if (TOV_PTR_OK(found))
        *found = 0;

    // order and getter run in parallel: level i is tested by order[i] and named in the log by
    // getter[i]. A change to one needs the same change in the other.
    static const int order[5] = {TOV_BRENIC_DIR_USER, TOV_BRENIC_DIR_DC, TOV_BRENIC_DIR_HOST,
                                 TOV_BRENIC_DIR_SYS, TOV_BRENIC_DIR_PRODUCT};
    static const char *const getter[5] = {"get_user_dir()", "get_dc_path()", "get_host_dir()",
                                          "get_system_dir()", "get_brenic_dir()"};
    // Starts empty for the case where no level is tried, such as a mode of the design-center bit
    // alone while none is set.
    char candidate[BRENIC_CANDIDATE_BUF] = "";
    char dc_folder[TOV_BRENIC_PATH_BUF];
    const char *folder = nullptr;
    int level = -1;
    bool hit = false;
    // Folders are fetched one level at a time, so a hit in the user folder means the system folder
    // is neither computed nor made by this search. For mode 0x12 with no hit, the user folder is
    // tried, then the system folder, and the candidate left over is the system one.
    for (int i = 0; i < 5 && !hit; i++) {
        if (!(mode & order[i]))
            continue;
        switch (order[i]) {
        case TOV_BRENIC_DIR_USER:
            folder = get_user_dir();
            break;
        case TOV_BRENIC_DIR_DC:
            // This continue belongs to the for loop, not the switch: the level is passed over, and
            // candidate, folder and level keep what the previous one left.
            if (brenic_dc[0] == '\0')
                continue;
            TOV_TRY(tov__brenic_get_dc_path(brenic_dc, dc_folder));
            folder = dc_folder;
            break;
        case TOV_BRENIC_DIR_HOST:
            folder = get_host_dir();
            break;
        case TOV_BRENIC_DIR_SYS:
            folder = get_system_dir();
            break;
        default:
            folder = get_brenic_dir();
            break;
        }
        level = i;
        // A candidate that does not fit ends the whole search with an error, not just this level.
        if (!brenic_format(candidate, sizeof candidate, folder, has_name ? "/" : "",
                           has_name ? name : ""))
            return TOV_BRENIC_ERR;
        hit = tov__unix_access(candidate, 0) == 0;
    }

    const char *result = candidate;
    const char *check = "((tmp_path)?(int)strlen(tmp_path):0) <= (path_size-1)";
    char getter_check[128];
    if (containing) {
        // The product folder is the answer even when mode lacks its bit; level 4 is its place in
        // getter, so that a failed length check names the right folder.
        if (!hit) {
            folder = get_brenic_dir();
            level = 4;
        }
        result = folder;
        snprintf(getter_check, sizeof getter_check, "((%s)?(int)strlen(%s):0) <= (path_size-1)",
                 getter[level], getter[level]);
        check = getter_check;
    }
    /* A result that does not fit is refused: a cut path names another file. */
    TOV_CHECK(strlen(result) <= (size_t)path_size - 1, check, TOV_BRENIC_ERR);
    memcpy(path, result, strlen(result) + 1);
    if (TOV_PTR_OK(found))
        *found = hit;
    return 0;
}

int tov__brenic_get_dir(int mode, const char *name, char *path, int path_size, int *found)
{
    return brenic_search(mode, name, path, path_size, found, false);
}

int tov__brenic_get_containing_dir(int mode, const char *name, char *path, int path_size,
                                   int *found)
{
    return brenic_search(mode, name, path, path_size, found, true);
}

/* ---- entity names ---- */

static bool brenic_legal_char(char c)
{
    // strchr also finds the terminator of the text it searches, so a zero character has to be
    // excluded first.
    return c != '\0' && strchr(legal_chars, c) != nullptr;
}

int tov__brenic_val_name(const char *name)
{
    TOV_CHECK_PTR(name, TOV_BRENIC_ERR);
    size_t len = strlen(name);
    // The length test stands first so that name[len - 1] is not read for an empty name. Upper-case
    // letters fail in the loop below, as the legal set has none.
    if (len < 1 || len > BRENIC_NAME_MAX || name[0] == '.' || name[0] == '-' ||
        name[len - 1] == '.')
        return TOV_BRENIC_ERR_NAME;
    for (size_t i = 0; i < len; i++)
        if (!brenic_legal_char(name[i]))
            return TOV_BRENIC_ERR_NAME;
    return 0;
}

int tov__brenic_make_name_valid(char *name, char fill)
{
    int status = tov__brenic_val_name(name);
    // Only an illegal name goes on to the repair; a legal one returns 0 untouched, and a bad
    // pointer returns its own status.
    if (status != TOV_BRENIC_ERR_NAME)
        return status;
    TOV_CHECK(fill == 0 || brenic_legal_char(fill), "fill == 0 || strchr(legal_chars, fill)",
              TOV_BRENIC_ERR);
    // Lower-casing comes before the replacement, so "Part" becomes "part" instead of losing its
    // first letter.
    tov__str_lwr(name);
    size_t len = strlen(name);
    if (len < 1 || len > BRENIC_NAME_MAX)
        return TOV_BRENIC_ERR_NAME;
    for (size_t i = 0; i < len; i++) {
        if (brenic_legal_char(name[i]))
            continue;
        // With fill 0 the byte's absolute value modulo 40 picks the character: a space (32) gives
        // "6", and a byte of -28 gives position 28, "2". The signed cast makes the result the same
        // whether or not plain char is signed.
        name[i] = fill != 0 ? fill : legal_chars[abs((int)(signed char)name[i]) % LEGAL_COUNT];
    }
    const char first_fill = fill != 0 ? fill : '_';
    // Runs after the loop, which may itself have put "." or "-" at an end. The second pass is for
    // a fill that is not allowed there: with fill "-", ".a" becomes "-a" and then "_a".
    for (int k = 0; k < 2 && (name[0] == '.' || name[0] == '-'); k++)
        name[0] = k == 0 ? first_fill : '_';
    for (int k = 0; k < 2 && name[len - 1] == '.'; k++)
        name[len - 1] = k == 0 ? first_fill : '_';
    return tov__brenic_val_name(name);
}

int tov__brenic_get_correct_name(char *name)
{
    int status = tov__brenic_val_name(name);
    if (status != TOV_BRENIC_ERR_NAME)
        return status;
    char correct = 0;
    int found = 0;
    TOV_TRY(tov__cfg_get("ent_name_correct", &correct, &found));
    // A setting that was not found counts as off, and the name is then left as it is.
    if (found && correct)
        return TOV_TRACED(tov__brenic_make_name_valid(name, '_'));
    return TOV_BRENIC_ERR_NAME;
}

int tov__brenic_legalize_name(char *name)
{
    if (!TOV_PTR_OK(name))
        return 0;
    // Writing in place works because each character read yields at most one written, so out never
    // overtakes in. The text a "b",c; becomes a_b.c: with the quotes gone. The result can still
    // fail tov__brenic_val_name, which does not accept ":".
    char *out = name;
    for (const char *in = name; *in != '\0'; in++) {
        signed char c = (signed char)*in;
        if (c == '"')
            continue;
        // Bytes above 127 are negative as signed char, so the test against 32 catches them along
        // with the control characters.
        if (tov__str_isspace(c) || c < 32)
            c = '_';
        else if (c == ',')
            c = '.';
        else if (c == ';')
            c = ':';
        *out++ = (char)c;
    }
    *out = '\0';
    return 0;
}

void tov__brenic_test_reset(void)
{
    // The folders built on the root are forgotten together with it; otherwise they would go on
    // pointing below the old root. Clearing the flags is enough, as the texts are written again at
    // the next use.
    brenic_root.known = brenic_edir.known = brenic_tmp.known = brenic_sys.known = 0;
    brenic_user.known = brenic_host_dir.known = brenic_product.known = 0;
    brenic_dc[0] = '\0';
    tov__brenic_set_tmp(nullptr);
}
