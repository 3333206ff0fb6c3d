/*
 * tov_compress_prog.cpp -- the external compressors and archivers of the
 * file layer.
 *
 * The host names the programs through settings; nothing runs unless it is
 * configured.  Every program is a child started from an argument vector, in
 * its own process group, through the operating-system layer's runner: no
 * shell ever sees a path, so blanks, quotes, "$(...)" and backquotes in it
 * reach the program as they are, and a path that begins with "-" is given as
 * "./-..." so that no program takes it for an option.
 *
 * Module state (the program paths, the test time limit) is unguarded: the
 * library is used by one thread at a time.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tov/tov_assert.h"
#include "tov/tov_cfg.h"
#include "tov/tov_compress.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"
#include "tov/tov_unix.h"

/* Frees a block that may never have been allocated. */
#define FREE_IF_HELD(p)        \
    do {                        \
        if ((p) != nullptr)     \
            TOV_FREE(p);        \
    } while (0)

enum {
    PROG_TAR,
    PROG_GZIP,
    PROG_GUNZIP,
    PROG_UNZIP,
    PROG_COMPRESS,
    PROG_UNCOMPRESS,
    PROG_NUM
};

enum {
    PROG_PATH_BUF = 512,  /* a program path holds at most 511 characters */
    PROG_ARG_BUF = 4096,  /* a path handed to a program (PATH_MAX) */
    PERM_DEPTH_MAX = 256, /* folders deeper than this are not opened */
};

/* Compressor kinds. */
enum { KIND_COMPRESS = 0, KIND_UNCOMPRESS = 1, KIND_GZIP = 2, KIND_GUNZIP = 3 };

static char prog_path[PROG_NUM][PROG_PATH_BUF];
static int child_limit_ms = 0;

struct prog_setting {
    const char *name;
    int which;
    bool adjust;         /* through tov__unix_adjust_path */
    const char *too_long; /* assertion text of a value that does not fit */
};

static const prog_setting prog_settings[] = {
    {"Tov_fsNtarFilePath", PROG_TAR, false,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(tar_file_path)-1)"},
    {"Tov_fsNgzipFilePath", PROG_GZIP, false,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(gzip_file_path)-1)"},
    {"Tov_fsNgunzipFilePath", PROG_GUNZIP, false,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(gunzip_file_path)-1)"},
    {"Tov_fsNunzipFilePath", PROG_UNZIP, false,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(unzip_file_path)-1)"},
    {"Tov_fsNcompressFilePath", PROG_COMPRESS, true,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(compress_file_path)-1)"},
    {"Tov_fsNuncompressFilePath", PROG_UNCOMPRESS, true,
     "((args[i].val)?(int)strlen(args[i].val):0) <= (sizeof(uncompress_file_path)-1)"},
};

void tov__fs_test_set_child_limit(int limit_ms)
{
    child_limit_ms = limit_ms > 0 ? limit_ms : 0;
}

const char *tov__fs_test_program(int which)
{
    return which >= 0 && which < PROG_NUM ? prog_path[which] : nullptr;
}

/* ---- settings ---- */

int tov__fs_set_vars(const tov_fs_var *args, int num_args)
{
    TOV_CHECK(TOV_PTR_OK(args) && num_args >= 0, "args != ((void *)0) && num_args >= 0",
              TOV_FS_ERR_ARG);
    for (int i = 0; i < num_args; i++) {
        const prog_setting *setting = nullptr;
        if (TOV_PTR_OK(args[i].name))
            for (const prog_setting &s : prog_settings)
                if (tov__str_cmp_nc(args[i].name, s.name) == 0)
                    setting = &s;
        if (setting == nullptr) {
            tov__log_assert("0", __FILE__, __LINE__);
            tov__log_write("ERROR", TOV_MSG("GENERAL", "variable does not exist - %s"),
                           TOV_PTR_OK(args[i].name) ? args[i].name : "");
            continue;
        }
        char *path = prog_path[setting->which];
        const char *val = TOV_PTR_OK(args[i].val) ? args[i].val : "";
        /* A value cut to fit would name another file: it is refused. */
        if (strlen(val) > PROG_PATH_BUF - 1) {
            tov__log_assert(setting->too_long, __FILE__, __LINE__);
            path[0] = '\0';
            continue;
        }
        if (setting->adjust) {
            if (tov__unix_adjust_path(val, path, 0) != 0)
                tov__log_assert("status == 0", __FILE__, __LINE__);
        } else {
            memcpy(path, val, strlen(val) + 1);
        }
        int exists = 0;
        TOV_TRY(tov__unix_check_existance(path, &exists));
        if (!exists)
            path[0] = '\0';
    }
    return 0;
}

/* ---- children ---- */

/* The program as argv[0]: a path without "/" is made relative to the
 * current folder, where its existence was tested, so that the search path
 * is never consulted. */
static const char *prog_argv0(int which, char *buf)
{
    const char *path = prog_path[which];
    if (strchr(path, '/') != nullptr)
        return path;
    snprintf(buf, PROG_PATH_BUF + 2, "./%s", path);
    return buf;
}

/* A path argument: one that begins with "-" gets "./" in front.  False (after
 * the assertion record) when it does not fit. */
static bool prog_path_arg(const char *path, char *buf)
{
    int n = snprintf(buf, PROG_ARG_BUF, "%s%s", path[0] == '-' ? "./" : "", path);
    if (n < 0 || n >= PROG_ARG_BUF) {
        tov__log_assert("strlen(path) < 4096", __FILE__, __LINE__);
        return false;
    }
    return true;
}

/* Runs argv in its own group, standard streams as given; *exit_code_p gets
 * the exit code, or 128 + the signal that ended the child.  14501 when the
 * child could not start (or, with `signal_is_failure`, ended by a signal). */
static int prog_spawn(const char *const *argv, int fd_in, int fd_out, int fd_err,
                      bool signal_is_failure, int *exit_code_p)
{
    tov_unix_run_opts opts = {fd_in, fd_out, fd_err, child_limit_ms, 1, 1};
    int code = -1, sig = 0;
    int status = tov__unix_run_sig(argv, &opts, &code, &sig);
    *exit_code_p = code;
    if (status != 0 && sig > 0 && !signal_is_failure) {
        *exit_code_p = 128 + sig;
        return 0;
    }
    return status;
}

struct kind_info {
    int which;
    const char *missing_check;
    const char *missing_msg;
};

static const kind_info kinds[4] = {
    {PROG_COMPRESS, "!((compress_file_path) ? (compress_file_path)[0]=='\\0' : 1)",
     TOV_MSG("GENERAL", "compress program does not exist, please check")},
    {PROG_UNCOMPRESS, "!((uncompress_file_path) ? (uncompress_file_path)[0]=='\\0' : 1)",
     TOV_MSG("GENERAL", "uncompress program does not exist, please check")},
    {PROG_GZIP, "!((gzip_file_path) ? (gzip_file_path)[0]=='\\0' : 1)",
     TOV_MSG("GENERAL", "gzip program does not exist, please check")},
    {PROG_GUNZIP, "!((gunzip_file_path) ? (gunzip_file_path)[0]=='\\0' : 1)",
     TOV_MSG("GENERAL", "gunzip program does not exist, please check")},
};

/*
 * Runs a compressor of `kind` from in_path into out_path (created or
 * truncated), or into out_fd when that is >= 0 (left open).  done_p, when
 * valid, gets the done flag of kinds 0 and 2.
 */
static int prog_run_compressor(int kind, const char *in_path, const char *out_path, int out_fd,
                               unsigned char *done_p)
{
    if (TOV_PTR_OK(done_p))
        *done_p = 0;
    TOV_CHECK(kind >= 0 && kind <= 3, "mode & 0", TOV_FS_ERR_ARG);
    const kind_info *info = &kinds[kind];
    if (prog_path[info->which][0] == '\0') {
        tov__log_assert(info->missing_check, __FILE__, __LINE__);
        tov__log_write("ERROR", info->missing_msg);
        return TOV_FS_ERR_ARG;
    }
    char in_adj[PROG_ARG_BUF], out_adj[PROG_ARG_BUF];
    TOV_CHECK(strlen(in_path) < PROG_ARG_BUF, "strlen(path) < 4096", TOV_FS_ERR_ARG);
    tov__unix_adjust_path(in_path, in_adj, 0);
    if (out_fd < 0) {
        TOV_CHECK(strlen(out_path) < PROG_ARG_BUF, "strlen(out_path) < 4096", TOV_FS_ERR_ARG);
        tov__unix_adjust_path(out_path, out_adj, 0);
    }

    int fd_in = tov__unix_open(in_adj, O_RDONLY);
    if (fd_in < 0) {
        TOV_FS_REPORT("hIn != ((HANDLE)(LONG_PTR)-1)", "open", in_adj);
        return TOV_FS_ERR_OPEN_READ;
    }
    int fd_out = out_fd;
    if (out_fd < 0) {
        /* Truncating the input itself would lose it before the program ran. */
        struct stat st_in, st_out;
        if (fstat(fd_in, &st_in) == 0 && stat(out_adj, &st_out) == 0 &&
            st_in.st_dev == st_out.st_dev && st_in.st_ino == st_out.st_ino) {
            tov__unix_close(fd_in);
            TOV_FS_REPORT("out_path != path", nullptr, out_adj);
            return TOV_FS_ERR_OPEN_READ;
        }
        fd_out = tov__unix_open_mode(out_adj, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd_out < 0) {
            tov__unix_close(fd_in);
            TOV_FS_REPORT("hOut != ((HANDLE)(LONG_PTR)-1)", "open", out_adj);
            return TOV_FS_ERR_OPEN_READ;
        }
    }
    int fd_null = tov__unix_open("/dev/null", O_WRONLY);

    char argv0[PROG_PATH_BUF + 2];
    const char *argv[3] = {prog_argv0(info->which, argv0), nullptr, nullptr};
    if (kind == KIND_UNCOMPRESS)
        argv[1] = "-cd";
    int exit_code = -1;
    int status = prog_spawn(argv, fd_in, fd_out, fd_null, false, &exit_code);
    tov__unix_close(fd_in);
    if (out_fd < 0)
        tov__unix_close(fd_out);
    if (fd_null >= 0)
        tov__unix_close(fd_null);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }

    if (exit_code == 0) {
        if ((kind == KIND_COMPRESS || kind == KIND_GZIP) && TOV_PTR_OK(done_p))
            *done_p = 1;
        return 0;
    }
    /* compress and gzip report failure through the done flag only; gunzip's
     * code 2 is a warning. */
    if (kind == KIND_COMPRESS || kind == KIND_GZIP || (kind == KIND_GUNZIP && exit_code == 2))
        return 0;
    tov__log_write("ERROR", TOV_MSG("GENERAL", "Process Exit code - %d"), exit_code);
    status_check(__FILE__, __LINE__);
    return TOV_FS_ERR_PROGRAM;
}

int tov__fs_gzip_file(const char *path, const char *gz_path, unsigned char *done_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(gz_path) && TOV_PTR_OK(done_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(gz_path) > 1000) && "
              "((unsigned int)(done_p) > 1000)",
              TOV_FS_ERR_ARG);
    TOV_TRY(prog_run_compressor(KIND_GZIP, path, gz_path, -1, done_p));
    if (!*done_p)
        return 0;
    /* The source is gone once gzip has it all: one leading and one trailing
     * single quote are not part of its name. */
    size_t len = strlen(path);
    char *source = (char *)TOV_MALLOC(len + 1);
    TOV_CHECK_PTR(source, TOV_FS_ERR_MEM);
    const char *start = path[0] == '\'' ? path + 1 : path;
    size_t n = len - (size_t)(start - path);
    if (n > 0 && start[n - 1] == '\'')
        n--;
    memcpy(source, start, n);
    source[n] = '\0';
    if (tov__unix_access_write(source) == 0)
        tov__unix_unlink(source);
    TOV_FREE(source);
    return 0;
}

int tov__fs_compress_file(const char *path, const char *out_path, unsigned char *done_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(out_path),
              "((unsigned int)(path) > 1000) && ((unsigned int)(out_path) > 1000)",
              TOV_FS_ERR_ARG);
    /* Room for a value of any type; a yes/no flag is its first byte. */
    union {
        unsigned char flag;
        int number;
        double real;
        void *text;
        unsigned char room[16];
    } compress_on;
    memset(&compress_on, 0, sizeof compress_on);
    int found = 0;
    TOV_TRY(tov__cfg_get("iol_compress_qmx_files", &compress_on, &found));
    if (found && compress_on.flag == 0 && TOV_PTR_OK(done_p)) {
        *done_p = 0;
        return 0;
    }
    unsigned char done = 0;
    TOV_TRY(prog_run_compressor(KIND_COMPRESS, path, out_path, -1, &done));
    if (TOV_PTR_OK(done_p))
        *done_p = done;
    else if (done)
        tov__unix_unlink(path);
    return 0;
}

int tov__fs_uncompress_file(const char *path, const char *out_path)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(out_path),
              "((unsigned int)(path) > 1000) && ((unsigned int)(out_path) > 1000)",
              TOV_FS_ERR_ARG);
    return prog_run_compressor(KIND_UNCOMPRESS, path, out_path, -1, nullptr);
}

int tov__fs_expand_file(const char *path, const char *out_path)
{
    return TOV_TRACED(tov__fs_uncompress_file(path, out_path));
}

int tov__fs_gunzip_file(const char *path, const char *out_path)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(out_path),
              "((unsigned int)(path) > 1000) && ((unsigned int)(out_path) > 1000)",
              TOV_FS_ERR_ARG);
    return prog_run_compressor(KIND_GUNZIP, path, out_path, -1, nullptr);
}

int tov__fs_gunzip_to_fd(const char *path, int out_fd)
{
    TOV_CHECK(TOV_PTR_OK(path) && out_fd >= 0,
              "((unsigned int)(path) > 1000) && out_fd >= 0", TOV_FS_ERR_ARG);
    return prog_run_compressor(KIND_GUNZIP, path, nullptr, out_fd, nullptr);
}

/* ---- archives ---- */

/*
 * The folder part of path: every "/"-separated component but the last (empty
 * ones dropped, each trimmed), each followed by "/", after "/" or "//" when
 * path starts with one or two slashes or backslashes.  With entry_p the last
 * component goes there (a new text).  *folder_p is a new text.
 */
static int tar_split(const char *path, char **folder_p, char **entry_p)
{
    *folder_p = nullptr;
    if (entry_p != nullptr)
        *entry_p = nullptr;
    char **list = nullptr;
    int num = 0;
    TOV_TRY(tov__str_list_text(path, "/", &list, &num));
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    const char *lead = is_sep(path[0]) ? (is_sep(path[1]) ? "//" : "/") : "";
    size_t size = strlen(lead) + 1;
    for (int i = 0; i + 1 < num; i++)
        size += strlen(list[i]) + 1;
    char *folder = (char *)TOV_MALLOC(size);
    char *entry = num > 0 && entry_p != nullptr ? tov__str_dup_fn(list[num - 1], __FILE__, __LINE__)
                                                : nullptr;
    if (folder == nullptr || (num > 0 && entry_p != nullptr && entry == nullptr)) {
        FREE_IF_HELD(folder);
        FREE_IF_HELD(entry);
        tov__str_list_text_free(list, num);
        tov__log_assert("folder != ((void *)0)", __FILE__, __LINE__);
        return TOV_FS_ERR_MEM;
    }
    char *out = folder;
    out += snprintf(out, size, "%s", lead);
    for (int i = 0; i + 1 < num; i++)
        out += snprintf(out, size - (size_t)(out - folder), "%s/", list[i]);
    tov__str_list_text_free(list, num);
    *folder_p = folder;
    if (entry_p != nullptr)
        *entry_p = entry;
    return 0;
}

static int tar_no_program(int which, const char *msg)
{
    if (prog_path[which][0] != '\0' && tov__unix_access(prog_path[which], 0) == 0)
        return 0;
    tov__log_write("ERROR", msg);
    return TOV_FS_ERR_ARG;
}

/* Runs an archiver; its exit code, or 14501 when it could not run or was
 * killed. */
static int tar_run(const char *const *argv)
{
    int exit_code = -1;
    int status = prog_spawn(argv, -1, -1, -1, true, &exit_code);
    if (status != 0)
        return TOV_TRACED(status);
    return TOV_TRACED(exit_code);
}

static int tar_pack(const char *from_path, const char *to_path, int tar_mode)
{
    if (tov__unix_access_read(from_path) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "source tar path not found - %s"), from_path);
        return TOV_FS_ERR_SOURCE;
    }
    char *folder = nullptr, *entry = nullptr;
    if (tar_mode == 0) {
        TOV_TRY(tar_split(from_path, &folder, &entry));
        if (entry == nullptr) {
            TOV_FREE(folder);
            tov__log_assert("num_list > 0", __FILE__, __LINE__);
            return TOV_FS_ERR_ARG;
        }
    } else if (tar_mode == 1) {
        folder = tov__str_dup_fn(from_path, __FILE__, __LINE__);
        entry = tov__str_dup_fn(".", __FILE__, __LINE__);
        if (folder == nullptr || entry == nullptr) {
            FREE_IF_HELD(folder);
            FREE_IF_HELD(entry);
            tov__log_assert("folder != ((void *)0)", __FILE__, __LINE__);
            return TOV_FS_ERR_MEM;
        }
    } else {
        tov__log_assert("tar_mode & 0", __FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }

    int status = 0;
    char *to_folder = nullptr;
    status = tar_split(to_path, &to_folder, nullptr);
    if (status != 0) {
        status_check(__FILE__, __LINE__);
    } else if (tov__unix_access_write(to_folder) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "destination tar path not writable - %s"),
                       to_folder);
        status = TOV_FS_ERR_ARG;
    } else if (tar_no_program(PROG_TAR, TOV_MSG("GENERAL",
                                                "tar program does not exist in misc directory"))) {
        status = TOV_FS_ERR_ARG;
    } else {
        /* An entry in the current folder is archived from ".". */
        char *dir_arg = (char *)TOV_MALLOC(strlen(folder) + 16);
        char archive[PROG_ARG_BUF], argv0[PROG_PATH_BUF + 2];
        if (dir_arg == nullptr) {
            tov__log_assert("dir_arg != ((void *)0)", __FILE__, __LINE__);
            status = TOV_FS_ERR_MEM;
        } else if (!prog_path_arg(to_path, archive)) {
            status = TOV_FS_ERR_ARG;
        } else {
            /* The entry follows "--", so it is a name whatever it begins
             * with, and is archived under that very name. */
            sprintf(dir_arg, "--directory=%s", folder[0] != '\0' ? folder : ".");
            const char *argv[] = {prog_argv0(PROG_TAR, argv0), "-cf", archive, dir_arg,
                                  "--force-local", "--", entry, nullptr};
            status = tar_run(argv);
        }
        FREE_IF_HELD(dir_arg);
    }
    FREE_IF_HELD(to_folder);
    TOV_FREE(folder);
    TOV_FREE(entry);
    return status;
}

/* Adds owner read and write, and search where anybody may search or it is a
 * folder (u+rwX), to the entry `name` of the folder dirfd. */
static bool perm_open_entry(int dirfd, const char *name, const struct stat *st)
{
    mode_t mode = st->st_mode & 07777;
    mode_t wanted = mode | S_IRUSR | S_IWUSR;
    if (S_ISDIR(st->st_mode) || (mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        wanted |= S_IXUSR;
    if (wanted == mode)
        return true;
    if (fchmodat(dirfd, name, wanted, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    /* Without the no-follow form the entry, known not to be a link, is
     * changed by name. */
    return (errno == EOPNOTSUPP || errno == ENOTSUP || errno == ENOSYS) &&
           fchmodat(dirfd, name, wanted, 0) == 0;
}

/* Opens every entry below the folder dirfd (which it closes); links are
 * neither changed nor followed.  False when anything failed. */
static bool perm_walk(int dirfd, int depth)
{
    DIR *dir = fdopendir(dirfd);
    if (dir == nullptr) {
        close(dirfd);
        return false;
    }
    bool ok = true;
    for (struct dirent *de; (de = readdir(dir)) != nullptr;) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISLNK(st.st_mode))
            continue;
        if (!perm_open_entry(dirfd, de->d_name, &st)) {
            ok = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        if (depth >= PERM_DEPTH_MAX) {
            ok = false;
            continue;
        }
        int sub = openat(dirfd, de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st_sub;
        if (sub < 0 || fstat(sub, &st_sub) != 0 || st_sub.st_dev != st.st_dev ||
            st_sub.st_ino != st.st_ino) {
            if (sub >= 0)
                close(sub);
            ok = false;
            continue;
        }
        ok = perm_walk(sub, depth + 1) && ok;
    }
    closedir(dir);
    return ok;
}

/* After an unpack: a folder that is not readable and writable is opened to
 * its owner, with everything below it. */
static void tar_open_permissions(const char *to_path)
{
    if (tov__unix_access_read(to_path) == 0 && tov__unix_access_write(to_path) == 0)
        return;
    bool ok = false;
    struct stat st;
    if (stat(to_path, &st) == 0 && S_ISDIR(st.st_mode) &&
        chmod(to_path, (st.st_mode & 07777) | S_IRWXU) == 0) {
        int fd = open(to_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = fd >= 0 && perm_walk(fd, 1);
    }
    if (!ok)
        tov__log_write("WARNING", TOV_MSG("GENERAL", "Failed to set permissions to %s"), to_path);
}

static int tar_unpack(const char *from_path, const char *to_path)
{
    if (tov__unix_access_read(from_path) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Input tar path not exist - %s"), from_path);
        return TOV_FS_ERR_ARG;
    }
    if (tov__unix_access_write(to_path) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "destination tar path not writable - %s"),
                       to_path);
        return TOV_FS_ERR_ARG;
    }
    if (tar_no_program(PROG_TAR,
                       TOV_MSG("GENERAL", "tar program does not exist in misc directory")))
        return TOV_FS_ERR_ARG;
    /* The caller's text stays as it is; the program gets the adjusted copy. */
    char from_adj[PROG_ARG_BUF], archive[PROG_ARG_BUF], argv0[PROG_PATH_BUF + 2];
    TOV_CHECK(strlen(from_path) < PROG_ARG_BUF, "strlen(from_path) < 4096", TOV_FS_ERR_ARG);
    tov__unix_adjust_path(from_path, from_adj, 0);
    if (!prog_path_arg(from_adj, archive))
        return TOV_FS_ERR_ARG;
    char *dir_arg = (char *)TOV_MALLOC(strlen(to_path) + 16);
    TOV_CHECK_PTR(dir_arg, TOV_FS_ERR_MEM);
    sprintf(dir_arg, "--directory=%s", to_path);
    const char *argv[] = {prog_argv0(PROG_TAR, argv0), dir_arg, "-xf", archive, "--force-local",
                          nullptr};
    int status = tar_run(argv);
    TOV_FREE(dir_arg);
    if (status != 0) {
        /* A destination that holds a folder counts as unpacked. */
        char **list = nullptr;
        int num = 0;
        TOV_TRY(tov__fs_dir(to_path, "*", &list, &num, 2));
        tov__str_list_text_free(list, num);
        if (num == 0)
            return TOV_FS_ERR_ARG;
    }
    tar_open_permissions(to_path);
    return 0;
}

static int tar_unzip(const char *from_path, const char *to_path)
{
    if (tov__unix_access_read(from_path) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "Input zip path not exist - %s"), from_path);
        return TOV_FS_ERR_ARG;
    }
    if (tov__unix_access_write(to_path) != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "destination zip path not writable - %s"),
                       to_path);
        return TOV_FS_ERR_ARG;
    }
    if (tar_no_program(PROG_UNZIP, TOV_MSG("GENERAL", "unzip program does not exist, please check")))
        return TOV_FS_ERR_ARG;
    char archive[PROG_ARG_BUF], folder[PROG_ARG_BUF], argv0[PROG_PATH_BUF + 2];
    if (!prog_path_arg(from_path, archive) || !prog_path_arg(to_path, folder))
        return TOV_FS_ERR_ARG;
    const char *argv[] = {prog_argv0(PROG_UNZIP, argv0), archive, "-d", folder, nullptr};
    TOV_TRY(tar_run(argv));
    tar_open_permissions(to_path);
    return 0;
}

int tov__fs_tar(const char *from_path, const char *to_path, int tar_mode, int tar_opt)
{
    TOV_CHECK(TOV_PTR_OK(from_path),
              "((unsigned int)(from_path) > 1000) && ((unsigned int)(f_path_p) > 1000) && "
              "((unsigned int)(tar_path_p) > 1000)",
              TOV_FS_ERR_ARG);
    TOV_CHECK(TOV_PTR_OK(to_path),
              "((unsigned int)(to_path) > 1000) && ((unsigned int)(to_path_p) > 1000)",
              TOV_FS_ERR_ARG);
    switch (tar_opt) {
    case 0:
        return tar_pack(from_path, to_path, tar_mode);
    case 1:
        return tar_unpack(from_path, to_path);
    case 2:
        return tar_unzip(from_path, to_path);
    default:
        tov__log_assert("tar_opt & 0", __FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }
}
