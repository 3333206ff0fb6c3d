/*
 * tov_fs.cpp -- tracked streams, temporary names, whole-file operations,
 * the line reader and folder listings.
 *
 * The folder-tree operations of the same module are in tov_fs_tree.cpp.
 * Module state (the stream table, the temporary-name counter and identity)
 * is unguarded: the library is used by one thread at a time.
 */
#include "tov/tov_fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_str.h"

// Wraps stdio and descriptor calls so that failures are logged with the path involved and open
// streams can be traced to their opener. Streams opened here get an entry in one growing table,
// which closing, renaming and querying search by the FILE pointer, so a stream has to be closed
// through the tracked close to give its entry back. Temporary names come from a counter plus a
// host and process identity cached at first use; creation relies on an exclusive open, and
// deletion matches the same identity. The whole-file operations work on raw descriptors in chunks,
// while the line reader and the folder listing hand back heap blocks that the caller then owns.
enum {
    FS_CHUNK = 65536,          /* copy, compare and checksum buffer */
    FS_TABLE_FIRST = 4,        /* first capacity of the stream table */
    FS_TABLE_STEP_MIN = 30,
    FS_TABLE_LIMIT = 10000,    /* a capacity this large is refused */
    // Upper bound for one growth step, shared by the stream table and the folder listing, so that
    // tripling stops at large sizes.
    FS_STEP_MAX = 1000000,
    FS_LIST_STEP_MIN = 50,
    FS_LINE_FIRST = 256,
    FS_LINE_STEP = 256,
    FS_MODE_MAX = 32,          /* longest mode text accepted at all */
    FS_TEMP_TRIES = 1000,      /* names tried by the exclusive creation */
    FS_FULL_PATH = 4096,       /* "folder/name" built for a type test */
    FS_NAME_MAX = 255,         /* longest usable file name */
};

/* ---- tracked streams ---- */

struct fopen_entry {
    FILE *fp;              /* null marks a free entry */
    const char *file;      /* the opener's source file (not a copy) */
    int line;
    char mode[TOV_FS_MODE_BUF];
    char path[TOV_FS_PATH_BUF];
    // Stays empty after registration; only tov__fs_update_entry fills it.
    char file_name[TOV_FS_FILE_BUF];
};

// The table is moved by realloc when it grows, so an entry pointer or index must not be kept
// across a registration. Entries at or above fopen_buf_num may be uninitialised and must not be
// read.
static fopen_entry *fopen_buf = nullptr;
static int fopen_buf_num = 0;   /* highest entry in use plus one */
static int fopen_buf_alloc = 0;

/* ---- temporary names ---- */
static unsigned temp_counter = 100000;
static char temp_host[TOV_FS_TEMPNAME_BUF];
static int temp_pid = 0;
// Set only after both the host name and the process id are in place, so a failed first attempt is
// repeated by the next call.
static int temp_ready = 0;

// Nonzero lets tov__fs_read_line double its block; zero makes it grow by single steps. The text
// and length the caller receives are the same in both cases.
static int read_line_doubling = 1;

// Writes up to three records about one failure: the assertion when check is given, the system
// error when call is given, and the path in every case. Callers pass null for call when errno does
// not describe the failure.
void tov__fs_report(const char *check, const char *call, const char *path, const char *file,
                    int line)
{
    // Taken before any logging, because the log functions may themselves change errno.
    int err = errno;
    if (check != nullptr)
        tov__log_assert(check, file, line);
    if (call != nullptr) {
        // The assertion record may have overwritten errno, so it is put back for the system error
        // record to describe the original failure.
        errno = err;
        tov__log_syserr(call, file, line);
    }
    tov__log_write("INTERNAL", TOV_MSG("GENERAL", "file/dir causing error : %s"),
                   TOV_PTR_OK(path) ? path : "(empty path)");
    // Callers can still test or report errno after this returns, as if nothing had been logged.
    errno = err;
}

/* Copies src into a field of `size` bytes; a longer text is recorded cut after
 * the assertion record `check`. */
static void fs_store_field(char *field, size_t size, const char *src, const char *check)
{
    if (!TOV_PTR_OK(src))
        src = "";
    size_t len = strlen(src);
    // One byte of the field is reserved for the terminator: a field of 8 bytes holds 7 characters,
    // and a text of 10 is recorded as its first 7.
    if (len > size - 1) {
        tov__log_assert(check, __FILE__, __LINE__);
        len = size - 1;
    }
    memcpy(field, src, len);
    field[len] = '\0';
}

/* Index of the stream's entry, or -1. */
static int fs_find(FILE *fp)
{
    // A linear search below fopen_buf_num. Passing null finds the first free entry, since null
    // marks one; fs_register relies on that to reuse gaps.
    for (int i = 0; i < fopen_buf_num; i++)
        if (fopen_buf[i].fp == fp)
            return i;
    return -1;
}

// Records the stream in the first free entry, or appends one. Nonzero means that the table is
// unchanged and the stream is still open, so the caller has to close it.
static int fs_register(FILE *fp, const char *path, const char *mode, const char *file, int line)
{
    int n = fs_find(nullptr);
    if (n < 0) {
        n = fopen_buf_num;
        if (fopen_buf == nullptr) {
            fopen_buf = (fopen_entry *)TOV_MALLOC((long long)FS_TABLE_FIRST * sizeof(fopen_entry));
            TOV_CHECK(fopen_buf != nullptr, "fopen_buf != ((void *)0)", TOV_FS_ERR_MEM);
            // Clearing the first entry is enough, because the search never goes past fopen_buf_num
            // and fs_register fills an entry before counting it.
            memset(&fopen_buf[0], 0, sizeof(fopen_entry));
            fopen_buf_alloc = FS_TABLE_FIRST;
        } else if (fopen_buf_num >= fopen_buf_alloc) {
            // The step is twice the capacity but at least 30, giving capacities 4, 34, 102, 306,
            // 918, 2754 and 8262. The next would be 24786, which the limit refuses, so at most
            // 8262 streams can be recorded at once.
            long long step = 2LL * fopen_buf_alloc;
            if (step < FS_TABLE_STEP_MIN)
                step = FS_TABLE_STEP_MIN;
            if (step > FS_STEP_MAX)
                step = FS_STEP_MAX;
            long long grown = fopen_buf_alloc + step;
            TOV_CHECK(grown < FS_TABLE_LIMIT, "fopen_buf_alloc < 10000", TOV_FS_ERR_ARG);
            // The result goes to a separate pointer so that a failed realloc leaves the old table,
            // and the streams recorded in it, intact.
            fopen_entry *_new_buf =
                (fopen_entry *)TOV_REALLOC(fopen_buf, grown * (long long)sizeof(fopen_entry));
            TOV_CHECK_PTR(_new_buf, TOV_FS_ERR_MEM);
            fopen_buf = _new_buf;
            fopen_buf_alloc = (int)grown;
        }
    }
    fopen_entry *e = &fopen_buf[n];
    e->fp = fp;
    // Only the pointer is kept, so the text must outlive the entry; a __FILE__ literal does.
    e->file = file;
    e->line = line;
    fs_store_field(e->mode, sizeof e->mode, mode,
                   "((mode)?(int)strlen(mode):0) <= (sizeof(fopen_buf[n].mode)-1)");
    fs_store_field(e->path, sizeof e->path, path,
                   "((path)?(int)strlen(path):0) <= (sizeof(fopen_buf[n].path)-1)");
    e->file_name[0] = '\0';
    // Reusing a gap leaves the count alone; only an appended entry raises it.
    if (n == fopen_buf_num)
        fopen_buf_num++;
    return 0;
}

// Opens the path close-on-exec and records the stream with the caller's file and line. Null is
// returned after the failure has been logged, and no stream is left open then.
FILE *tov__fs_fopen(const char *path, const char *mode, const char *file, int line)
{
    TOV_CHECK(TOV_PTR_OK(mode) && strlen(mode) <= FS_MODE_MAX,
              "((unsigned int)(mode) > 1000) && strlen(mode) <= 32", nullptr);
    /* The recorded mode gets "b" unless it names binary or text mode; the
     * system has no such modes, so its mode only loses "t" and gains "e"
     * (close-on-exec). */
    char rec_mode[FS_MODE_MAX + 2], sys_mode[FS_MODE_MAX + 2];
    size_t n_rec = 0, n_sys = 0;
    bool has_bt = strpbrk(mode, "bt") != nullptr;
    for (const char *p = mode; *p != '\0'; p++) {
        rec_mode[n_rec++] = *p;
        if (*p != 't')
            sys_mode[n_sys++] = *p;
    }
    if (!has_bt)
        rec_mode[n_rec++] = 'b';
    rec_mode[n_rec] = '\0';
    sys_mode[n_sys++] = 'e';
    sys_mode[n_sys] = '\0';

    FILE *fp = nullptr;
    if (TOV_PTR_OK(path) && path[0] != '\0') {
        fp = fopen(path, sys_mode);
        // An unrecorded stream could not be closed by tov__fs_fclose later, so it is closed at
        // once. EMFILE is set because the table, not the system, turned the stream down and errno
        // would otherwise say nothing useful.
        if (fp != nullptr && fs_register(fp, path, rec_mode, file, line) != 0) {
            fclose(fp);
            fp = nullptr;
            errno = EMFILE;
        }
    } else {
        // No system call is made for a null or empty path, so errno is set by hand to give the
        // shared failure branch something to report.
        errno = ENOENT;
    }
    if (fp == nullptr) {
        // Writing the path record may change errno, which the system error record below still
        // needs.
        int err = errno;
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "file/dir causing error : %s"),
                       TOV_PTR_OK(path) ? path : "(empty path)");
        errno = err;
        tov__log_syserr("fopen", __FILE__, __LINE__);
        return nullptr;
    }
    if (tov__log_print_debug("tov_fs"))
        tov__log_write_severity(2, "Opened file %-50s for %-2s (from %-25s line %5d)", path,
                                rec_mode, TOV_PTR_OK(file) ? file : "", line);
    return fp;
}

// Turns a descriptor into a tracked stream. On success the caller's descriptor is closed and must
// not be used again; on failure it is still open and still the caller's to close.
FILE *tov__fs_fdopen(int fd, const char *path, const char *mode, const char *file, int line)
{
    TOV_CHECK(fd >= 0 && TOV_PTR_OK(mode) && strlen(mode) <= FS_MODE_MAX,
              "fd >= 0 && ((unsigned int)(mode) > 1000) && strlen(mode) <= 32", nullptr);
    /* A second descriptor for the stream, so that the caller's stays its own
     * until the stream is safely recorded. */
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    FILE *fp = own >= 0 ? fdopen(own, mode) : nullptr;
    if (fp == nullptr) {
        if (own >= 0)
            close(own);
        TOV_FS_REPORT("fp != ((void *)0)", "fdopen", path);
        return nullptr;
    }
    if (fs_register(fp, path, mode, file, line) != 0) {
        // Closing the stream also closes the duplicate beneath it, and the caller's descriptor is
        // not affected.
        fclose(fp);
        TOV_FS_REPORT("fp != ((void *)0)", nullptr, path);
        return nullptr;
    }
    close(fd);
    return fp;
}

// Releases the entry and then closes the stream. A null stream or one not in the table is logged
// with the caller's position and not passed to fclose, and the result is still 0.
int tov__fs_fclose(FILE *fp, const char *file, int line)
{
    int n = fp != nullptr ? fs_find(fp) : -1;
    if (n < 0) {
        tov__log_write("MEMORY", TOV_MSG("GENERAL", "tov__fs_fclose/ error at file %s - line %d\n"),
                       TOV_PTR_OK(file) ? file : "", line);
        return 0;
    }
    // The entry is given up before the stream is closed, so the path is copied out first for the
    // failure report.
    char path[TOV_FS_PATH_BUF];
    memcpy(path, fopen_buf[n].path, sizeof path);
    fopen_buf[n].fp = nullptr;
    // Trims free entries from the end only. With entries 0, 1 and 2 in use, closing 1 leaves the
    // count at 3 and a gap; closing 2 then drops it to 1.
    while (fopen_buf_num > 0 && fopen_buf[fopen_buf_num - 1].fp == nullptr)
        fopen_buf_num--;
    if (fclose(fp) != 0) {
        /* The final flush failed: what was written is not all on disk. */
        TOV_FS_REPORT("status == 0", "fclose", path);
        return TOV_FS_ERR_WRITE;
    }
    return 0;
}

// Gives the entry's index, or a status with its sign turned so that it cannot be taken for an
// index. The callers turn it back with -n, which makes 0 a valid index and not a failure.
static int fs_entry_of(FILE *fp)
{
    TOV_CHECK(fp != nullptr, "fp != ((void *)0)", -TOV_FS_ERR_NULL_STREAM);
    int n = fs_find(fp);
    TOV_CHECK(n >= 0, "i < fopen_buf_num", -TOV_FS_ERR_NOT_RECORDED);
    return n;
}

// Replaces the recorded path with dir and the file name with file; the stream itself is not
// touched. An invalid pointer stores the empty text, and a text too long is cut after an assertion
// record.
int tov__fs_update_entry(FILE *fp, const char *dir, const char *file)
{
    int n = fs_entry_of(fp);
    if (n < 0)
        return -n;
    fs_store_field(fopen_buf[n].path, sizeof fopen_buf[n].path, dir,
                   "((dir)?(int)strlen(dir):0) <= (sizeof(fopen_buf[n].path)-1)");
    fs_store_field(fopen_buf[n].file_name, sizeof fopen_buf[n].file_name, file,
                   "((file)?(int)strlen(file):0) <= (sizeof(fopen_buf[n].file)-1)");
    return 0;
}

// Copies the recorded texts out; an output that is not a valid pointer is skipped. The full field
// size is copied however short the text is, so each buffer must have the size of its field.
int tov__fs_get_entry(FILE *fp, char *path_out, char *file_out, char *mode_out)
{
    int n = fs_entry_of(fp);
    if (n < 0)
        return -n;
    if (TOV_PTR_OK(path_out))
        memcpy(path_out, fopen_buf[n].path, TOV_FS_PATH_BUF);
    if (TOV_PTR_OK(file_out))
        memcpy(file_out, fopen_buf[n].file_name, TOV_FS_FILE_BUF);
    if (TOV_PTR_OK(mode_out))
        memcpy(mode_out, fopen_buf[n].mode, TOV_FS_MODE_BUF);
    return 0;
}

// Gives the count, which includes gaps below the highest entry in use, and the allocated capacity.
void tov__fs_test_table(int *count, int *capacity)
{
    *count = fopen_buf_num;
    *capacity = fopen_buf_alloc;
}

/* ---- temporary names ---- */

int tov__fs_tempname(const char *dir_path, const char *prefix, char *tempname_p)
{
    TOV_CHECK(TOV_PTR_OK(dir_path) && TOV_PTR_OK(tempname_p),
              "((unsigned int)(dir_path) > 1000) && ((unsigned int)(tempname_p) > 1000)",
              TOV_FS_ERR_ARG);
    // The identity is built in a local buffer and copied only once it is valid, so temp_host never
    // holds a half-made name.
    if (!temp_ready) {
        char host[TOV_FS_TEMPNAME_BUF];
        temp_pid = tov__unix_getpid();
        TOV_TRY(tov__unix_get_host_name(host, (int)sizeof host));
        TOV_TRY(tov__brenic_make_name_valid(host, '-'));
        memcpy(temp_host, host, sizeof temp_host);
        temp_ready = 1;
    }
    char candidate[TOV_FS_TEMPNAME_BUF];
    // The counter moves on before each try, so a name is not repeated by later calls even if its
    // file was never created. The first value used is 100001, which prints as ambrix186a1. The
    // loop ends at the first name for which the access test fails.
    do {
        temp_counter++;
        int n = TOV_PTR_OK(prefix)
                    ? snprintf(candidate, sizeof candidate, "%s/%s-ambrix%x.%s.%d", dir_path,
                               prefix, temp_counter, temp_host, temp_pid)
                    : snprintf(candidate, sizeof candidate, "%s/ambrix%x.%s.%d", dir_path,
                               temp_counter, temp_host, temp_pid);
        if (n < 0 || n >= (int)sizeof candidate) {
            /* A cut name could be anybody's file: refuse it. */
            tempname_p[0] = '\0';
            tov__log_assert("len < (sizeof(temp_name))", __FILE__, __LINE__);
            return TOV_FS_ERR_ARG;
        }
    } while (tov__unix_access(candidate, 0) == 0);
    if (tov__unix_adjust_path(candidate, tempname_p, 0) != 0)
        tov__log_assert("status == 0", __FILE__, __LINE__);
    return 0;
}

// Makes the file as well as the name, readable and writable by the owner only. On success the
// caller owns the descriptor in *fd_p; on failure that is -1.
int tov__fs_temp_create(const char *dir_path, const char *prefix, char *tempname_p, int *fd_p)
{
    TOV_CHECK_PTR(fd_p, TOV_FS_ERR_ARG);
    *fd_p = -1;
    for (int attempt = 0; attempt < FS_TEMP_TRIES; attempt++) {
        TOV_TRY(tov__fs_tempname(dir_path, prefix, tempname_p));
        /* Exclusive and without following a link: a name planted between the
         * test and the creation is passed over, never written through. */
        int fd = tov__unix_open_mode(tempname_p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            *fd_p = fd;
            return 0;
        }
        // Only a name that is already taken is worth another try; an error such as a missing
        // folder would repeat for each name.
        if (errno != EEXIST)
            break;
    }
    TOV_FS_REPORT("fd >= 0", "open", tempname_p);
    return TOV_FS_ERR_OPEN_WRITE;
}

// Deletes the entries of dir_path whose names end in this process's host and process id, whatever
// their prefix or counter. The first failure stops the work and leaves the remaining entries in
// place.
int tov__fs_temp_delete(const char *dir_path)
{
    TOV_CHECK_PTR(dir_path, TOV_FS_ERR_ARG);
    char **list = nullptr;
    int num = 0;
    TOV_TRY(tov__fs_dir(dir_path, "*", &list, &num, 0));
    // The extra 32 bytes cover the star, the two dots, the digits of the process id and the
    // terminator around the longest host text.
    char wild[TOV_FS_TEMPNAME_BUF + 32];
    snprintf(wild, sizeof wild, "*.%s.%d", temp_host, temp_pid);
    for (int i = 0; i < num; i++) {
        if (!tov__str_cmp_w(list[i], wild))
            continue;
        char path[FS_FULL_PATH];
        int n = snprintf(path, sizeof path, "%s/%s", dir_path, list[i]);
        int status = TOV_FS_ERR_ARG;
        if (n >= 0 && n < (int)sizeof path)
            status = tov__fs_deldir(path, 0);
        else
            tov__log_assert("len < (sizeof(path))", __FILE__, __LINE__);
        if (status != 0) {
            tov__log_write("ERROR", TOV_MSG("GENERAL", "unable to delete - %s"), path);
            tov__str_list_text_free(list, num);
            return status;
        }
    }
    tov__str_list_text_free(list, num);
    return 0;
}

/* ---- whole files ---- */

int tov__fs_file_size(const char *path)
{
    int size = -1;
    if (tov__unix_file_size(path, &size) != 0)
        return -1;
    return size;
}

int tov__fs_file_type(const char *path)
{
    return tov__unix_file_type(path);
}

/* Reads up to count bytes, going on after short reads; the bytes read, or -1
 * when a read fails before any byte came. */
static int fs_read_full(int fd, char *buf, int count)
{
    int done = 0;
    while (done < count) {
        int n = tov__unix_read(fd, buf + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are returned rather than lost, so an error after the first byte
            // looks like a short count. A caller that needs an exact length has to compare the
            // count, as fs_read_whole does.
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// True only when all count bytes were written; short writes are continued and interrupted ones
// repeated.
static bool fs_write_full(int fd, const char *buf, int count)
{
    int done = 0;
    while (done < count) {
        int n = tov__unix_write(fd, buf + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, since going on could loop without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

/* Reads the whole file, known to hold `size` bytes, into a new buffer. */
static int fs_read_whole(const char *path, int size, char **buf_p)
{
    *buf_p = nullptr;
    int fd = tov__unix_open(path, O_RDONLY);
    if (fd < 0) {
        TOV_FS_REPORT("fd >= 0", "open", path);
        return TOV_FS_ERR_OPEN_READ;
    }
    /* A size saturated at INT32_MAX would read the file cut. */
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size >= INT32_MAX) {
        tov__unix_close(fd);
        TOV_FS_REPORT("size < 2147483647", nullptr, path);
        return TOV_FS_ERR_READ;
    }
    char *buf = (char *)TOV_MALLOC(size);
    if (buf == nullptr) {
        tov__unix_close(fd);
        tov__log_assert("buf != ((void *)0)", __FILE__, __LINE__);
        return TOV_FS_ERR_MEM;
    }
    int actual = fs_read_full(fd, buf, size);
    tov__unix_close(fd);
    // The size was taken before the file was opened, so a file that shrank in between gives a
    // short count and is refused. Bytes added in between are not read.
    if (actual != size) {
        TOV_FREE(buf);
        TOV_FS_REPORT("actual == size", "read", path);
        return TOV_FS_ERR_READ;
    }
    *buf_p = buf;
    return 0;
}

// Gives the contents in a new block that the caller frees. The bytes are not terminated, so the
// size is needed to use them.
int tov__fs_file_read(const char *path, char **buf_p, int *size_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(buf_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(buf_p) > 1000)", TOV_FS_ERR_ARG);
    *buf_p = nullptr;
    int size = tov__fs_file_size(path);
    if (size == -1) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "File %s does not exist"), path);
        return TOV_FS_ERR_OPEN_READ;
    }
    // An empty file succeeds with a null buffer and size 0, so callers must not take null for a
    // failure.
    if (size > 0) {
        int status = fs_read_whole(path, size, buf_p);
        if (status != 0)
            return status;
    }
    if (TOV_PTR_OK(size_p))
        *size_p = size;
    return 0;
}

// Copies the bytes of path1 over path2, creating it when needed. A copy that fails midway leaves
// the partly written target behind.
int tov__fs_copy_file(const char *path1, const char *path2)
{
    TOV_CHECK(TOV_PTR_OK(path1) && TOV_PTR_OK(path2),
              "((unsigned int)(path1) > 1000) && ((unsigned int)(path2) > 1000)", TOV_FS_ERR_ARG);
    // Equal texts are answered before anything is opened, so success here does not show that the
    // file exists.
    if (strcmp(path1, path2) == 0)
        return 0;
    int fd1 = tov__unix_open(path1, O_RDONLY);
    if (fd1 < 0) {
        TOV_FS_REPORT("fd1 >= 0", "open", path1);
        return TOV_FS_ERR_OPEN_READ;
    }
    /* The target is truncated only once it is known not to be the source
     * itself under another name. */
    int fd2 = tov__unix_open_mode(path2, O_WRONLY | O_CREAT, 0664);
    if (fd2 < 0) {
        TOV_FS_REPORT("fd2 >= 0", "open", path2);
        tov__unix_close(fd1);
        return TOV_FS_ERR_OPEN_WRITE;
    }
    struct stat st1, st2;
    if (fstat(fd1, &st1) == 0 && fstat(fd2, &st2) == 0) {
        // Device and inode together identify a file, so this catches hard links, symbolic links
        // and differing spellings of one path. Truncating first would have emptied the source.
        if (st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino) {
            tov__unix_close(fd1);
            tov__unix_close(fd2);
            return 0;
        }
        // Only a regular file has old contents to cut off; a target such as a device or pipe is
        // written as it is.
        if (S_ISREG(st2.st_mode) && ftruncate(fd2, 0) != 0) {
            TOV_FS_REPORT("fd2 >= 0", "ftruncate", path2);
            tov__unix_close(fd1);
            tov__unix_close(fd2);
            return TOV_FS_ERR_OPEN_WRITE;
        }
    }
    int status = 0;
    char buf[FS_CHUNK];
    for (;;) {
        int actual = tov__unix_read(fd1, buf, FS_CHUNK);
        if (actual < 0 && errno == EINTR)
            continue;
        if (actual < 0) {
            TOV_FS_REPORT("actual == 0", "read", path1);
            status = TOV_FS_ERR_READ;
            break;
        }
        if (actual == 0)
            break;
        if (!fs_write_full(fd2, buf, actual)) {
            TOV_FS_REPORT("actual == w_actual", "write", path2);
            status = TOV_FS_ERR_WRITE;
            break;
        }
    }
    tov__unix_close(fd1);
    // Some file systems report a failed write only at close, so this result counts too. An earlier
    // failure keeps its own status.
    if (tov__unix_close(fd2) != 0 && status == 0) {
        TOV_FS_REPORT("actual == w_actual", "close", path2);
        status = TOV_FS_ERR_WRITE;
    }
    return status;
}

// Returns 1 for equal contents and 0 otherwise, where 0 also covers an invalid path or a file that
// cannot be opened.
int tov__fs_comp_files(const char *path1, const char *path2)
{
    if (!TOV_PTR_OK(path1) || !TOV_PTR_OK(path2)) {
        tov__log_assert("((unsigned int)(path1) > 1000) && ((unsigned int)(path2) > 1000)",
                        __FILE__, __LINE__);
        return 0;
    }
    int fd1 = tov__unix_open(path1, O_RDONLY);
    if (fd1 < 0) {
        TOV_FS_REPORT("fd1 >= 0", "open", path1);
        return 0;
    }
    int fd2 = tov__unix_open(path2, O_RDONLY);
    if (fd2 < 0) {
        TOV_FS_REPORT("fd2 >= 0", "open", path2);
        tov__unix_close(fd1);
        return 0;
    }
    char buf1[FS_CHUNK], buf2[FS_CHUNK];
    int same = 0;
    for (;;) {
        // Full chunks are needed on both sides: with plain reads, a short read on one file alone
        // would make equal files look different.
        int n1 = fs_read_full(fd1, buf1, FS_CHUNK);
        int n2 = fs_read_full(fd2, buf2, FS_CHUNK);
        if (n1 != n2 || n1 < 0)
            break;
        if (n1 == 0) {
            same = 1;
            break;
        }
        if (memcmp(buf1, buf2, (size_t)n1) != 0)
            break;
    }
    tov__unix_close(fd1);
    tov__unix_close(fd2);
    return same;
}

// Adds up the bytes as signed values modulo 2 to the 32nd, so the order of the bytes does not
// matter. The bytes 01 FF give 1 - 1 = 0, and a single 80 gives -128.
int tov__fs_file_checksum(const char *path, int *sum_p)
{
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(sum_p),
              "((unsigned int)(path) > 1000) && ((unsigned int)(sum_p) > 1000)", TOV_FS_ERR_ARG);
    int fd = tov__unix_open(path, O_RDONLY);
    if (fd < 0) {
        TOV_FS_REPORT("fd >= 0", "open", path);
        return TOV_FS_ERR_OPEN_READ;
    }
    uint32_t sum = 0;
    // Explicitly signed, because plain char is unsigned on some platforms and the sum would then
    // differ between them.
    signed char buf[FS_CHUNK];
    for (;;) {
        int actual = tov__unix_read(fd, buf, FS_CHUNK);
        if (actual < 0 && errno == EINTR)
            continue;
        if (actual < 0) {
            TOV_FS_REPORT("actual == 0", "read", path);
            tov__unix_close(fd);
            return TOV_FS_ERR_READ;
        }
        if (actual == 0)
            break;
        for (int i = 0; i < actual; i++)
            sum += (uint32_t)(int32_t)buf[i];
    }
    tov__unix_close(fd);
    *sum_p = (int)sum;
    return 0;
}

// Encodes the whole file into a new text owned by the caller. The raw bytes are held in memory
// during the encoding and freed whether or not it succeeds.
int tov__fs_encode64(const char *path, char **encoded_file_p)
{
    TOV_CHECK_PTR(encoded_file_p, TOV_FS_ERR_ARG);
    *encoded_file_p = nullptr;
    TOV_CHECK_PTR(path, TOV_FS_ERR_ARG);
    int size = tov__fs_file_size(path);
    if (size == -1) {
        tov__log_write("INTERNAL", TOV_MSG("GENERAL", "File %s does not exist"), path);
        return TOV_FS_ERR_OPEN_READ;
    }
    // An empty file gives an allocated empty text, so the caller can free the result in the same
    // way as any other.
    if (size == 0) {
        *encoded_file_p = TOV_STR_DUP("");
        TOV_CHECK(*encoded_file_p != nullptr, "*encoded_file_p != ((void *)0)", TOV_FS_ERR_MEM);
        return 0;
    }
    char *bytes = nullptr;
    TOV_TRY(fs_read_whole(path, size, &bytes));
    int status = tov__str_encode64(bytes, encoded_file_p, size);
    TOV_FREE(bytes);
    return TOV_TRACED(status);
}

/* ---- line reader ---- */

/* Gives the buffer exactly *len_p bytes again when it was grown beyond;
 * a shrink that fails leaves the larger block, which is as good. */
static void fs_line_fit(char **line_p, const int *len_p, int capacity)
{
    if (capacity == *len_p)
        return;
    char *fitted = (char *)TOV_REALLOC(*line_p, *len_p);
    if (fitted != nullptr)
        *line_p = fitted;
}

/*
 * The reader reads in steps of 256 bytes and *len_p grows by 256 at each
 * step, as the caller sees it.  The block behind it grows by doubling: with
 * a memory manager whose realloc moves the block, growing it 256 bytes at a
 * time would copy the whole line at every step, quadratic in its length.
 * At the end the block is fitted to *len_p, so the caller gets the same
 * bytes, the same *len_p and the same block size either way.
 */
int tov__fs_read_line(FILE *fp, char **line_p, int *len_p)
{
    TOV_CHECK(TOV_PTR_OK(fp) && TOV_PTR_OK(line_p) && TOV_PTR_OK(len_p),
              "((unsigned int)(fp) > 1000) && ((unsigned int)(line_p) > 1000) && "
              "((unsigned int)(len_p) > 1000)",
              TOV_FS_ERR_ARG);
    // A null *line_p asks for a first block; otherwise the block and length of an earlier call are
    // reused. That block must come from the same allocator, because it may be reallocated here.
    if (*line_p == nullptr) {
        *line_p = (char *)TOV_CALLOC(1, FS_LINE_FIRST);
        TOV_CHECK(*line_p != nullptr, "*line_p != ((void *)0)", TOV_FS_ERR_MEM);
        *len_p = FS_LINE_FIRST;
    } else {
        TOV_CHECK(TOV_PTR_OK(*line_p) && *len_p > 0,
                  "((unsigned int)(*line_p) > 1000) && *len_p > 0", TOV_FS_ERR_ARG);
    }
    // When fgets fills the buffer it puts the terminator in the last byte, so a marker that is
    // still there shows that the text ended earlier. The value only has to differ from zero.
    const unsigned char marker = 0xA3;
    int capacity = *len_p;
    int pos = 0;
    for (;;) {
        char *buf = *line_p;
        int len = *len_p;
        buf[len - 1] = (char)marker;
        // At the end of the file nothing is added: the text is empty, or it is the part read in
        // earlier rounds. A blank line still holds its newline, which lets the caller tell the two
        // apart.
        if (fgets(buf + pos, len - pos, fp) == nullptr) {
            buf[pos] = '\0';
            break;
        }
        // The last line of a file may lack its newline; reaching the end while reading it
        // completes it.
        if (feof(fp))
            break;
        /* The marker survives unless the text filled the buffer; a full
         * buffer ending in the newline still holds a whole line. */
        if ((unsigned char)buf[len - 1] == marker || (len >= 2 && buf[len - 2] == '\n'))
            break;
        // For a line of 300 characters and a newline, the first round takes 255 characters and
        // fills the 256 bytes. The length becomes 512, and the second round adds the other 46
        // bytes from position 255, leaving the marker at 511 in place.
        long long grown = (long long)len + FS_LINE_STEP;
        if (grown > capacity) {
            long long want = grown;
            if (read_line_doubling && want < 2LL * capacity)
                want = 2LL * capacity;
            // Doubling must not push the size past what the int capacity can hold, so near that
            // limit a single step is taken.
            if (want > 0x7fffffffLL)
                want = grown;
            char *_new_buf = (char *)TOV_REALLOC(*line_p, want);
            if (!TOV_PTR_OK(_new_buf)) {
                // The old block is still valid and still the caller's, with the text read so far;
                // it is fitted so that its size agrees with *len_p.
                fs_line_fit(line_p, len_p, capacity);
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                return TOV_FS_ERR_MEM;
            }
            *line_p = _new_buf;
            capacity = (int)want;
        }
        *len_p = (int)grown;
        // The next read starts on the old terminator, which joins the two parts without a gap.
        pos = len - 1;
    }
    fs_line_fit(line_p, len_p, capacity);
    return 0;
}

void tov__fs_test_read_line_doubling(int on)
{
    read_line_doubling = on;
}

/* ---- names and listings ---- */

int tov__fs_access_lwr_modify(char *path)
{
    if (!TOV_PTR_OK(path)) {
        tov__log_assert("((unsigned int)(path) > 1000)", __FILE__, __LINE__);
        return 1;
    }
    size_t len = strlen(path);
    /* The whole path is tried: testing a cut one, and changing the caller's
     * text at the cut, would answer for another file. */
    if (len > TOV_FS_PATH_BUF - 1)
        tov__log_assert("((path)?(int)strlen(path):0) <= (sizeof(lwr_path)-1)", __FILE__,
                        __LINE__);
    if (tov__unix_access(path, 0) != 0) {
        char last = len > 0 ? path[len - 1] : '\0';
        if (last < 'A' || last > 'Z')
            return 1;
        path[len - 1] = (char)(last - 'A' + 'a');
        if (tov__unix_access(path, 0) != 0) {
            path[len - 1] = last;
            return 1;
        }
    }
    int size = tov__fs_file_size(path);
    // Covers both an empty file and a size that could not be read.
    return size <= 0 ? 1 : 0;
}

// Accepts a name of 1 to 255 bytes with no blank and no unprintable character. A slash is not
// tested for separately.
int tov__fs_val_filename(const char *filename)
{
    TOV_CHECK_PTR(filename, TOV_FS_ERR_ARG);
    if (filename[0] == '\0')
        return 0;
    size_t len = 0;
    for (; filename[len] != '\0'; len++)
        if (tov__str_isspace((signed char)filename[len]) || !tov__str_isgraph(filename + len))
            return 0;
    return len < 256 ? 1 : 0;
}

const char *tov__fs_getcwd(void)
{
    return tov__unix_getcwd();
}

static int fs_name_order(const void *a, const void *b)
{
    // qsort passes pointers to the array elements, which are themselves text pointers, hence the
    // extra dereference.
    return tov__str_strcmp(*(char *const *)a, *(char *const *)b);
}

/* Opens a listing of the folder, close-on-exec. */
static DIR *fs_opendir(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // On success the listing owns the descriptor and closedir closes it; only a failure leaves it
    // to be closed here.
    DIR *dir = fdopendir(fd);
    if (dir == nullptr)
        close(fd);
    return dir;
}

/* Whether a listed name stays in a listing of `type`. */
static int fs_dir_keep(const char *path, const char *name, int type, bool *keep)
{
    *keep = true;
    // Types outside 1 to 3 do no filtering and need no look at the file, which also spares
    // building the full path.
    if (type < 1 || type > 3)
        return 0;
    char full[FS_FULL_PATH];
    int n = snprintf(full, sizeof full, "%s/%s", path, name);
    TOV_CHECK(n >= 0 && n < (int)sizeof full, "len < (sizeof(full_path))", TOV_FS_ERR_ARG);
    int exists = 0;
    TOV_TRY(tov__unix_check_existance(full, &exists));
    // A name found not to exist, such as one removed since it was listed, is kept because keep is
    // already true.
    if (exists) {
        int kind = tov__fs_file_type(full);
        *keep = type == 2 ? kind == 2 : kind == 1;
    }
    return 0;
}

// Collects the names matching the pattern into a sorted array of copies, which the caller frees
// with tov__str_list_text_free. No match is a success with a null list and 0; any failure gives
// the same empty result with a nonzero status.
int tov__fs_dir(const char *path, const char *name, char ***list, int *num_list, int type)
{
    TOV_CHECK(path != nullptr && name != nullptr && list != nullptr && num_list != nullptr,
              "path != ((void *)0) && name != ((void *)0) && list != ((void *)0) && "
              "num_list != ((void *)0)",
              TOV_FS_ERR_ARG);
    *num_list = 0;
    *list = nullptr;
    DIR *dir = fs_opendir(path);
    if (dir == nullptr) {
        TOV_FS_REPORT(nullptr, nullptr, path);
        return TOV_FS_ERR_LIST;
    }
    int alloc = 0, status = 0;
    for (struct dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        const char *entry = e->d_name;
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0)
            continue;
        // Type 3 selects like type 1 but also leaves out names starting with a dot.
        if (!tov__str_cmp_w(entry, name) || (type == 3 && entry[0] == '.'))
            continue;
        bool keep = true;
        status = fs_dir_keep(path, entry, type, &keep);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        if (!keep)
            continue;
        if (*num_list >= alloc) {
            // Capacities run 50, 150, 450 and so on, the step being twice the current capacity and
            // at least 50.
            long long step = 2LL * alloc;
            if (step < FS_LIST_STEP_MIN)
                step = FS_LIST_STEP_MIN;
            if (step > FS_STEP_MAX)
                step = FS_STEP_MAX;
            char **_new_buf = (char **)TOV_REALLOC(*list, (alloc + step) * (long long)sizeof(char *));
            if (!TOV_PTR_OK(_new_buf)) {
                tov__log_assert("((unsigned int)(_new_buf) > 1000)", __FILE__, __LINE__);
                status = TOV_FS_ERR_MEM;
                break;
            }
            *list = _new_buf;
            alloc += (int)step;
        }
        size_t len = strlen(entry);
        char *copy = (char *)TOV_MALLOC(len + 1);
        if (copy == nullptr) {
            tov__log_assert("(*list)[*num_list] != ((void *)0)", __FILE__, __LINE__);
            status = TOV_FS_ERR_MEM;
            break;
        }
        memcpy(copy, entry, len + 1);
        (*list)[(*num_list)++] = copy;
    }
    // The entry text belongs to the listing, so the names had to be copied before this point.
    closedir(dir);
    if (status == 0 && *num_list > 0) {
        // Gives back the unused part of the array. It is skipped for an empty list, where the size
        // would be 0.
        char **exact = (char **)TOV_REALLOC(*list, (long long)*num_list * (long long)sizeof(char *));
        if (exact == nullptr) {
            tov__log_assert("*list != ((void *)0)", __FILE__, __LINE__);
            status = TOV_FS_ERR_MEM;
        } else {
            *list = exact;
            qsort(*list, (size_t)*num_list, sizeof(char *), fs_name_order);
        }
    }
    if (status != 0) {
        // Frees the names gathered before the failure together with the array, so a caller never
        // receives a partial listing.
        tov__str_list_text_free(*list, *num_list);
        *list = nullptr;
        *num_list = 0;
    }
    return status;
}
