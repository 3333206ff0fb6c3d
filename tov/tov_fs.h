/*
 * tov_fs.h -- the file layer: tracked streams, temporary names, whole-file
 * operations, the line reader, folder listings and folder trees.
 *
 * Every stream the library opens is recorded with its opener's source file
 * and line in a table of at most 8262 entries, so that a stream left open
 * names its opener.
 *
 * A failure is reported by, in this order, the assertion record of the
 * failed condition, the system-call record ("System %s call error : %s at
 * %s %d") and the record "file/dir causing error : %s" naming the path.
 *
 * Statuses (module 2): 2001 bad argument or internal check, 2004 a path
 * cannot be examined, 2005 a folder cannot be created, 2006 a folder cannot
 * be listed, 2007 a file is missing or cannot be opened for reading, 2008 a
 * file cannot be opened for writing, 2009 a read fails or is short, 2010 a
 * write or a close fails, 2011 a rename fails and cannot be replaced by copy
 * and delete, 2012 a file cannot be deleted, 2013 a folder cannot be
 * removed, 2014 the file at the end of a created path cannot be opened,
 * 2016 a stream is not recorded, 2019 memory exhausted, 2020 a null stream.
 * Statuses of other modules are passed up unchanged.
 *
 * Buffers handed out (file contents, Base64 texts, name lists, line buffers,
 * tree arrays, record paths) belong to the caller: single buffers are freed
 * with tov__mem_free, name lists with tov__str_list_text_free.
 */
#ifndef TOV_FS_H
#define TOV_FS_H

#include <stdio.h>

#include "tov/tov_api.h"
#include "tov/tov_unix.h"

TOV_BEGIN_DECLS

#define TOV_FS_ERR_ARG 2001
#define TOV_FS_ERR_SOURCE 2003
#define TOV_FS_ERR_STAT 2004
#define TOV_FS_ERR_MKDIR 2005
#define TOV_FS_ERR_LIST 2006
#define TOV_FS_ERR_OPEN_READ 2007
#define TOV_FS_ERR_OPEN_WRITE 2008
#define TOV_FS_ERR_READ 2009
#define TOV_FS_ERR_WRITE 2010
#define TOV_FS_ERR_RENAME 2011
#define TOV_FS_ERR_DELETE 2012
#define TOV_FS_ERR_RMDIR 2013
#define TOV_FS_ERR_CREATE 2014
#define TOV_FS_ERR_PROGRAM 2015
#define TOV_FS_ERR_NOT_RECORDED 2016
#define TOV_FS_ERR_MEM 2019
#define TOV_FS_ERR_NULL_STREAM 2020

/* Buffer sizes (terminator included) of the texts below. */
#define TOV_FS_PATH_BUF 513   /* tov__fs_get_entry path, tov__fs_getcwd */
#define TOV_FS_FILE_BUF 128   /* tov__fs_get_entry file */
#define TOV_FS_MODE_BUF 5     /* tov__fs_get_entry mode */
#define TOV_FS_TEMPNAME_BUF 512

/* ---- tracked streams ---- */

/*
 * Opens a stream (close-on-exec) and records it with the caller's file (a
 * text that must outlive the stream, as a literal does) and line.  A mode
 * holding neither "b" nor "t" is recorded with "b" appended.  Null after
 * the records when the path is null or empty, the open fails, or the table
 * is full (the stream is then closed again).
 */
TOV_API FILE *tov__fs_fopen(const char *path, const char *mode, const char *file, int line);
/* Removes the stream from the table and closes it: 0, or 2010 when the close
 * (its final flush) fails.  A null or unrecorded stream writes a "MEMORY"
 * record naming the caller's file and line, is left open, and gives 0. */
TOV_API int tov__fs_fclose(FILE *fp, const char *file, int line);
/* Sets the entry's path (at most 512 characters) and file (at most 127;
 * longer texts are recorded cut after the assertion record).  0, 2020 for a
 * null stream, 2016 for one not recorded. */
TOV_API int tov__fs_update_entry(FILE *fp, const char *dir, const char *file);
/* Copies the entry's path, file and mode into each output that is not null:
 * buffers of TOV_FS_PATH_BUF, TOV_FS_FILE_BUF and TOV_FS_MODE_BUF bytes.
 * 0, 2020, 2016 as above. */
TOV_API int tov__fs_get_entry(FILE *fp, char *path_out, char *file_out, char *mode_out);

/* ---- temporary names ---- */

/*
 * Writes into tempname_p (TOV_FS_TEMPNAME_BUF bytes) a path that does not
 * exist yet: "<dir>/<prefix>-ambrix<counter in hex>.<host>.<pid>", without a
 * valid prefix "<dir>/ambrix<counter>.<host>.<pid>".  The counter starts at
 * 0x186a1 and rises with every candidate.  Nothing is created.  2001 when a
 * name would not fit the buffer; the entity-name status when the host name
 * cannot be made a valid name.
 */
TOV_API int tov__fs_tempname(const char *dir_path, const char *prefix, char *tempname_p);
/* Deletes (as whole trees) the entries of the folder that carry a temporary
 * name of this process.  0, or the status of the first failed deletion. */
TOV_API int tov__fs_temp_delete(const char *dir_path);

/* ---- whole files ---- */

/* Size in bytes (saturated at INT32_MAX), -1 when the path cannot be examined. */
TOV_API int tov__fs_file_size(const char *path);
/* 0 missing, 1 file, 2 folder. */
TOV_API int tov__fs_file_type(const char *path);
/* Reads the whole file into a new unterminated buffer; an empty file gives a
 * null buffer and size 0.  size_p may be null.  2007, 2009, 2019. */
TOV_API int tov__fs_file_read(const char *path, char **buf_p, int *size_p);
/* Copies file path1 to path2 (created with mode 0664 or truncated).  Does
 * nothing when both name the same file (same spelling, or same device and
 * inode).  2001, 2007, 2008, 2009, 2010. */
TOV_API int tov__fs_copy_file(const char *path1, const char *path2);
/* 1 when both files hold the same bytes, else 0 (also when one cannot be
 * opened). */
TOV_API int tov__fs_comp_files(const char *path1, const char *path2);
/* The sum of the file's bytes, each a signed 8-bit value, wrapping in 32
 * bits, into *sum_p.  2001, 2007, 2009. */
TOV_API int tov__fs_file_checksum(const char *path, int *sum_p);
/*
 * Reads one whole line (its newline kept) into *line_p, a buffer of *len_p
 * bytes that grows by 256 bytes at a time as needed; a null *line_p gets a
 * new 256-byte buffer.  At the end of the file the text is empty.  The
 * buffer stays the caller's between calls.  2001, 2019.
 */
TOV_API int tov__fs_read_line(FILE *fp, char **line_p, int *len_p);
/* 1 when the file is missing or empty, else 0.  A missing path whose last
 * character is an upper-case letter is tried with that letter in lower case;
 * when that file exists the letter is changed in the caller's path. */
TOV_API int tov__fs_access_lwr_modify(char *path);
/* The Base64 text (no line breaks) of the whole file, newly allocated; an
 * empty file gives the empty text.  2001, 2007, 2009, 2019. */
TOV_API int tov__fs_encode64(const char *path, char **encoded_file_p);
/* 1 when the name has 1 to 255 bytes, none of them white space or
 * non-graphic, else 0; 2001 for an invalid pointer. */
TOV_API int tov__fs_val_filename(const char *filename);
/* The current folder in a static buffer of TOV_FS_PATH_BUF bytes, or null. */
TOV_API const char *tov__fs_getcwd(void);
/*
 * The names in folder path matching the wildcard name ("*" any run,
 * case-insensitive), "." and ".." left out, sorted by byte order.  type 0
 * all entries, 1 files, 2 folders, 3 files whose name does not start with
 * ".".  An empty result is (null, 0).  2001, 2006, 2019.
 */
TOV_API int tov__fs_dir(const char *path, const char *name, char ***list, int *num_list, int type);

/* ---- folder trees ---- */

/*
 * Creates every missing folder of path (mode's low 16 bits, or 0777 when
 * the setting "get_user_dir_mask" is on); a path starting with "//server/"
 * never creates its server part.  With as_file the last component is
 * created (or emptied) as a file and its descriptor stored in *fd_p for the
 * caller to close; otherwise *fd_p (when valid) is -1.  A built path of more
 * than 511 characters is refused with 2001.  2005, 2014.
 */
TOV_API int tov__fs_create_dir(const char *path, int mode, unsigned char as_file, int *fd_p);
/*
 * Deletes the whole tree (method 0) or the contents of the folder
 * (method 1).  A missing or empty path gives 0; a last component that is
 * empty, "." or ".." gives 2001.  Symbolic links inside the tree are removed
 * themselves, never followed.  A built path of more than 511 characters is
 * refused with 2001.  2004, 2006, 2012, 2013.
 */
TOV_API int tov__fs_deldir(char *path, int method);
/* As tov__fs_deldir, but a failure of the deletion itself is ignored (an
 * existing file is deleted whatever the method); 0 unless the arguments are
 * refused. */
TOV_API int tov__fs_deldir_silent(char *path, int method);
/* Copies a file, or a folder tree (folders made with mode 0775; symbolic
 * links inside the tree copied as links).  Built paths of more than 499
 * characters are refused with 2001.  What was copied before a failure
 * stays.  2004, 2005, 2006 and the statuses of tov__fs_copy_file. */
TOV_API int tov__fs_copy_dir(char *path1, char *path2);
/* Renames a file or a folder (rename(2) replaces a target atomically); when
 * that fails, copies and then deletes the source.  2001, 2011. */
TOV_API int tov__fs_rename(char *path1, char *path2);
/* The earliest and latest access (which 0), modification (1) or status
 * change (2) time over the path and its whole tree; the minimum starts at
 * the present, the maximum at 0 (symbolic links inside give their own
 * times).  Each output only when valid.  2001, 2004, 2006. */
TOV_API int tov__fs_dir_time(char *path, int which, int *min_p, int *max_p);
/* The 32-bit (wrapping) sum of the modification times of the entries
 * directly in the folder; 0 for a path that is no folder.  *datesum_p is -1
 * on a failure after the argument check. */
TOV_API int tov__fs_get_dir_datesum(char *path, int *datesum_p);
/* Reads the whole tree under path into a new array (see parse_dir); a
 * trailing "/" or "\" is removed from the caller's text.  On failure the
 * array keeps what was filled. */
TOV_API int tov__fs_parse_dir(char *path, parse_dir **parse_dir_p, int *num_p);
/* The same with a limit: >= 0 the deepest level listed (the top is level
 * 0); < 0 the number of records after which no further folder is opened. */
TOV_API int tov__fs_parse_dir_ml(char *path, int limit, parse_dir **parse_dir_p, int *num_p);
/* The relative path of record index (the names from the top down, joined
 * by "/") as a new text; index must lie in [0, num).  A path of more than
 * 511 characters is refused with 2001.  2019. */
TOV_API int tov__fs_parse_dir_get_path(parse_dir *parse_dir, int num, int index, char **path_p);

TOV_END_DECLS

/* ---- inside the library ---- */
#ifdef CORELUMETH_BUILD

TOV_BEGIN_DECLS

/* The failure report: the assertion record of `check` and the system-call
 * record of `call` (each when not null), then the path report.  errno is
 * kept for the system-call record. */
void tov__fs_report(const char *check, const char *call, const char *path, const char *file,
                    int line);
#define TOV_FS_REPORT(check, call, path) tov__fs_report((check), (call), (path), __FILE__, __LINE__)

/*
 * Creates a new temporary file for the library itself: a name of
 * tov__fs_tempname (into tempname_p, TOV_FS_TEMPNAME_BUF bytes) opened with
 * O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC and mode 0600 for writing.  A name
 * that appears meanwhile (a file, or a link planted there) is passed over for
 * the next counter value, never opened.  *fd_p gets the descriptor.  Status
 * of tov__fs_tempname, or 2008 when the file cannot be created.
 */
int tov__fs_temp_create(const char *dir_path, const char *prefix, char *tempname_p, int *fd_p);

/*
 * Records a stream over a descriptor the library opened itself (such as one
 * of tov__fs_temp_create) under `path`, as tov__fs_fopen records the streams
 * it opens; the stream owns the descriptor from then on and is closed with
 * tov__fs_fclose.  Null after the records when the stream cannot be made or
 * recorded; the descriptor is then still the caller's.
 */
FILE *tov__fs_fdopen(int fd, const char *path, const char *mode, const char *file, int line);

TOV_END_DECLS

#if defined(__cplusplus)
/* Test hook: the table's entries in use and its capacity. */
void tov__fs_test_table(int *count, int *capacity);
/* Test hook: 0 makes tov__fs_read_line grow its block by 256 bytes a step
 * as well, 1 (the default) by doubling; the results are the same. */
void tov__fs_test_read_line_doubling(int on);
#endif

#endif /* CORELUMETH_BUILD */

#endif
