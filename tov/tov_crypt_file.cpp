/*
 * tov_crypt_file.cpp -- protected files on disk.
 *
 * A write never touches the previous file until the new one is complete: the
 * container goes to a new sibling in the same folder, which is renamed over
 * the path only after it was written and closed without an error.  A read
 * frees everything and removes its temporary file on every path, and reports
 * a file it cannot read only through the found flag.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/port_sys.h"
#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_cfg.h"
#include "tov/tov_compress.h"
#include "tov/tov_crypt.h"
#include "tov/tov_fs.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"
#include "tov/tov_unix.h"

/* Frees a block that may never have been allocated. */
#define FREE_IF_HELD(p)        \
    do {                        \
        if ((p) != nullptr)     \
            TOV_FREE(p);        \
    } while (0)

enum {
    PATH_MAX_PROTECTED = 512, /* longest path, ".gz" included */
    // realpath needs a buffer of PATH_MAX bytes, which is 4096 on Linux, so this size must not be
    // reduced.
    PATH_RESOLVED = 4096,
    COMP_ROOM_MIN = 2048,
    ORIG_ROOM_EXTRA = 2048,
    PLAIN_ROOM_EXTRA = 10,
};

/* The capacity record, ending with the installation's support address when
 * the host registered one. */
static void crypt_capacity_record(void)
{
    // room makes the union 16 bytes wide, so the lookup may store more than a pointer without
    // running past it.
    union {
        const char *text;
        unsigned char room[16];
    } address;
    // The zeroing makes text a null pointer until the lookup stores something, and the test below
    // then picks the message without an address.
    memset(&address, 0, sizeof address);
    int found = 0;
    // A failed lookup is only recorded. The capacity record is still written, because it is the
    // one sign that the data was stored uncompressed.
    if (tov__cfg_get("support_address", &address, &found) != 0)
        status_check(__FILE__, __LINE__);
    if (found && TOV_PTR_OK(address.text) && address.text[0] != '\0')
        tov__log_write("ERROR",
                       TOV_MSG("GENERAL",
                               "QMX++ job disk capacity is larger than usual due to compression\n"
                               "error occured during the 'save job' operation.\n"
                               "Please send the QMX++ job to %s"),
                       address.text);
    else
        tov__log_write("ERROR",
                       TOV_MSG("GENERAL",
                               "QMX++ job disk capacity is larger than usual due to compression\n"
                               "error occured during the 'save job' operation.\n"
                               "Please send the QMX++ job to"));
}

/*
 * Replaces the file at path by `len` bytes of data: a new sibling in the
 * same folder is written, given the mode the previous file had (or that a
 * new file would get) and renamed over it.  A path that is a link replaces
 * the file it points to, as writing through the link would.  0 or 2001; the
 * previous file is untouched on failure.
 */
static int crypt_replace_file(const char *path, const char *data, int len)
{
    char target[PATH_RESOLVED];
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and never report one. Renaming
    // over the link's own name would turn the link into a plain file, so the rename must aim at
    // the resolved name.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, target) != nullptr) {
        /* target holds the file behind the link */
    } else {
        // Strictly less leaves room for the terminating zero: 4095 characters is the longest path
        // that passes.
        TOV_CHECK(strlen(path) < sizeof target, "strlen(path) < 4096", TOV_FS_ERR_ARG);
        memcpy(target, path, strlen(path) + 1);
    }
    // fchmod does not apply the umask, so it is taken off here by hand: a umask of 022 gives 0644.
    unsigned mode = 0666 & ~port_sys_umask();
    // stat fails for a new file, and the default mode then stands. For an existing one the write
    // access must be asked for explicitly, since a rename needs rights on the folder only and
    // would replace a read-only file.
    if (stat(target, &st) == 0) {
        /* A file that could not be opened for writing is not replaced. */
        if (tov__unix_access_write(target) != 0) {
            TOV_FS_REPORT("fp != ((void *)0)", "open", path);
            return TOV_FS_ERR_ARG;
        }
        if (S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
    }

    char folder[PATH_RESOLVED];
    // The folder is cut from target and not from path, so behind a link the sibling lands beside
    // the real file. "job" gives ".", "/job" gives "/" (the case n = 1) and "/a/job" gives "/a".
    const char *slash = strrchr(target, '/');
    if (slash == nullptr) {
        strcpy(folder, ".");
    } else {
        size_t n = slash == target ? 1 : (size_t)(slash - target);
        memcpy(folder, target, n);
        folder[n] = '\0';
    }
    char temp[TOV_FS_TEMPNAME_BUF];
    int fd = -1;
    // The sibling has to be in the target's folder because rename cannot cross file systems.
    if (tov__fs_temp_create(folder, nullptr, temp, &fd) != 0) {
        status_check(__FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }
    // Until this succeeds the descriptor belongs to this function and must be closed by hand;
    // afterwards closing fp closes it too.
    FILE *fp = tov__fs_fdopen(fd, temp, "wb", __FILE__, __LINE__);
    if (fp == nullptr) {
        tov__unix_close(fd);
        tov__unix_unlink(temp);
        status_check(__FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }
    tov__log_write_severity(2, "write file - %s\n", path);
    bool written = len == 0 || fwrite(data, 1, (size_t)len, fp) == (size_t)len;
    // The flush brings out write errors still hidden in the stream's buffer. The mode is set
    // through the open descriptor, before the rename, so the file never appears under its final
    // name with the wrong mode.
    written = written && fflush(fp) == 0 && fchmod(fileno(fp), (mode_t)mode) == 0;
    // The close runs even after a failed write, so the stream is not leaked, and its own status
    // counts because a write error can show up only here.
    int close_status = tov__fs_fclose(fp, __FILE__, __LINE__);
    if (!written || close_status != 0) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "error while writing to %s file\n"), path);
        tov__unix_unlink(temp);
        return TOV_FS_ERR_ARG;
    }
    // The rename swaps the name in one step: a reader opening target gets the whole old file or
    // the whole new one.
    if (tov__unix_rename(temp, target) != 0) {
        TOV_FS_REPORT("status == 0", "rename", target);
        tov__unix_unlink(temp);
        return TOV_FS_ERR_ARG;
    }
    return 0;
}

int tov__fs_write_protected_file(int flags_a, int compress_flags, int flags_c, const char *buffer,
                                 int length, const char *path, unsigned char gzip_after)
{
    TOV_CHECK(TOV_PTR_OK(path), "((unsigned int)(file_name) > 1000)", TOV_FS_ERR_ARG);
    TOV_ASSERT(length >= 0, TOV_FS_ERR_ARG);
    TOV_CHECK(length == 0 || TOV_PTR_OK(buffer), "((unsigned int)(buffer) > 1000)",
              TOV_FS_ERR_ARG);
    // The reader reports a file of size 0 as found with no data, so an empty file is enough to
    // bring length 0 back.
    if (length == 0)
        return TOV_TRACED(crypt_replace_file(path, "", 0));
    /* A cut ".gz" name would be another file: refused before anything is
     * written. */
    TOV_CHECK(!gzip_after || strlen(path) + 3 <= PATH_MAX_PROTECTED,
              "((file_name)?(int)strlen(file_name):0) <= (sizeof(comp_path)-1)", TOV_FS_ERR_ARG);

    // These three describe the uncompressed case and change together only when compression
    // succeeds, so a failed attempt falls back to the caller's data with flags that match it.
    const char *plain = buffer;
    int plain_len = length;
    int flags = flags_a | flags_c;
    char *comp_buffer = nullptr;
    if (compress_flags) {
        // The room is 1.2 times the length, at least 2048: 100 bytes give 120, raised to 2048, and
        // 10,000 give 12,000. The product is taken in 64 bits because length * 12 overflows an int
        // above 178,956,970.
        long long comp_buffer_alloc = (long long)length * 12 / 10;
        if (comp_buffer_alloc < COMP_ROOM_MIN)
            comp_buffer_alloc = COMP_ROOM_MIN;
        // The compressor takes its room as an int, so the largest length that can be compressed is
        // 1,789,569,706. Nothing is held yet, so returning directly leaks nothing.
        TOV_CHECK(comp_buffer_alloc > 0 && comp_buffer_alloc <= INT_MAX, "comp_buffer_alloc > 0",
                  TOV_FS_ERR_MEM);
        comp_buffer = (char *)TOV_MALLOC(comp_buffer_alloc);
        TOV_CHECK(comp_buffer != nullptr, "comp_buffer != ((void *)0)", TOV_FS_ERR_MEM);
        int comp_len = 0;
        if (tov__compress_gzip_buffer(-1, 1, buffer, length, (int)comp_buffer_alloc, comp_buffer,
                                      &comp_len) == 0) {
            plain = comp_buffer;
            plain_len = comp_len;
            flags = flags_a | compress_flags | flags_c;
        } else {
            /* Writing never fails for lack of compression. */
            TOV_FREE(comp_buffer);
            // The pointer is cleared because the shared clean-up after the encryption frees
            // whatever is still held.
            comp_buffer = nullptr;
            crypt_capacity_record();
        }
    }

    // From here failures set status instead of returning, so that comp_buffer is freed in one
    // place. The bound is computed from plain_len and flags as they now stand, compressed or not,
    // and is the room handed to the encryption.
    int encr_buffer_max_len = 0;
    int status = tov__crypt_encrypted_size(flags, plain_len, &encr_buffer_max_len);
    char *encr_buffer = nullptr;
    int encr_len = 0;
    if (status != 0) {
        status_check(__FILE__, __LINE__);
    } else if (encr_buffer_max_len <= 0) {
        tov__log_assert("encr_buffer_max_len > 0", __FILE__, __LINE__);
        status = TOV_FS_ERR_ARG;
    } else if ((encr_buffer = (char *)TOV_MALLOC(encr_buffer_max_len)) == nullptr) {
        tov__log_assert("encr_buffer != ((void *)0)", __FILE__, __LINE__);
        status = TOV_FS_ERR_ARG;
    } else {
        status = TOV_TRACED(tov__crypt_encrypt_buffer(flags, plain, plain_len, encr_buffer_max_len,
                                                      encr_buffer, &encr_len));
    }
    // plain may point into comp_buffer, so it can be freed only once the container has been built.
    FREE_IF_HELD(comp_buffer);
    // The file at path is touched only after a complete container exists in memory.
    if (status == 0)
        status = TOV_TRACED(crypt_replace_file(path, encr_buffer, encr_len));
    FREE_IF_HELD(encr_buffer);
    if (status != 0 || !gzip_after)
        return status;

    tov__log_write_severity(2, "compressing file - %s", path);
    char comp_path[PATH_MAX_PROTECTED + 1];
    // The check near the top limits path to 509 characters when gzip is asked for, so the name
    // with ".gz" fits the 512 characters here uncut.
    snprintf(comp_path, sizeof comp_path, "%s.gz", path);
    unsigned char done = 0;
    status = tov__fs_gzip_file(path, comp_path, &done);
    // Both answers are needed before path may be removed: a zero status without done set also
    // keeps the plain file and drops the ".gz" one.
    if (status != 0 || !done) {
        /* The plain protected file stays; what gzip left goes. */
        tov__unix_unlink(comp_path);
        return TOV_TRACED(status);
    }
    // path may already be gone after the gzip run, which is no error; only a file that is there
    // and cannot be removed fails the call.
    if (tov__unix_access(path, 0) == 0 && tov__unix_unlink(path) != 0) {
        TOV_FS_REPORT("status == 0", "unlink", path);
        status_check(__FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }
    return 0;
}

/* The read behind tov__fs_read_protected_file; temp gets the name of a
 * temporary file it made (the caller removes it). */
static int crypt_read_file(const char *path, char **buf_p, int *len_p, unsigned char *found_p,
                           char *temp)
{
    const char *read_path = path;
    int size = -1;
    // The status is not looked at; a size below 0 is what marks path as missing and sends the read
    // to the ".gz" file.
    tov__unix_file_size(path, &size);
    if (size < 0) {
        TOV_CHECK(strlen(path) + 3 <= PATH_MAX_PROTECTED,
                  "((file_name)?(int)strlen(file_name):0) <= (sizeof(comp_path)-1)",
                  TOV_FS_ERR_ARG);
        char comp_path[PATH_MAX_PROTECTED + 1];
        snprintf(comp_path, sizeof comp_path, "%s.gz", path);
        // Leaving with status 0 while *found_p is still 0 reports a missing file without an error
        // record from the caller.
        if (tov__fs_access_lwr_modify(comp_path))
            return 0;
        int fd = -1;
        if (tov__fs_temp_create(tov__brenic_get_tmp(), nullptr, temp, &fd) != 0) {
            // The caller unlinks any non-empty name in temp, so the name is emptied when no file
            // was made.
            temp[0] = '\0';
            status_check(__FILE__, __LINE__);
            return TOV_FS_ERR_ARG;
        }
        int status = tov__fs_gunzip_to_fd(comp_path, fd);
        // The descriptor is closed before the status is examined, so a failed expansion does not
        // leak it. The temporary file itself is left to the caller.
        tov__unix_close(fd);
        if (status != 0)
            return TOV_TRACED(status);
        if (tov__unix_access(temp, 0) != 0)
            tov__log_write("ERROR", TOV_MSG("GENERAL", "file does not exist - %s"), temp);
        read_path = temp;
        tov__unix_file_size(temp, &size);
    } else {
        TOV_CHECK(strlen(path) <= PATH_MAX_PROTECTED,
                  "((file_name)?(int)strlen(file_name):0) <= (sizeof(file_path)-1)",
                  TOV_FS_ERR_ARG);
    }
    *found_p = 1;
    // *found_p is already 1 here, so an empty file counts as found with a null buffer. Failures
    // further down have it taken back.
    if (size < 1)
        return 0;

    FILE *fp = tov__fs_fopen(read_path, "rb", __FILE__, __LINE__);
    if (fp == nullptr) {
        status_check(__FILE__, __LINE__);
        return TOV_FS_ERR_ARG;
    }
    tov__log_write_severity(2, "read file - %s\n", path);
    char *encr_buffer = (char *)TOV_MALLOC(size);
    // The container also carries headers and padding, so its own size is enough room for the plain
    // data. A size of 100 gives 110 bytes, of which the decryption may use 109.
    long long decr_buffer_alloc = (long long)size + PLAIN_ROOM_EXTRA;
    char *decr_buffer = decr_buffer_alloc <= INT_MAX ? (char *)TOV_MALLOC(decr_buffer_alloc)
                                                     : nullptr;
    // The chain reports only the first failure and falls through to a single close and clean-up.
    // The INT_MAX case is tested before the null pointer because it leaves decr_buffer null as
    // well.
    int status = 0;
    if (encr_buffer == nullptr) {
        tov__log_assert("encr_buffer != ((void *)0)", __FILE__, __LINE__);
        status = TOV_FS_ERR_ARG;
    } else if (decr_buffer_alloc > INT_MAX) {
        tov__log_assert("decr_buffer_alloc > 0", __FILE__, __LINE__);
        status = TOV_FS_ERR_ARG;
    } else if (decr_buffer == nullptr) {
        tov__log_assert("decr_buffer != ((void *)0)", __FILE__, __LINE__);
        status = TOV_FS_ERR_ARG;
    } else if (fread(encr_buffer, 1, (size_t)size, fp) != (size_t)size) {
        tov__log_write("ERROR", TOV_MSG("GENERAL", "error while reading %s file\n"), read_path);
        status = TOV_FS_ERR_READ;
    }
    tov__fs_fclose(fp, __FILE__, __LINE__);

    unsigned char is_container = 0;
    // This test looks only at the leading flag digits; damage further on shows up as a failed
    // decryption.
    if (status == 0)
        tov__crypt_is_encrypted(0, encr_buffer, size, size, &is_container);
    int plain_len = 0;
    if (status == 0 && is_container)
        /* One byte of the room is kept for the terminating zero. */
        status = TOV_TRACED(tov__crypt_decrypt_buffer(0, encr_buffer, size,
                                                      (int)decr_buffer_alloc - 1, decr_buffer,
                                                      &plain_len));
    FREE_IF_HELD(encr_buffer);
    // A file that is no container leaves with status 0 and found 0, while a real failure carries
    // its status to the caller. decr_buffer may be null here when its allocation failed.
    if (status != 0 || !is_container) {
        FREE_IF_HELD(decr_buffer);
        *found_p = 0;
        return status;
    }
    decr_buffer[plain_len] = '\0';

    unsigned char is_comp = 0;
    int orig_len = 0;
    // Whether to expand is decided from the decrypted data, not from the container's flags;
    // orig_len then sizes the output buffer.
    status = tov__compress_test_buffer(decr_buffer, &is_comp, &orig_len);
    // Data that is not compressed is handed over as it is, and decr_buffer then belongs to the
    // caller.
    if (status != 0 || !is_comp) {
        if (status != 0) {
            TOV_FREE(decr_buffer);
            return TOV_TRACED(status);
        }
        *buf_p = decr_buffer;
        *len_p = plain_len;
        return 0;
    }
    // The sum is taken in 64 bits so that a stored length near INT_MAX is refused below instead of
    // wrapping to a negative size. A length of 1,000 gives 3,048 bytes.
    long long orig_buffer_alloc = (long long)orig_len + ORIG_ROOM_EXTRA;
    char *orig_buffer = nullptr;
    if (orig_buffer_alloc > INT_MAX) {
        tov__log_assert("orig_buffer_alloc > 0", __FILE__, __LINE__);
        status = TOV_FS_ERR_MEM;
    } else if ((orig_buffer = (char *)TOV_MALLOC(orig_buffer_alloc)) == nullptr) {
        tov__log_assert("orig_buffer != ((void *)0)", __FILE__, __LINE__);
        status = TOV_FS_ERR_MEM;
    }
    int out_len = 0;
    if (status == 0)
        status = TOV_TRACED(tov__compress_gunzip_buffer(decr_buffer, plain_len,
                                                        (int)orig_buffer_alloc, orig_buffer,
                                                        &out_len));
    // The compressed data is not needed after the expansion, whether it worked or not.
    TOV_FREE(decr_buffer);
    if (status != 0) {
        FREE_IF_HELD(orig_buffer);
        return status;
    }
    orig_buffer[out_len] = '\0';
    *buf_p = orig_buffer;
    *len_p = out_len;
    return 0;
}

int tov__fs_read_protected_file(int flags_a, int flags_b, int flags_c, const char *path,
                                char **buf_p, int *len_p, unsigned char *found_p)
{
    (void)flags_a;
    (void)flags_b;
    (void)flags_c;
    // All four pointers are checked before the first store, so a refused call leaves the caller's
    // variables unchanged.
    TOV_CHECK(TOV_PTR_OK(path) && TOV_PTR_OK(buf_p) && TOV_PTR_OK(len_p) && TOV_PTR_OK(found_p),
              "((unsigned int)(file_name) > 1000) && ((unsigned int)(buf_p) > 1000) && "
              "((unsigned int)(len_p) > 1000) && ((unsigned int)(found_p) > 1000)",
              TOV_FS_ERR_ARG);
    *buf_p = nullptr;
    *len_p = 0;
    *found_p = 0;
    // An empty name means that no temporary file was made.
    char temp[TOV_FS_TEMPNAME_BUF] = "";
    // The failure status stops here and becomes found 0. The results are reset because the inner
    // read may have set *found_p to 1 before it failed.
    if (crypt_read_file(path, buf_p, len_p, found_p, temp) != 0) {
        status_check(__FILE__, __LINE__);
        *found_p = 0;
        *buf_p = nullptr;
        *len_p = 0;
    }
    // This runs after success and failure alike; the data is in memory by now, so the expanded
    // copy is no longer needed.
    if (temp[0] != '\0')
        tov__unix_unlink(temp);
    return 0;
}
