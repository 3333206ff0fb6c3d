/*
 * tov_unix.cpp -- the operating-system layer: file facts, directory streams,
 * descriptor calls, environment, path texts, the clock and stopwatch stack,
 * user, host and system identity, and the DES password hash.
 *
 * Child programs are in tov_unix_exec.cpp, the folder-tree read in
 * tov_unix_tree.cpp.
 */
#include "tov/tov_unix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

/* The hash below is the legacy DES interface of libcrypto, kept for the
 * hashes that exist; its deprecation notice is expected. */
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "port/port_sys.h"
#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum {
    UNIX_TIMERS = 30,
    UNIX_DIR_PATH_MAX = 260,  /* longest folder a stream is opened for */
    // A longest name and value fill it exactly: name, "=", value come to 1022 bytes, so a
    // one-letter name leaves 1020 for the value.
    UNIX_ENV_PAIR_MAX = 1022, /* "NAME=VALUE" without the terminator */
    UNIX_ENV_NAME_MAX = 510,
    UNIX_USER_BUF = 100,
    UNIX_CWD_BUF = 513,
    UNIX_HOST_BUF = 513,
    // The temporary-folder call has no size argument, so this must stay equal to the 512 bytes its
    // callers are told to supply.
    UNIX_TMP_BUF = 512,
};

/* The stopwatch stack and the measured cost of one start/end pair belong to
 * the calling thread: threads time their own work. */
static thread_local unix_timeval tp_start[UNIX_TIMERS];
// Index of the next free slot, which is also the number of stopwatches running in this thread; 30
// means the stack is full.
static thread_local int cur_tp = 0;
// Microseconds; -1 means not measured yet in this thread, and the first end call replaces it.
static thread_local int timer_overhead = -1;

// These buffers are one per process, not per thread: a pointer handed out from them sees its text
// change at the next call, whichever thread makes it.
static char unix_user[UNIX_USER_BUF];
static char unix_cwd[UNIX_CWD_BUF];
static char unix_host[UNIX_HOST_BUF];
// Set only after a successful fetch, so a failed lookup is tried again at the next call.
static int unix_host_known = 0;

/* Failure injection for tests (see tov_unix.h). */
static int unix_fail_rename = 0, unix_fail_rename_errno = 0;
static int unix_fail_unlink = 0, unix_fail_unlink_errno = 0;

/* A count or time as int32, saturated. */
static int unix_sat(long long v)
{
    // The test runs in 64 bits before the cast: a file of 3221225472 bytes is reported as
    // 2147483647 instead of wrapping to a negative number.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int)v;
}

/* ---- file facts ---- */

int tov__unix_access(const char *path, int mode)
{
    // access(2) judges by the real user and group ids, not the effective ones, so in a set-user-id
    // program the answer can differ from what open would do.
    TOV_CHECK_PTR(path, -1);
    return access(path, mode);
}

int tov__unix_access_read(const char *path)
{
    return tov__unix_access(path, R_OK);
}

int tov__unix_access_write(const char *path)
{
    return tov__unix_access(path, W_OK);
}

int tov__unix_check_existance(const char *path, int *flag)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(flag),
              "((unsigned int)(path) > 1000) && ((unsigned int)(flag) > 1000)", TOV_UNIX_ERR);
    *flag = access(path, F_OK) == 0;
    return 0;
}

// Takes a mode that a stat call has already filled; the -1 for a missing path is added by the
// callers, which alone know whether that call succeeded.
static int unix_classify_mode(mode_t mode)
{
    return S_ISDIR(mode) ? 2 : -2;
}

// Because stat follows links, a link to a folder gives 2 and a link whose target is gone gives -1.
// The return value is 0 in each of these cases, so callers must read *result.
int tov__unix_path_is_dir(const char *path, int *result)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(result),
              "((unsigned int)(path) > 1000) && ((unsigned int)(result) > 1000)", TOV_UNIX_ERR);
    struct stat st;
    *result = stat(path, &st) != 0 ? -1 : unix_classify_mode(st.st_mode);
    return 0;
}

int tov__unix_lclassify(const char *path, int *size, int *atime, int *mtime, int *ctime)
{
    struct stat st;
    if (!TOV_PTR_OK(path) || lstat(path, &st) != 0)
        return -1;
    if (TOV_PTR_OK(size))
        *size = unix_sat((long long)st.st_size);
    if (TOV_PTR_OK(atime))
        *atime = unix_sat((long long)st.st_atime);
    if (TOV_PTR_OK(mtime))
        *mtime = unix_sat((long long)st.st_mtime);
    if (TOV_PTR_OK(ctime))
        *ctime = unix_sat((long long)st.st_ctime);
    // The link test has to come first: a link is not a folder, so the classifier alone would
    // report it as -2.
    return S_ISLNK(st.st_mode) ? -3 : unix_classify_mode(st.st_mode);
}

int tov__unix_file_type(const char *path)
{
    struct stat st;
    if (!TOV_PTR_OK(path) || stat(path, &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

// Success and a failed stat both return 0. The -1 stored in size beforehand is what tells them
// apart, and after a failure the other outputs keep the values the caller had in them.
int tov__unix_file_info(const char *path, int *size, int *mode, int *atime, int *mtime, int *ctime)
{
    TOV_CHECK_PTR(path, TOV_UNIX_ERR);
    if (TOV_PTR_OK(size))
        *size = -1;
    struct stat st;
    if (stat(path, &st) != 0) {
        tov__log_syserr("stat", __FILE__, __LINE__);
        return 0;
    }
    if (TOV_PTR_OK(size))
        *size = unix_sat((long long)st.st_size);
    // The whole st_mode is handed over, type bits included: a regular file with permissions 0644
    // gives octal 100644. Mask it before comparing permissions.
    if (TOV_PTR_OK(mode))
        *mode = (int)st.st_mode;
    if (TOV_PTR_OK(atime))
        *atime = unix_sat((long long)st.st_atime);
    if (TOV_PTR_OK(mtime))
        *mtime = unix_sat((long long)st.st_mtime);
    if (TOV_PTR_OK(ctime))
        *ctime = unix_sat((long long)st.st_ctime);
    return 0;
}

int tov__unix_file_size(const char *path, int *size)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(size),
              "((unsigned int)(path) > 1000) && ((unsigned int)(size) > 1000)", TOV_UNIX_ERR);
    struct stat st;
    *size = stat(path, &st) != 0 ? -1 : unix_sat((long long)st.st_size);
    return 0;
}

/* ---- directory streams ---- */

struct unix_dir {
    // Owns the descriptor opened for the folder; closedir releases both together.
    DIR *handle;
    // Non-zero once the look-ahead finds no further name. It is set while the last entry is being
    // handed out, so that entry is still valid.
    int exhausted;
    char next_name[260]; /* the name found ahead of the reader */
    int next_len;
    // Kept apart from next_name so that fetching ahead does not disturb the record the reader has
    // just been given.
    unix_dirent cur;
};

/* Reads the next name the system gives into dir->next_name; false at the
 * end.  Names that do not fit the entry record are passed over. */
static bool unix_dir_fetch(unix_dir *dir)
{
    for (;;) {
        struct dirent *e = readdir(dir->handle);
        if (e == nullptr)
            return false;
        size_t len = strlen(e->d_name);
        if (len >= sizeof dir->next_name)
            continue;
        // len is at most 259 here, so the name and its terminator fit the 260 bytes; the entry
        // record has the same size and relies on this.
        memcpy(dir->next_name, e->d_name, len + 1);
        dir->next_len = (int)len;
        return true;
    }
}

unix_dir *tov__unix_opendir(const char *path)
{
    if (!TOV_PTR_OK(path)) {
        errno = EINVAL;
        return nullptr;
    }
    if (strlen(path) > UNIX_DIR_PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int kind = -1;
    tov__unix_path_is_dir(path, &kind);
    if (kind != 2) {
        // With -1 the failed stat has already left its errno, which must survive; with -2 stat
        // succeeded, so the reason has to be set here.
        if (kind == -2)
            errno = ENOTDIR;
        return nullptr;
    }
    unix_dir *dir = (unix_dir *)TOV_CALLOC(1, sizeof(unix_dir));
    if (dir == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // Opening by descriptor lets close-on-exec be set in the same step, and O_DIRECTORY refuses
    // the path if it stopped being a folder after the check above.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir->handle = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir->handle == nullptr) {
        // Saved first because close and the free may overwrite errno, and callers are promised the
        // reason from the system.
        int err = errno;
        // fdopendir takes over the descriptor only when it succeeds, so after its failure the
        // descriptor still has to be closed here.
        if (fd >= 0)
            close(fd);
        TOV_FREE(dir);
        errno = err;
        return nullptr;
    }
    // Primes the look-ahead that the first read call hands out, so a stream must not be used
    // before this has run.
    dir->exhausted = !unix_dir_fetch(dir);
    return dir;
}

// Hands out the name found earlier, then looks for the next one. With three names in the folder,
// the third call returns the last name and marks the stream exhausted, and the fourth returns
// null.
unix_dirent *tov__unix_readdir(unix_dir *dir)
{
    if (!TOV_PTR_OK(dir) || dir->exhausted)
        return nullptr;
    dir->cur.offset = 0;
    dir->cur.len = dir->next_len;
    memcpy(dir->cur.name, dir->next_name, (size_t)dir->next_len + 1);
    // Must follow the copy above, since the fetch overwrites next_name and next_len.
    dir->exhausted = !unix_dir_fetch(dir);
    return &dir->cur;
}

int tov__unix_closedir(unix_dir *dir)
{
    if (TOV_PTR_OK(dir)) {
        closedir(dir->handle);
        TOV_FREE(dir);
    }
    return 1;
}

/* ---- descriptor calls ---- */

int tov__unix_open(const char *path, int flags)
{
    // The mode counts only when flags contain O_CREAT, and a file created with mode 0 has no
    // permission bits; use the mode form to create files.
    return tov__unix_open_mode(path, flags, 0);
}

int tov__unix_open_mode(const char *path, int flags, int mode)
{
    if (!TOV_PTR_OK(path)) {
        errno = EFAULT;
        return -1;
    }
    return open(path, flags | O_CLOEXEC, (mode_t)mode);
}

int tov__unix_close(int fd)
{
    return fd < 0 ? 0 : close(fd);
}

int tov__unix_read(int fd, void *buffer, int count)
{
    // A negative count cast to size_t would become an enormous length, so it is stopped before the
    // system call. As with read(2), fewer bytes than asked for may come back, and 0 means end of
    // file.
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    return (int)read(fd, buffer, (size_t)count);
}

int tov__unix_write(int fd, const void *buffer, int count)
{
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    return (int)write(fd, buffer, (size_t)count);
}

long long tov__unix_lseek(int fd, long long offset, int whence)
{
    return (long long)lseek(fd, (off_t)offset, whence);
}

int tov__unix_dup2(int fd, int target)
{
    return dup2(fd, target);
}

int tov__unix_mkdir(const char *path, int mode)
{
    return mkdir(path, (mode_t)mode);
}

int tov__unix_chmod(const char *path, int mode)
{
    return chmod(path, (mode_t)mode);
}

int tov__unix_unlink(const char *path)
{
    // An injected failure uses up one count and returns before the system call, so the file stays
    // in place. The counters are shared by all threads.
    if (unix_fail_unlink > 0) {
        unix_fail_unlink--;
        errno = unix_fail_unlink_errno;
        return -1;
    }
    return unlink(path);
}

int tov__unix_rename(const char *from, const char *to)
{
    if (unix_fail_rename > 0) {
        unix_fail_rename--;
        errno = unix_fail_rename_errno;
        return -1;
    }
    return rename(from, to);
}

int tov__unix_close_socket(int socket)
{
    return close(socket);
}

// Replaces any count still pending; a count of 0 switches the injection off.
void tov__unix_test_fail_rename(int count, int err)
{
    unix_fail_rename = count;
    unix_fail_rename_errno = err;
}

void tov__unix_test_fail_unlink(int count, int err)
{
    unix_fail_unlink = count;
    unix_fail_unlink_errno = err;
}

/* ---- environment ---- */

const char *tov__unix_getenv(const char *name)
{
    if (!TOV_PTR_OK(name) || name[0] == '\0')
        return nullptr;
    // The pointer leads into the environment itself, so a later putenv or unputenv of the same
    // name can invalidate it; copy the text if it must last.
    const char *value = getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

int tov__unix_putenv(const char *name, const char *value)
{
    TOV_CHECK(TOV_PTR_OK(name) && name[0] != '\0',
              "((unsigned int)(name) > 1000) && name[0] != '\\0'", TOV_UNIX_ERR);
    const char *text = TOV_PTR_OK(value) ? value : "";
    /* The pair is refused whole rather than cut. */
    TOV_CHECK(strlen(name) + 1 + strlen(text) <= UNIX_ENV_PAIR_MAX,
              "((name)?(int)strlen(name):0) + 1 + ((value)?(int)strlen(value):0) <= 1022",
              TOV_UNIX_ERR);
    // An empty value removes the variable, which agrees with the lookup above: it reports unset
    // and empty alike as null. The final 1 lets setenv replace an existing value.
    int rc = text[0] == '\0' ? unsetenv(name) : setenv(name, text, 1);
    if (rc != 0) {
        tov__log_syserr("putenv", __FILE__, __LINE__);
        status_check(__FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    return 0;
}

int tov__unix_unputenv(const char *name)
{
    TOV_CHECK(TOV_PTR_OK(name) && name[0] != '\0',
              "((unsigned int)(name) > 1000) && name[0] != '\\0'", TOV_UNIX_ERR);
    TOV_CHECK(strlen(name) <= UNIX_ENV_NAME_MAX, "((name)?(int)strlen(name):0) <= 510",
              TOV_UNIX_ERR);
    if (unsetenv(name) != 0) {
        tov__log_syserr("putenv", __FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    return 0;
}

/* ---- paths ---- */

const char *tov__unix_getcwd(void)
{
    // Holds paths of up to 512 characters plus the terminator; each call rewrites the buffer that
    // earlier results point to.
    return getcwd(unix_cwd, sizeof unix_cwd);
}

int tov__unix_fix_path_slashes(char *path)
{
    (void)path;
    return 0;
}

int tov__unix_convert_backslash_to_slash(const char *source, char *destination)
{
    TOV_CHECK(TOV_PTR_OK(source) && TOV_PTR_OK(destination),
              "((unsigned int)(source) > 1000) && ((unsigned int)(destination) > 1000)",
              TOV_UNIX_ERR);
    size_t i = 0;
    for (; source[i] != '\0'; i++)
        destination[i] = source[i] == '\\' ? '/' : source[i];
    // The loop stops at the terminator without copying it, so it is written here; i is then the
    // length of the text.
    destination[i] = '\0';
    return 0;
}

int tov__unix_adjust_path(const char *source, char *destination, int unused)
{
    (void)unused;
    TOV_CHECK(TOV_PTR_OK(source) && TOV_PTR_OK(destination),
              "((unsigned int)(source) > 1000) && ((unsigned int)(destination) > 1000)",
              TOV_UNIX_ERR);
    /* Reading runs at or ahead of writing, so the copy may be made in place. */
    bool quoted = source[0] == '\'';
    // With an opening quote, 'a\b'c becomes a/b: reading starts at index 1 and stops at the second
    // quote, dropping the c. Without one, later quotes are ordinary characters and it's stays
    // it's.
    size_t i = quoted ? 1 : 0, j = 0;
    for (; source[i] != '\0'; i++) {
        if (quoted && source[i] == '\'')
            break;
        destination[j++] = source[i] == '\\' ? '/' : source[i];
    }
    destination[j] = '\0';
    return 0;
}

int tov__unix_find_last_slash_pointer(const char *path, char **slash_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(slash_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(slash_p) > 1000)", TOV_UNIX_ERR);
    // The pointer further along wins: in a/b\c the slash is at index 1 and the backslash at 3, so
    // the result points at the backslash.
    const char *fwd = strrchr(path, '/');
    const char *back = strrchr(path, '\\');
    *slash_p = (char *)(fwd > back ? fwd : back);
    return 0;
}

/* ---- clock and stopwatches ---- */

int tov__unix_get_time(unix_timeval *tv)
{
    TOV_CHECK_PTR(tv, TOV_UNIX_ERR);
    struct timeval now;
    gettimeofday(&now, nullptr);
    tv->tv_sec = (int32_t)now.tv_sec;
    // Cuts to whole milliseconds: 123456 microseconds become 123000. Elapsed times before the
    // overhead is taken off are therefore multiples of 1000.
    tv->tv_usec = (int32_t)((now.tv_usec / 1000) * 1000);
    return 0;
}

int tov__unix_start_time(void)
{
    // The 31st nested start is recorded as an assertion and begins again at slot 0, overwriting
    // the outermost start time, so that the store stays inside the array.
    if (cur_tp >= UNIX_TIMERS) {
        tov__log_assert("cur_tp < (sizeof((tp_start))/sizeof((tp_start)[0]))", __FILE__, __LINE__);
        cur_tp = 0;
    }
    tov__unix_get_time(&tp_start[cur_tp]);
    cur_tp++;
    return 0;
}

int tov__unix_end_time(int *elapsed_us)
{
    // The first end call in a thread times an empty start/end pair. Setting the overhead to 0
    // beforehand keeps the inner end call from measuring again and from subtracting anything from
    // its own result.
    if (timer_overhead < 0) {
        int measured = 0;
        timer_overhead = 0;
        tov__unix_start_time();
        tov__unix_end_time(&measured);
        timer_overhead = measured;
    }
    // For a start at 10 s 999000 us and an end at 12 s 1000 us, the sum below is 2000000 - 998000
    // = 1002000 us, less the overhead.
    unix_timeval now;
    tov__unix_get_time(&now);
    cur_tp--;
    // An end without a matching start is recorded, and the index returns to 0 so that later calls
    // do not index before the array.
    if (cur_tp < 0) {
        tov__log_assert("cur_tp >= 0", __FILE__, __LINE__);
        cur_tp = 0;
    }
    /* 64-bit arithmetic, clamped: int microseconds overflow after ~36 min. */
    long long us = ((long long)now.tv_sec - tp_start[cur_tp].tv_sec) * 1000000LL +
                   ((long long)now.tv_usec - tp_start[cur_tp].tv_usec) - timer_overhead;
    if (us > 2147483647LL)
        us = 2147483647LL;
    // The stopwatch is popped even when the caller passes no valid output, so a measurement can be
    // discarded this way.
    if (TOV_PTR_OK(elapsed_us))
        *elapsed_us = (int)us;
    return 0;
}

void tov__unix_sleep(int seconds)
{
    // Zero and negative values return at once; cast to unsigned, a negative one would sleep for
    // many years.
    if (seconds > 0)
        sleep((unsigned)seconds);
}

/* ---- user, host, process and system ---- */

int tov__unix_get_username(char **name_p)
{
    // A missing name still returns 0, so callers must test *name_p rather than the status.
    TOV_CHECK_PTR(name_p, TOV_UNIX_ERR);
    *name_p = port_sys_user_name(unix_user, sizeof unix_user) == 0 ? unix_user : nullptr;
    return 0;
}

int tov__unix_getpid(void)
{
    return (int)getpid();
}

void tov__unix_exit_process(void)
{
    // exit, unlike _exit, runs the atexit handlers and flushes the stdio streams first.
    exit(0);
}

int tov__unix_get_host_name(char *buf, int size)
{
    if (!unix_host_known) {
        if (port_sys_host_name(unix_host, sizeof unix_host) != 0) {
            tov__log_syserr("gethostname", __FILE__, __LINE__);
            return TOV_UNIX_ERR_HOSTNAME;
        }
        unix_host_known = 1;
    }
    // The strict comparison leaves room for the terminator: an 8-character name needs a size of at
    // least 9. The name stays cached when the buffer is refused, so a retry with a larger one
    // needs no new lookup.
    TOV_CHECK(TOV_PTR_OK(buf) && size > (int)strlen(unix_host),
              "((unsigned int)(name) > 1000) && len > hostname_len", TOV_UNIX_ERR);
    memcpy(buf, unix_host, strlen(unix_host) + 1);
    return 0;
}

void tov__unix_test_set_host_name(const char *name)
{
    // Null clears the flag, so the next request asks the system again; any other text, even an
    // empty one, counts as known and is cut to 512 characters.
    unix_host_known = name != nullptr;
    snprintf(unix_host, sizeof unix_host, "%s", name != nullptr ? name : "");
}

int tov__unix_uname(unix_utsname *name)
{
    TOV_CHECK_PTR(name, TOV_UNIX_ERR);
    // Clearing first means that an unavailable identity leaves empty texts in the record; the
    // result is 0 in that case too.
    memset(name, 0, sizeof *name);
    port_sys_identity id;
    if (port_sys_identity_get(&id) == 0) {
        // Each copy takes the full 257 bytes of the destination field, so the source fields must
        // be at least that large.
        memcpy(name->sysname, id.sysname, sizeof name->sysname);
        memcpy(name->release, id.release, sizeof name->release);
        memcpy(name->version, id.version, sizeof name->version);
        memcpy(name->machine, id.machine, sizeof name->machine);
    }
    // Asks the system directly and bypasses the cached name, so a name set by the test hook does
    // not show up here.
    port_sys_host_name(name->nodename, sizeof name->nodename);
    return 0;
}

int tov__unix_get_system_tmp(char *buf)
{
    TOV_CHECK_PTR(buf, TOV_UNIX_ERR);
    if (port_sys_temp_dir(buf, UNIX_TMP_BUF) != 0) {
        tov__log_assert("ok", __FILE__, __LINE__);
        return TOV_UNIX_ERR;
    }
    return 0;
}

int tov__unix_add_exe(char *path)
{
    (void)path;
    return 0;
}

/* ---- password hash ---- */

const char *tov__unix_crypt(const char *key, const char *salt)
{
    TOV_CHECK(TOV_PTR_OK(key) && TOV_PTR_OK(salt),
              "((unsigned int)(key) > 1000) && ((unsigned int)(salt) > 1000)", nullptr);
    // The next call overwrites the returned text, so copy or compare it before hashing again.
    return DES_crypt(key, salt);
}
