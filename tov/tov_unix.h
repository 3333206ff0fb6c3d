/*
 * tov_unix.h -- the operating-system layer: file facts and descriptor calls,
 * environment, path separators, the stopwatch stack, user, host and system
 * identity, the product's C shell, child programs, the DES password hash and
 * the folder-tree read behind the file layer.
 *
 * The calls keep the POSIX shapes: the wrappers return what the system call
 * returns and leave errno as it set it.  "Status" means 0, or 14501 after
 * an assertion or system-call record.  Paths use "/" as separator; "\" is an
 * ordinary byte of a file name on this platform.  Descriptors the library
 * opens are close-on-exec.
 */
#ifndef TOV_UNIX_H
#define TOV_UNIX_H

#include <stdint.h>

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_UNIX_ERR 14501          /* any failure */
#define TOV_UNIX_ERR_ENTRY 14502    /* a folder entry vanished during a tree read */
#define TOV_UNIX_ERR_HOSTNAME 14503 /* the host name cannot be obtained */

typedef struct unix_timeval {
    int32_t tv_sec;   /* seconds since 1970 */
    int32_t tv_usec;  /* microseconds (the clock's milliseconds x 1000) */
} unix_timeval;

/* The system identity; each field a text of at most 256 characters. */
typedef struct unix_utsname {
    char sysname[257];
    char nodename[257];
    char release[257];
    char version[257];
    char machine[257];
} unix_utsname;

/*
 * One entry of a folder tree.  In an array read by tov__fs_parse_dir the id
 * equals the index, the top is entry 0 with parent_id -1, and a folder
 * stands before its contents: its files, then each sub-folder followed by
 * that sub-folder's own subtree.  A folder's size is its own size plus the
 * sizes of its subtree.  Sizes and times that do not fit saturate at
 * INT32_MAX (times below INT32_MIN at INT32_MIN).  A symbolic link inside
 * the tree is an entry that is not a folder, with the link's own size and
 * times.
 */
typedef struct parse_dir {
    char name[100];      /* the leaf name, at most 99 characters */
    int16_t id;          /* index of the entry in the array */
    int16_t level;       /* depth; the top has the level the caller gives */
    int16_t parent_id;   /* id of the containing folder, -1 for the top */
    unsigned char is_dir;
    int32_t size;        /* bytes */
    int32_t atime;       /* last access, seconds since 1970 */
    int32_t mtime;       /* last modification, seconds since 1970 */
} parse_dir;

/* ---- file facts ---- */

/* access(2) with mode 0 (exists), 2 (write) or 4 (read): 0 allowed, -1 not. */
TOV_API int tov__unix_access(const char *path, int mode);
/* Status; *flag = 1 when the path exists (symbolic links followed). */
TOV_API int tov__unix_check_existance(const char *path, int *flag);
/* Status; *result = 2 folder, -2 anything else that exists, -1 missing
 * (stat fails).  Symbolic links are followed. */
TOV_API int tov__unix_path_is_dir(const char *path, int *result);
/* 0 missing, 1 file (anything but a folder), 2 folder. */
TOV_API int tov__unix_file_type(const char *path);
/* Status; each output is optional (an invalid pointer skips it).  size is
 * set to -1 first; a path that cannot be examined writes the "stat" system
 * record and still gives 0.  Times in seconds since 1970. */
TOV_API int tov__unix_file_info(const char *path, int *size, int *mode, int *atime, int *mtime,
                                int *ctime);

/* ---- time ---- */

TOV_API int tov__unix_get_time(unix_timeval *tv);
/* Nested stopwatches: start pushes the current time (30 deep), end pops the
 * latest and gives the elapsed microseconds less the measured overhead.
 * Each thread has its own stack. */
TOV_API int tov__unix_start_time(void);
TOV_API int tov__unix_end_time(int *elapsed_us);
TOV_API void tov__unix_sleep(int seconds);

/* ---- descriptor calls (the system's results) ---- */

/* open(2) with O_CLOEXEC added; there is no binary or text mode here. */
TOV_API int tov__unix_open(const char *path, int flags);
TOV_API int tov__unix_open_mode(const char *path, int flags, int mode);
/* 0 for a negative descriptor, else the close result. */
TOV_API int tov__unix_close(int fd);
/* A negative count gives -1 with errno EINVAL. */
TOV_API int tov__unix_read(int fd, void *buffer, int count);
TOV_API int tov__unix_write(int fd, const void *buffer, int count);
TOV_API int tov__unix_dup2(int fd, int target);
/* mkdir(2): the mode is applied (less the process umask) only when the
 * folder is made. */
TOV_API int tov__unix_mkdir(const char *path, int mode);
TOV_API int tov__unix_chmod(const char *path, int mode);
TOV_API int tov__unix_unlink(const char *path);
/* rename(2): an existing target is replaced atomically and survives a
 * failed rename. */
TOV_API int tov__unix_rename(const char *from, const char *to);
TOV_API int tov__unix_close_socket(int socket);

/* ---- environment ---- */

/* Value of the variable, or null when the name is empty, unset or set to an
 * empty value. */
TOV_API const char *tov__unix_getenv(const char *name);
/* Status; sets NAME=VALUE (the environment keeps its own copy); an empty or
 * null value removes the variable.  An empty or null name, or a pair of more
 * than 1022 characters, is refused with 14501. */
TOV_API int tov__unix_putenv(const char *name, const char *value);
/* 0; removes the variable.  A name of more than 510 characters or an
 * invalid name gives 14501. */
TOV_API int tov__unix_unputenv(const char *name);

/* ---- paths ---- */

/* The current folder in a static buffer of 513 bytes, or null (also when it
 * does not fit). */
TOV_API const char *tov__unix_getcwd(void);
/* 0.  "/" is the separator of this platform, so the text is left as it is. */
TOV_API int tov__unix_fix_path_slashes(char *path);
/* 0; copies source with every "\" turned into "/".  destination needs
 * strlen(source) + 1 bytes and may be source itself. */
TOV_API int tov__unix_convert_backslash_to_slash(const char *source, char *destination);
/* 0; as the conversion above, and a copy that starts with a single quote
 * loses it and ends before the next single quote.  The third argument is
 * not used. */
TOV_API int tov__unix_adjust_path(const char *source, char *destination, int unused);
/* 0; *slash_p = the later of the last "/" and the last "\" in path, or null. */
TOV_API int tov__unix_find_last_slash_pointer(const char *path, char **slash_p);

/* ---- user, host, process and system ---- */

/* 0; *name_p = the login name of the effective user (at most 99 characters)
 * in a static buffer, or null when the system gives none (or a longer one). */
TOV_API int tov__unix_get_username(char **name_p);
TOV_API int tov__unix_getpid(void);
/* Ends the process with exit code 0. */
TOV_API void tov__unix_exit_process(void);
/* 0; fills the record from uname(2); nodename is the host name. */
TOV_API int tov__unix_uname(unix_utsname *name);

/* ---- shells and child programs ---- */

/* Status; "%s/nv/bin/%s" with the product folder and the shell's name into
 * path (a buffer of 513 bytes); a longer path is refused. */
TOV_API int tov__unix_get_shell_path(const char *edir, const char *shell, char *path);
/* Status; *path_p = "<product folder>/nv/bin/csh" in a static buffer.  A
 * missing shell writes "%s does not exist" at level ERROR and gives 14501
 * (the next call looks again); once found the path is kept. */
TOV_API int tov__unix_get_csh_path(char **path_p);

/*
 * Runs a child program with an argument vector (never through a shell) and
 * the process's standard streams.  fdin and fdout are not used and must
 * both be -1 (exactly one of them -1 gives 14501).
 *
 * With argv (argv[0] is not used) the child gets three arguments: command,
 * argv[1], and argv[2] onwards each preceded by one blank and joined into
 * one argument -- `csh` {x, "-cf", "echo", "hi"} runs csh with "-cf" and
 * " echo hi".  Without argv the command is split at blanks; double quotes
 * group blanks into one argument and a backslash before a double quote
 * makes it literal.  A command line of more than 1023 characters is refused
 * with 14501.  The program is searched on PATH when it holds no "/".
 *
 * Without wait the result is 0 once the child runs (it is reaped at a later
 * start).  With wait: exit code 0 gives 0; any other exit code gives 14501
 * (tov__unix_execute) or the exit code itself (tov__unix_execute1); a child
 * killed by a signal gives 14501 from both.  A child that cannot be started
 * writes the "posix_spawn" system record and gives 14501.
 */
TOV_API int tov__unix_execute(const char *command, int fdin, int fdout, char **argv, int wait);
TOV_API int tov__unix_execute1(const char *command, int fdin, int fdout, char **argv, int wait);

/* The traditional DES-based password hash of OpenSSL's libcrypto (13
 * characters in that library's static buffer), or null for an invalid key or
 * salt.  Kept only to check hashes that already exist: it is no way to store
 * a new password. */
TOV_API const char *tov__unix_crypt(const char *key, const char *salt);

TOV_END_DECLS

/* ---- inside the library ---- */
#ifdef CORELUMETH_BUILD

TOV_BEGIN_DECLS

/* Directory stream: the names of a folder in the system's order, "." and
 * ".." included.  Owned by the caller until tov__unix_closedir. */
typedef struct unix_dirent {
    int offset;      /* offset of the name in the stream's buffer */
    int len;         /* length of the name */
    char name[260];  /* at most 259 characters */
} unix_dirent;

typedef struct unix_dir unix_dir;

/* Null for a path of more than 260 characters, a path that is not a folder
 * (errno from stat, or ENOTDIR), or a folder that cannot be listed (errno
 * from the system; ENOMEM when memory is exhausted). */
unix_dir *tov__unix_opendir(const char *path);
/* The next entry (the stream's own record, overwritten by the next call),
 * or null at the end. */
unix_dirent *tov__unix_readdir(unix_dir *dir);
/* Closes and frees the stream; 1. */
int tov__unix_closedir(unix_dir *dir);

int tov__unix_access_read(const char *path);
int tov__unix_access_write(const char *path);
/* Status; *size = the size in bytes (saturated at INT32_MAX), -1 when the
 * path cannot be examined (no record). */
int tov__unix_file_size(const char *path, int *size);
long long tov__unix_lseek(int fd, long long offset, int whence);
/* Status; the system's temporary folder (TMPDIR, else the system default)
 * into buf, a buffer of 512 bytes.  14501 with the record "ok" when there
 * is none or it does not fit. */
int tov__unix_get_system_tmp(char *buf);
/* 0; programs carry no suffix on this platform, so the path is unchanged. */
int tov__unix_add_exe(char *path);
/* Status; the host name (fetched once) into buf of `size` bytes, which must
 * be longer than the name (else 14501); 14503 when there is none. */
int tov__unix_get_host_name(char *buf, int size);

/*
 * Facts of a path without following a final symbolic link (lstat): 2
 * folder, -3 symbolic link, -2 anything else, -1 missing; when it exists,
 * its size and times into the outputs whose pointers are valid.
 */
int tov__unix_lclassify(const char *path, int *size, int *atime, int *mtime, int *ctime);

/*
 * Reads the folder tree at path into *parse_dir_p (grown through the memory
 * service; *capacity_p is its capacity in entries, *parse_dir_len_p the
 * entries filled).  The entry of path gets level, id (which must equal
 * *parse_dir_len_p) and parent_id.  limit >= 0: folders are opened only while
 * their level is below limit.  limit < 0: no folder is opened once more than
 * -limit entries are filled.  More than 32767 entries, or a built path of
 * more than 999 characters, stops the read with 2001.  Other statuses: 2004
 * (path missing), 2019 (memory), 14502 (an entry vanished).  On failure the
 * array keeps what was filled.
 */
int tov__unix_do_parse_dir(const char *path, parse_dir **parse_dir_p, int *parse_dir_len_p,
                           int *capacity_p, int level, int limit, int id, int parent_id);

/* Child program with redirected standard streams (-1: inherited), an
 * optional time limit and its own process group. */
typedef struct tov_unix_run_opts {
    int fd_in;
    int fd_out;
    int fd_err;
    int time_limit_ms; /* <= 0: no limit */
    int own_group;
    int wait;          /* 0: start and return */
} tov_unix_run_opts;

/*
 * Runs argv[0] with argv (a null-terminated vector).  Status: 0 when the
 * child was started (and, with wait, ended with exit code 0); 14501 when it
 * could not be started, was killed by a signal, or ran past its time limit.
 * With wait and a valid exit_code_p the exit code is stored (-1 for a child
 * that did not exit by itself); a non-zero exit code alone still gives 0 --
 * the caller decides what it means.
 */
int tov__unix_run(const char *const *argv, const tov_unix_run_opts *opts, int *exit_code_p);
/* The same; *signal_p (when valid) gets the number of the signal that ended
 * the child (SIGKILL when its time limit killed it), else 0. */
int tov__unix_run_sig(const char *const *argv, const tov_unix_run_opts *opts, int *exit_code_p,
                      int *signal_p);

TOV_END_DECLS

#if defined(__cplusplus)
/* Test hooks: the next `count` calls of tov__unix_rename (or of
 * tov__unix_unlink) fail with errno `err`. */
void tov__unix_test_fail_rename(int count, int err);
void tov__unix_test_fail_unlink(int count, int err);
/* Test hook: replaces the cached host name (null: fetch again). */
void tov__unix_test_set_host_name(const char *name);
/* Test hook: forgets the C-shell path that was found. */
void tov__unix_test_forget_csh(void);
#endif

#endif /* CORELUMETH_BUILD */

#endif
