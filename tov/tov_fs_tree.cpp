/*
 * tov_fs_tree.cpp -- operations on whole folder trees: create a path,
 * delete, copy, rename, time range, date sum, and the tree read.
 *
 * The path the caller names is taken as it is (a link there is followed);
 * every entry met inside a tree is examined with lstat, so a symbolic link
 * is deleted, copied and timed as the link itself and never descended into.
 * Paths are built in fixed buffers and a path that would not fit is refused,
 * never cut: a cut path names another file.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

// Creates, deletes, copies, renames, times and lists folder trees. Deleting, copying and timing
// follow one pattern: the public function checks its arguments, loads the caller's path into a
// tree_path over its own buffer and hands it to a recursive walker. The walker classifies the
// path, opens the folder, pushes an entry's name, treats the entry or calls itself, and pops back
// to the length it saved, so all levels of the recursion share the one buffer. Renaming falls back
// on the copy and delete walks. The date sum works from a flat listing, and the tree read is
// handed to the unix layer, whose records are later joined into paths.
enum {
    TREE_BUILD_BUF = 512,     /* create and delete: at most 511 characters */
    TREE_COPY_BUF = 500,      /* copy: at most 499 characters */
    TREE_TIME_BUF = 4096,     /* time range */
    TREE_LEVELS = 512,        /* longest parent chain of a record path */
    TREE_NAME_CUT = 299,
};

/* A path under construction in a fixed buffer. */
struct tree_path {
    // Borrowed from the function that starts the walk; it must outlive every walker using this
    // structure.
    char *text;
    // Length without the terminator. Push writes at this offset and walkers save it to undo their
    // pushes, so it has to move together with the text.
    size_t len;
    size_t size;        /* bytes of text, terminator included */
    const char *check;  /* the record written when a name does not fit */
};

// On refusal nothing is written and the buffer may still be uninitialised, so callers return at
// once without reading the text.
static bool tree_path_set(tree_path *p, const char *src)
{
    size_t len = strlen(src);
    if (len > p->size - 1) {
        tov__log_assert(p->check, __FILE__, __LINE__);
        return false;
    }
    memcpy(p->text, src, len + 1);
    p->len = len;
    return true;
}

// Appends "/" and the name. A refused push leaves text and length as they were, so popping
// afterwards is harmless.
static bool tree_path_push(tree_path *p, const char *name)
{
    size_t name_len = strlen(name);
    // One byte goes to the separator and one to the terminator. With a size of 512 and a length of
    // 505, a 5-character name just fits (505 + 1 + 5 = 511), while one of 6 is refused.
    if (p->len + 1 + name_len > p->size - 1) {
        tov__log_assert(p->check, __FILE__, __LINE__);
        return false;
    }
    p->text[p->len] = '/';
    memcpy(p->text + p->len + 1, name, name_len + 1);
    p->len += 1 + name_len;
    return true;
}

// Undoes pushes by cutting the text at a length saved earlier; it can only shorten, since the
// bytes beyond the current length mean nothing.
static void tree_path_pop(tree_path *p, size_t len)
{
    p->len = len;
    p->text[len] = '\0';
}

static bool tree_is_dot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Going through open allows O_CLOEXEC, which keeps the descriptor out of programs started by exec,
// and O_DIRECTORY, which makes anything but a folder fail. Once fdopendir succeeds the stream owns
// the descriptor and closedir releases both; until then it must be closed here.
static DIR *tree_opendir(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = fdopendir(fd);
    if (dir == nullptr)
        close(fd);
    return dir;
}

/* The next entry other than "." and "..", or null. */
static const char *tree_next(DIR *dir)
{
    // The name returned lies inside the stream's own storage and is good only until the next read
    // or closedir. The walkers therefore copy it into their path first.
    for (struct dirent *e = readdir(dir); e != nullptr; e = readdir(dir))
        if (!tree_is_dot(e->d_name))
            return e->d_name;
    return nullptr;
}

/* 2 folder, -2 other, -3 link (inside only), -1 missing: the top through
 * stat, entries inside the tree through lstat. */
static int tree_kind(const char *path, bool top)
{
    if (!top)
        return tov__unix_lclassify(path, nullptr, nullptr, nullptr, nullptr);
    // Starts as missing, so a call that stores no kind is treated as a path that cannot be
    // examined.
    int kind = -1;
    tov__unix_path_is_dir(path, &kind);
    return kind;
}

/* ---- creating a path ---- */

int tov__fs_create_dir(const char *path, int mode, unsigned char as_file, int *fd_p)
{
    TOV_CHECK_PTR(path, TOV_FS_ERR_ARG);
    // Without a place to store it, the descriptor of the created file would be lost and could not
    // be closed.
    TOV_CHECK(!as_file || TOV_PTR_OK(fd_p), "((unsigned int)(fd_p) > 1000)", TOV_FS_ERR_ARG);
    if (TOV_PTR_OK(fd_p))
        *fd_p = -1;
    mode &= 0xFFFF;

    char copy[TREE_BUILD_BUF];
    char built_text[TREE_BUILD_BUF];
    // The length is tested before the adjustment because that call is given no buffer size.
    TOV_CHECK(strlen(path) <= sizeof copy - 1,
              "((path)?(int)strlen(path):0) <= (sizeof(new_path)-1)", TOV_FS_ERR_ARG);
    tov__unix_adjust_path(path, copy, 0);

    /* The start: "//server/" is never created, "/" is the root. */
    tree_path built = {built_text, 0, sizeof built_text,
                       "((path)?(int)strlen(path):0) <= (sizeof(new_path)-1)"};
    built_text[0] = '\0';
    char *rest = copy;
    if (copy[0] == '/' && copy[1] == '/') {
        // For "//srv/a/b" the slash is found at index 5, so start is 6: built_text begins as
        // "//srv/" and rest points at "a/b". Without a further slash the whole text becomes the
        // start and no component is left to create.
        char *slash = strchr(copy + 2, '/');
        size_t start = slash != nullptr ? (size_t)(slash - copy) + 1 : strlen(copy);
        memcpy(built_text, copy, start);
        built_text[start] = '\0';
        built.len = start;
        rest = copy + start;
    } else if (copy[0] == '/') {
        strcpy(built_text, "/");
        built.len = 1;
    }

    char use_mask = 0;
    int found = 0;
    TOV_TRY(tov__cfg_get("get_user_dir_mask", &use_mask, &found));
    if (found && use_mask)
        mode = 0777;

    char *parts[TREE_BUILD_BUF];
    int num_parts = 0;
    // The pieces point into copy, which must stay unchanged until the loop below has used them. A
    // 512-byte text cannot hold more pieces than parts has slots.
    for (char *ptr = tov__str_strtok(rest, "/"); ptr != nullptr; ptr = tov__str_strtok(nullptr, "/"))
        parts[num_parts++] = ptr;
    // A path such as "/" or "//srv/" has nothing to create and is refused with 2001.
    TOV_CHECK(num_parts > 0, "ptr != ((void *)0)", TOV_FS_ERR_ARG);

    for (int i = 0; i < num_parts; i++) {
        // Room left before the terminator: after "//srv/" it is 511 - 6 = 505 characters.
        size_t room = built.size - 1 - built.len;
        if (strlen(parts[i]) > room) {
            tov__log_assert(built.check, __FILE__, __LINE__);
            return TOV_FS_ERR_ARG;
        }
        strcat(built_text, parts[i]);
        built.len += strlen(parts[i]);
        bool last = i == num_parts - 1;
        if (last && as_file) {
            // O_TRUNC empties a file that is already there. The folders above it were made by the
            // earlier rounds of the loop.
            int fd = tov__unix_open_mode(built_text, O_RDWR | O_CREAT | O_TRUNC, mode);
            if (fd < 0) {
                TOV_FS_REPORT(nullptr, "open", built_text);
                return TOV_FS_ERR_CREATE;
            }
            *fd_p = fd;
            return 0;
        }
        // Existing components are passed over, so repeating a call for the same path succeeds.
        // Folders made before a later failure stay.
        if (tov__unix_access(built_text, 0) != 0 && tov__unix_mkdir(built_text, mode) != 0) {
            TOV_FS_REPORT(nullptr, "mkdir", built_text);
            return TOV_FS_ERR_MKDIR;
        }
        if (!last) {
            // The separator needs a byte of its own, which the room test for the component did not
            // count.
            if (built.len + 1 > built.size - 1) {
                tov__log_assert(built.check, __FILE__, __LINE__);
                return TOV_FS_ERR_ARG;
            }
            built_text[built.len++] = '/';
            built_text[built.len] = '\0';
        }
    }
    return 0;
}

/* ---- deleting ---- */

static const char del_check[] = "((path)?(int)strlen(path):0) <= (sizeof(new_path2)-1)";

/* The last component (after the last "/") is not empty, "." or "..". */
static bool tree_last_ok(const char *path)
{
    // A path without "/" is its own last component. "a/b/" and "/" both end in an empty one and
    // are refused, which keeps the root folder from being deleted.
    const char *slash = strrchr(path, '/');
    const char *last = slash != nullptr ? slash + 1 : path;
    return last[0] != '\0' && !tree_is_dot(last);
}

// Deletes what p names, folder included, with contents before the folder because rmdir takes only
// empty ones. The path may come back longer than it went in after a failure, so the calling level
// pops it.
static int tree_delete_whole(tree_path *p, bool top)
{
    tov__unix_fix_path_slashes(p->text);
    int kind = tree_kind(p->text, top);
    if (kind == -1) {
        TOV_FS_REPORT("result != -1", "stat", p->text);
        return TOV_FS_ERR_STAT;
    }
    if (kind != 2) {
        /* A file, or a link, which is removed itself. */
        if (tov__unix_unlink(p->text) != 0) {
            TOV_FS_REPORT(nullptr, nullptr, p->text);
            return TOV_FS_ERR_DELETE;
        }
        return 0;
    }
    // Each entry is pushed onto this length and popped back to it, so the text names this folder
    // again before it is reopened or removed.
    const size_t base = p->len;
    // Each pass lists the folder afresh and ends at the first subfolder, which is deleted whole.
    // Only a pass that meets no subfolder leaves the loop. As the stream is closed before
    // descending, the recursion holds one folder open at a time, whatever the depth.
    for (;;) {
        DIR *dir = tree_opendir(p->text);
        if (dir == nullptr) {
            char pattern[TREE_BUILD_BUF + 2];
            snprintf(pattern, sizeof pattern, "%s/*", p->text);
            TOV_FS_REPORT("fHandle != ((HANDLE)(LONG_PTR)-1)", "opendir", pattern);
            return TOV_FS_ERR_LIST;
        }
        bool restart = false;
        for (const char *name = tree_next(dir); name != nullptr; name = tree_next(dir)) {
            if (!tree_path_push(p, name)) {
                closedir(dir);
                return TOV_FS_ERR_ARG;
            }
            int entry_kind = tov__unix_lclassify(p->text, nullptr, nullptr, nullptr, nullptr);
            // Files and links go at once and the listing continues. A kind of -1, an entry that
            // vanished meanwhile, is sent down the folder branch, where the nested call reports it
            // and returns 2004.
            if (entry_kind == -2 || entry_kind == -3) {
                int rc = tov__unix_unlink(p->text);
                if (rc != 0) {
                    TOV_FS_REPORT(nullptr, nullptr, p->text);
                    tree_path_pop(p, base);
                    closedir(dir);
                    return TOV_FS_ERR_DELETE;
                }
                tree_path_pop(p, base);
                continue;
            }
            /* A folder: the listing is ended and started again afterwards. */
            closedir(dir);
            // The name was copied into p before the stream was closed, so the path is still good
            // here. The nested call classifies it with lstat, because it is not the top.
            int status = tree_delete_whole(p, false);
            tree_path_pop(p, base);
            if (status != 0) {
                status_check(__FILE__, __LINE__);
                return status;
            }
            // Reached only after the subfolder is really gone, so every new pass has less to do
            // and the loop ends.
            restart = true;
            break;
        }
        if (!restart) {
            closedir(dir);
            break;
        }
    }
    if (rmdir(p->text) != 0) {
        TOV_FS_REPORT(nullptr, nullptr, p->text);
        return TOV_FS_ERR_RMDIR;
    }
    return 0;
}

// Empties the folder but keeps the folder itself. Its listing stays open while subfolders are
// deleted through tree_delete_whole.
static int tree_delete_contents(tree_path *p)
{
    int kind = tree_kind(p->text, true);
    if (kind == -1) {
        TOV_FS_REPORT("result != -1", "stat", p->text);
        return TOV_FS_ERR_STAT;
    }
    // A file has no contents to delete, so method 1 on a file is refused with 2001.
    TOV_CHECK(kind == 2, "result == 2", TOV_FS_ERR_ARG);
    DIR *dir = tree_opendir(p->text);
    if (dir == nullptr) {
        TOV_FS_REPORT("dir != ((void *)0)", "opendir", p->text);
        return TOV_FS_ERR_LIST;
    }
    const size_t base = p->len;
    int status = 0;
    for (const char *name = tree_next(dir); name != nullptr && status == 0; name = tree_next(dir)) {
        if (!tree_path_push(p, name)) {
            status = TOV_FS_ERR_ARG;
            break;
        }
        int entry_kind = tov__unix_lclassify(p->text, nullptr, nullptr, nullptr, nullptr);
        if (entry_kind == -1) {
            TOV_FS_REPORT("result != -1", "stat", p->text);
            status = TOV_FS_ERR_STAT;
        } else if (entry_kind == 2) {
            if (tree_delete_whole(p, false) != 0)
                tov__log_assert("status == 0", __FILE__, __LINE__);
        } else if (tov__unix_unlink(p->text) != 0) {
            TOV_FS_REPORT("status == 0", "unlink", p->text);
            status = TOV_FS_ERR_DELETE;
        }
        // Runs for every kind of entry, undoing the push and whatever a nested deletion left on
        // the path.
        tree_path_pop(p, base);
    }
    closedir(dir);
    return status;
}

/* The checks shared by both deletions; *done is set when nothing is left to
 * do (empty or missing path). */
static int tree_delete_start(char *path, tree_path *p, bool *done)
{
    *done = true;
    // An empty path returns with done still set and status 0, so the caller stops successfully.
    // Done is cleared only once the path is loaded into p.
    if (path[0] == '\0')
        return 0;
    // This test comes before the existence test, so a path ending in ".." is refused even when it
    // names nothing.
    if (!tree_last_ok(path)) {
        TOV_FS_REPORT("ok", nullptr, path);
        return TOV_FS_ERR_ARG;
    }
    if (tov__unix_access(path, 0) != 0)
        return 0;
    if (!tree_path_set(p, path))
        return TOV_FS_ERR_ARG;
    *done = false;
    return 0;
}

// The method is looked at only after the shared checks: an empty or missing path gives 0 with any
// method, while an existing one with a method other than 0 or 1 gives 2001.
int tov__fs_deldir(char *path, int method)
{
    TOV_CHECK(TOV_PTR_OK(path), "((unsigned int)(path) > 1000) && ((unsigned int)(ok_p) > 1000)",
              TOV_FS_ERR_ARG);
    char text[TREE_BUILD_BUF];
    tree_path p = {text, 0, sizeof text, del_check};
    bool done = true;
    int status = tree_delete_start(path, &p, &done);
    if (status != 0 || done)
        return status;
    if (method == 0)
        status = tree_delete_whole(&p, true);
    else if (method == 1)
        status = tree_delete_contents(&p);
    else
        TOV_CHECK(false, "mode & 0", TOV_FS_ERR_ARG);
    return TOV_TRACED(status);
}

// Only the status of the deletion is dropped; the walkers still write their failure records.
// Refused paths and unknown methods for anything but a file still give 2001.
int tov__fs_deldir_silent(char *path, int method)
{
    TOV_CHECK_PTR(path, TOV_FS_ERR_ARG);
    char text[TREE_BUILD_BUF];
    tree_path p = {text, 0, sizeof text, del_check};
    bool done = true;
    int status = tree_delete_start(path, &p, &done);
    if (status != 0 || done)
        return status;
    // Tested before the method is chosen, because the contents walk would refuse a file.
    if (tov__fs_file_type(text) == 1) {
        tov__unix_unlink(text);
        return 0;
    }
    if (method == 0)
        tree_delete_whole(&p, true);
    else if (method == 1)
        tree_delete_contents(&p);
    else
        TOV_CHECK(false, "mode & 0", TOV_FS_ERR_ARG);
    return 0;
}

/* ---- copying ---- */

/* Recreates the link at p1 as a link at p2 with the same target. */
static int tree_copy_link(const char *p1, const char *p2)
{
    char target[4096];
    // One byte is held back, as readlink adds no terminator: n is at most 4095 and target[n] stays
    // inside the buffer.
    ssize_t n = readlink(p1, target, sizeof target - 1);
    if (n < 0) {
        TOV_FS_REPORT("n >= 0", "readlink", p1);
        return TOV_FS_ERR_OPEN_READ;
    }
    target[n] = '\0';
    struct stat st;
    // symlink does not replace an existing name, so a file or link in the way is removed first. A
    // folder in the way is left alone, and symlink then fails with 2008.
    if (lstat(p2, &st) == 0 && !S_ISDIR(st.st_mode))
        tov__unix_unlink(p2);
    // The target text is copied unchanged, so a relative link is resolved from its new place.
    if (symlink(target, p2) != 0) {
        TOV_FS_REPORT("status == 0", "symlink", p2);
        return TOV_FS_ERR_OPEN_WRITE;
    }
    return 0;
}

// Both paths are extended and cut in step, so p1 and p2 name the same relative entry in source and
// target. The source stream of each level stays open during the recursion, costing one descriptor
// per level.
static int tree_copy(tree_path *p1, tree_path *p2, bool top)
{
    int kind = tree_kind(p1->text, top);
    if (kind == -1) {
        TOV_FS_REPORT("result != -1", "stat", p1->text);
        return TOV_FS_ERR_STAT;
    }
    if (kind == -3)
        return TOV_TRACED(tree_copy_link(p1->text, p2->text));
    if (kind != 2)
        return TOV_TRACED(tov__fs_copy_file(p1->text, p2->text));
    // A target folder that already exists is accepted, so a tree can be copied over another and
    // entries found only in the target remain. errno must be tested before the file type call,
    // which may change it.
    if (tov__unix_mkdir(p2->text, 0775) != 0 &&
        !(errno == EEXIST && tov__fs_file_type(p2->text) == 2)) {
        TOV_FS_REPORT(nullptr, "mkdir", p2->text);
        return TOV_FS_ERR_MKDIR;
    }
    DIR *dir = tree_opendir(p1->text);
    if (dir == nullptr) {
        TOV_FS_REPORT("dir != ((void *)0)", "opendir", p1->text);
        return TOV_FS_ERR_LIST;
    }
    const size_t base1 = p1->len, base2 = p2->len;
    int status = 0;
    for (const char *name = tree_next(dir); name != nullptr; name = tree_next(dir)) {
        // When the second push fails, the first path is already longer. Both pops below therefore
        // run in every case.
        if (!tree_path_push(p1, name) || !tree_path_push(p2, name))
            status = TOV_FS_ERR_ARG;
        else
            status = tree_copy(p1, p2, false);
        tree_path_pop(p1, base1);
        tree_path_pop(p2, base2);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
    }
    closedir(dir);
    return status;
}

int tov__fs_copy_dir(char *path1, char *path2)
{
    TOV_CHECK(TOV_PTR_OK(path1) && TOV_PTR_OK(path2),
              "((unsigned int)(path1) > 1000) && ((unsigned int)(path2) > 1000)", TOV_FS_ERR_ARG);
    char text1[TREE_COPY_BUF], text2[TREE_COPY_BUF];
    tree_path p1 = {text1, 0, sizeof text1,
                    "((path1)?(int)strlen(path1):0) <= (sizeof(new_path1)-1)"};
    tree_path p2 = {text2, 0, sizeof text2,
                    "((path2)?(int)strlen(path2):0) <= (sizeof(new_path2)-1)"};
    // Both paths are checked before anything is created, so an overlong argument leaves the target
    // untouched.
    if (!tree_path_set(&p1, path1) || !tree_path_set(&p2, path2))
        return TOV_FS_ERR_ARG;
    return tree_copy(&p1, &p2, true);
}

/* ---- renaming ---- */

int tov__fs_rename(char *path1, char *path2)
{
    TOV_CHECK(TOV_PTR_OK(path1) && TOV_PTR_OK(path2),
              "((unsigned int)(path1) > 1000) && ((unsigned int)(path2) > 1000)", TOV_FS_ERR_ARG);
    int rc = tov__unix_rename(path1, path2);
    if (rc == 0)
        return 0;
    // Saved because the file type call below may overwrite errno before the record is written.
    int err = errno;
    if (rc < 0) {
        /* Another file system, or a target the system will not replace:
         * copy, then delete the source. */
        int kind = tov__fs_file_type(path1);
        // The source is deleted only after its copy has succeeded. If the copy fails, that
        // failure's status is passed up and the source is still whole. A missing source matches
        // neither kind and ends in the rename record with 2011.
        if (kind == 1) {
            TOV_TRY(tov__fs_copy_file(path1, path2));
            tov__unix_unlink(path1);
            return 0;
        }
        if (kind == 2) {
            TOV_TRY(tov__fs_copy_dir(path1, path2));
            TOV_TRY(tov__fs_deldir(path1, 0));
            return 0;
        }
    }
    errno = err;
    tov__log_syserr("rename", __FILE__, __LINE__);
    tov__log_write("INTERNAL", TOV_MSG("GENERAL", "Error when renaming %s to %s"), path1, path2);
    return TOV_FS_ERR_RENAME;
}

/* ---- time range and date sum ---- */

struct tree_times {
    // Index into the times of an entry: 0 access, 1 modification, 2 status change.
    int which;
    // Minimum and maximum are updated by every level of the walk and hold a result only when the
    // whole walk succeeds.
    int min;
    int max;
};

// Counts the entry p names, then everything below it when it is a folder; the top itself takes
// part in the range.
static int tree_time_visit(tree_path *p, tree_times *t, bool top)
{
    int kind, times[3] = {0, 0, 0};
    if (top) {
        kind = tree_kind(p->text, true);
        if (kind != -1)
            TOV_TRY(tov__unix_file_info(p->text, nullptr, nullptr, &times[0], &times[1], &times[2]));
    } else {
        kind = tov__unix_lclassify(p->text, nullptr, &times[0], &times[1], &times[2]);
    }
    if (kind == -1) {
        TOV_FS_REPORT("result != -1", "stat", p->text);
        return TOV_FS_ERR_STAT;
    }
    // Must come before the indexing below, since which reaches this point straight from the
    // caller.
    TOV_CHECK(t->which >= 0 && t->which <= 2, "mode & 0", TOV_FS_ERR_ARG);
    int when = times[t->which];
    // Two separate tests, because one entry can set both ends. With a present of 1000, a first
    // entry at 100 gives 100 and 100; a second at 2000 raises only the maximum.
    if (when > t->max)
        t->max = when;
    if (when < t->min)
        t->min = when;
    if (kind != 2)
        return 0;
    DIR *dir = tree_opendir(p->text);
    if (dir == nullptr) {
        TOV_FS_REPORT("dir != ((void *)0)", "opendir", p->text);
        return TOV_FS_ERR_LIST;
    }
    const size_t base = p->len;
    int status = 0;
    for (const char *name = tree_next(dir); name != nullptr; name = tree_next(dir)) {
        // A name that does not fit ends the walk with 2001 instead of being skipped, so a range is
        // not reported for part of a tree.
        status = tree_path_push(p, name) ? tree_time_visit(p, t, false) : TOV_FS_ERR_ARG;
        tree_path_pop(p, base);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
    }
    closedir(dir);
    return status;
}

int tov__fs_dir_time(char *path, int which, int *min_p, int *max_p)
{
    TOV_CHECK_PTR(path, TOV_FS_ERR_ARG);
    time_t now = time(nullptr);
    // Times are kept as int, so a clock beyond that range is held at INT32_MAX. When every entry
    // lies in the future, the minimum stays at the present.
    tree_times t = {which, now > INT32_MAX ? INT32_MAX : (int)now, 0};
    char *text = (char *)TOV_MALLOC(TREE_TIME_BUF);
    TOV_CHECK(text != nullptr, "text != ((void *)0)", TOV_FS_ERR_MEM);
    tree_path p = {text, 0, TREE_TIME_BUF, "len <= (sizeof(new_path)-1)"};
    int status = tree_path_set(&p, path) ? tree_time_visit(&p, &t, true) : TOV_FS_ERR_ARG;
    // Freed before the status is looked at, so success and failure both release the buffer; the
    // results are in t, not in the text.
    TOV_FREE(text);
    if (status != 0)
        return TOV_TRACED(status);
    if (TOV_PTR_OK(min_p))
        *min_p = t.min;
    if (TOV_PTR_OK(max_p))
        *max_p = t.max;
    return 0;
}

int tov__fs_get_dir_datesum(char *path, int *datesum_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(datesum_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(datesum_p) > 1000)",
              TOV_FS_ERR_ARG);
    *datesum_p = -1;
    int kind = -1;
    TOV_TRY(tov__unix_path_is_dir(path, &kind));
    // A file and a missing path that the call above accepts both give 0, not a failure.
    if (kind != 2) {
        *datesum_p = 0;
        return 0;
    }
    char **list = nullptr;
    int num = 0;
    TOV_TRY(tov__fs_dir(path, "*", &list, &num, 0));
    // Unsigned, because overflow of a signed sum would be undefined. Two entries at 1700000000 add
    // up to 3400000000, which is stored as -894967296.
    uint32_t sum = 0;
    int status = 0;
    char full[TREE_TIME_BUF];
    // Failures leave by break, not return, so that the name list is still freed below.
    for (int i = 0; i < num && status == 0; i++) {
        int n = snprintf(full, sizeof full, "%s/%s", path, list[i]);
        if (n < 0 || n >= (int)sizeof full) {
            tov__log_assert("len <= (sizeof(new_path)-1)", __FILE__, __LINE__);
            status = TOV_FS_ERR_ARG;
            break;
        }
        /* An entry's own time: a link is not followed. */
        int mtime = 0;
        if (tov__unix_lclassify(full, nullptr, nullptr, &mtime, nullptr) == -1) {
            TOV_FS_REPORT("result != -1", "stat", full);
            status = TOV_FS_ERR_STAT;
            break;
        }
        sum += (uint32_t)mtime;
    }
    tov__str_list_text_free(list, num);
    // On failure the output keeps the -1 stored at the start; no partial sum is handed out.
    if (status != 0)
        return TOV_TRACED(status);
    *datesum_p = (int)sum;
    return 0;
}

/* ---- tree reads ---- */

int tov__fs_parse_dir_ml(char *path, int limit, parse_dir **parse_dir_p, int *num_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(parse_dir_p) && TOV_PTR_OK(num_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(parse_dir_p) > 1000) && "
              "((unsigned int)(num_p) > 1000)",
              TOV_FS_ERR_ARG);
    *num_p = 0;
    *parse_dir_p = nullptr;
    /* One trailing separator goes; the root "/" itself stays. */
    size_t len = strlen(path);
    // Writes into the caller's text, so path must not be a literal. "/data/" becomes "/data", but
    // "/data//" only "/data/".
    if (len > 1 && (path[len - 1] == '/' || path[len - 1] == '\\'))
        path[len - 1] = '\0';
    int capacity = 0;
    return TOV_TRACED(tov__unix_do_parse_dir(path, parse_dir_p, num_p, &capacity, 0, limit, 0, -1));
}

int tov__fs_parse_dir(char *path, parse_dir **parse_dir_p, int *num_p)
{
    // A limit of zero or more is a level, so the largest int puts no practical bound on the depth.
    return tov__fs_parse_dir_ml(path, 2147483647, parse_dir_p, num_p);
}

int tov__fs_parse_dir_get_path(parse_dir *parse_dir, int num, int index, char **path_p)
{
    TOV_CHECK(TOV_PTR_OK(parse_dir) && TOV_PTR_OK(path_p) && index >= 0 && index < num,
              "((unsigned int)(parse_dir) > 1000) && ((unsigned int)(path_p) > 1000) && "
              "index >= 0 && index < num",
              TOV_FS_ERR_ARG);
    *path_p = nullptr;
    // Record indexes from the wanted record up to the top, in the reverse of the order in which
    // they are written out.
    int levels[TREE_LEVELS];
    int num_levels = 0;
    int cur = index;
    for (;;) {
        TOV_CHECK(num_levels < TREE_LEVELS,
                  "num_levels < (sizeof((levels))/sizeof((levels)[0]))", TOV_FS_ERR_ARG);
        levels[num_levels++] = cur;
        // parent_id holds another record's id, not its index, so the parent has to be searched
        // for. -1 marks the top.
        int parent = parse_dir[cur].parent_id;
        if (parent == -1)
            break;
        int pnf = cur - 1;
        // Searches backwards, which relies on a parent standing before its children in the array.
        // As cur falls with every step, damaged ids cannot make the loop run for ever; a parent
        // not found gives 2001.
        while (pnf >= 0 && parse_dir[pnf].id != parent)
            pnf--;
        TOV_CHECK(pnf >= 0, "pnf < nf", TOV_FS_ERR_ARG);
        cur = pnf;
    }
    char built[TREE_BUILD_BUF];
    size_t len = 0;
    // With levels {5, 2, 0} the names of records 0, 2 and 5 are joined in that order, such as
    // "top/mid/leaf".
    for (int i = num_levels - 1; i >= 0; i--) {
        const char *name = parse_dir[levels[i]].name;
        // Bounded by the size of the name field, so a name that fills it without a terminator is
        // not read past its end.
        size_t name_len = strnlen(name, sizeof parse_dir[0].name);
        if (name_len > TREE_NAME_CUT)
            name_len = TREE_NAME_CUT;
        // The first name written has no separator before it; the others need one byte more.
        size_t need = name_len + (i < num_levels - 1 ? 1 : 0);
        TOV_CHECK(len + need <= sizeof built - 1, "len <= (sizeof(path)-1)", TOV_FS_ERR_ARG);
        if (i < num_levels - 1)
            built[len++] = '/';
        memcpy(built + len, name, name_len);
        len += name_len;
    }
    // The bound of 511 in the loop keeps this last byte free.
    built[len] = '\0';
    *path_p = TOV_STR_DUP(built);
    // The text belongs to the caller from here; when memory is exhausted *path_p stays null.
    TOV_CHECK(*path_p != nullptr, "(*path_p) != ((void *)0)", TOV_FS_ERR_MEM);
    return 0;
}
