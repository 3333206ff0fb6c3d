/*
 * tov_compress.h -- compressed buffers and gzip members in memory (zlib),
 * and the external compressors and archivers of the file layer.
 *
 * In memory the input is cut into pieces of 65536 bytes from its start; a
 * rest of 1 to 16383 bytes after a piece joins that piece, so the last piece
 * holds 16384 to 81919 bytes (or the whole input when it is shorter than
 * 65536).  Every piece is deflated by a fresh stream into one complete
 * stream of its own.
 *
 * Compressed buffer: the text header "%s%s %d# " (the marker "#@COMPRESSED
 * BUFFER VER", the version "01.00" and the uncompressed length in decimal),
 * then one zlib stream (RFC 1950) per piece, back to back.  The total length
 * travels beside the buffer.  (tov__compress_gzip_buffer and
 * tov__compress_gunzip_buffer handle this format, not gzip.)
 *
 * Gzip member: the 10-byte header 31 139 8 0 0 0 0 0 0 0, one raw deflate
 * stream (RFC 1951) per piece, then the CRC-32 of the whole input and its
 * length, little-endian.  A standard gzip reader stops at the end of the
 * first deflate stream, so only a member of at most 81919 input bytes reads
 * as ordinary gzip elsewhere.
 *
 * Levels are zlib's: a negative level means 6, 0 to 8 are used as they are,
 * 9 and above are refused.  Callers provide every buffer; the functions
 * allocate only zlib's stream state and, when verifying, one work buffer,
 * all through the memory service.
 *
 * Statuses (module 802): 802001 a failed argument or internal check, a
 * malformed or damaged input, a refused level or an output buffer that is
 * too small; 802002 memory exhausted.  Every failure writes its assertion
 * record first.
 */
#ifndef TOV_COMPRESS_H
#define TOV_COMPRESS_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_COMPRESS_ERR 802001
#define TOV_COMPRESS_ERR_MEM 802002

/* The marker and version that open a compressed buffer. */
#define TOV_COMPRESS_MARKER "#@COMPRESSED BUFFER VER"
#define TOV_COMPRESS_VERSION "01.00"

/* ---- compressed buffers ---- */

/*
 * *is_comp_p = 1 when the buffer starts with the marker, else 0 (status 0).
 * For a compressed buffer the header must read: a version of 1 to 9
 * characters up to a blank, then 1 to 10 decimal digits up to "#" with a
 * value from 1 to INT_MAX, which goes to *orig_len_p; anything else gives
 * 802001 ("fields == 2", or "length > 0" for a value of 0 or a negative
 * one).  No byte past a terminating zero or past the header's longest form
 * (44 bytes) is read.
 */
TOV_API int tov__compress_test_buffer(const char *buffer, unsigned char *is_comp_p,
                                      int *orig_len_p);

/*
 * Writes the compressed buffer of `length` bytes into out_buffer (room
 * out_alloc) and its length into *out_len_p.  With verify the result is
 * decoded again into a work buffer and compared with the input ("same_size"
 * on a difference); a zero length then fails, since the reader refuses it.
 * 802001 for a refused level, a negative length or room, an invalid pointer
 * or a room too small for the header and every stream; 802002.
 */
TOV_API int tov__compress_gzip_buffer(int level, unsigned char verify, const char *buffer,
                                      int length, int out_alloc, char *out_buffer,
                                      int *out_len_p);

/*
 * Decodes the compressed buffer of comp_length bytes into out_buffer (room
 * out_alloc, which must hold the length the header names:
 * "orig_buffer_size <= decp_buffer_alloc").  The streams must end exactly at
 * comp_length and decode to exactly the header's length; input that ends
 * inside a stream, stray bytes, or a different total give 802001.  *out_len_p
 * gets the decoded length.
 */
TOV_API int tov__compress_gunzip_buffer(const char *comp_buffer, int comp_length, int out_alloc,
                                        char *out_buffer, int *out_len_p);

/* ---- gzip members ---- */

/* Writes one gzip member of `length` bytes into out_buffer (room out_alloc);
 * *out_len_p = 10 + the streams + 8.  802001, 802002 as for the writer above. */
TOV_API int tov__compress_write_gzbuffer(int level, const char *buffer, int length,
                                         int out_alloc, char *out_buffer, int *out_len_p);

/*
 * Decodes a gzip member: the header (flags for an extra field, a name, a
 * comment and a header CRC are skipped), raw deflate streams back to back,
 * and the trailer, whose stored length and CRC-32 must match the decoded
 * data ("member_size_calc == member_size_stored", "member_crc_calc ==
 * member_crc_stored").  Input that ends before the trailer fails with
 * "strm->avail_in >= (4 + 4)".  After a trailer, further input is read as
 * raw deflate: a second member's header therefore fails with 802001 after
 * the first member was decoded.  *decp_buffer_length_p = the decoded length.
 */
TOV_API int tov__compress_read_gzbuffer(const char *comp_buffer, int comp_buffer_length,
                                        int decp_buffer_alloc, char *decp_buffer,
                                        int *decp_buffer_length_p);

/* *orig_buffer_length_p = the last four bytes, little-endian (stored before
 * anything else is checked); then 802001 ("header_found") unless the bytes
 * 31, 139 stand next to each other somewhere before the last four. */
TOV_API int tov__compress_gzbuffer_orig_size(const char *comp_buffer, int comp_buffer_length,
                                             int *orig_buffer_length_p);

/* ---- external compressors and archivers ---- */

/* One setting: its name and its value, both texts. */
typedef struct tov_fs_var {
    const char *name;
    const char *val;
} tov_fs_var;

/*
 * Sets program paths from the settings "Tov_fsNtarFilePath",
 * "Tov_fsNgzipFilePath", "Tov_fsNgunzipFilePath", "Tov_fsNunzipFilePath"
 * (the value as it is: programs carry no suffix on this platform),
 * "Tov_fsNcompressFilePath" and "Tov_fsNuncompressFilePath" (the value
 * through tov__unix_adjust_path); names compared without regard to case.
 * A value of more than 511 characters is refused with its assertion record,
 * and a path that does not exist is cleared: either leaves the program
 * unconfigured.  An unknown name writes "variable does not exist - %s" and
 * the following pairs are still applied.  2001 for invalid arguments; the
 * status of a failed existence test.
 */
TOV_API int tov__fs_set_vars(const tov_fs_var *args, int num_args);

/*
 * Compressors run as children with an argument vector (never through a
 * shell), standard input the input file, standard output the output file
 * (created or truncated) and standard error the null device; the call waits
 * for them.  A program that is not configured gives 2001 after "... program
 * does not exist, please check"; an input that cannot be opened, or an
 * output that cannot be created (or is the input itself), 2007; a child that
 * cannot be started 2001.  A child that ends by a signal counts as exit
 * code 128 + the signal number.
 */

/* gzip path into gz_path; done_p must be valid: *done_p = 1 when gzip exited
 * with 0, and path is then deleted (when writable); any other exit code
 * leaves *done_p 0, path in place and the status 0. */
TOV_API int tov__fs_gzip_file(const char *path, const char *gz_path, unsigned char *done_p);
/* compress path into out_path, unless the configuration key
 * "iol_compress_qmx_files" is registered and off and done_p is given
 * (*done_p 0, nothing runs).  With done_p the done flag is stored; without
 * it path is deleted when compress exited with 0. */
TOV_API int tov__fs_compress_file(const char *path, const char *out_path, unsigned char *done_p);
/* Expands with "uncompress -cd": exit code 0 only, else "Process Exit code -
 * %d" and 2015. */
TOV_API int tov__fs_uncompress_file(const char *path, const char *out_path);
/* The same as tov__fs_uncompress_file, traced on failure. */
TOV_API int tov__fs_expand_file(const char *path, const char *out_path);
/* Expands with gunzip: exit codes 0 and 2 (a warning) give 0, others 2015. */
TOV_API int tov__fs_gunzip_file(const char *path, const char *out_path);

/*
 * tar_opt 0 packs from_path into the archive to_path: tar_mode 0 archives
 * the last component of from_path from its parent folder, tar_mode 1 the
 * contents of from_path as ".".  tar_opt 1 unpacks the tar archive from_path
 * into the folder to_path; tar_opt 2 the zip archive.  Sources must be
 * readable and destinations writable (2003 for a pack source, else 2001,
 * each after its "ERROR" record); a missing program gives 2001.  A failing
 * tar or unzip gives its exit code, or 14501 when it could not run or was
 * killed; a failed unpack still succeeds when to_path holds a sub-folder.
 * After an unpack into a folder that is not readable and writable, owner
 * read and write (and search on folders) are added throughout the tree,
 * links never followed; a failure there only writes "Failed to set
 * permissions to %s".
 */
TOV_API int tov__fs_tar(const char *from_path, const char *to_path, int tar_mode, int tar_opt);

TOV_END_DECLS

/* ---- inside the library ---- */
#ifdef CORELUMETH_BUILD

TOV_BEGIN_DECLS

/* gunzip of path into an open descriptor (not closed here); the rules of
 * tov__fs_gunzip_file. */
int tov__fs_gunzip_to_fd(const char *path, int out_fd);

TOV_END_DECLS

#if defined(__cplusplus)
/* Test hook: a time limit in milliseconds for every child of this module
 * (0: none, the default).  A child past it is killed with its group. */
void tov__fs_test_set_child_limit(int limit_ms);
/* Test hook: the program path a setting left (tar, gzip, gunzip, unzip,
 * compress, uncompress by kind 0 to 5). */
const char *tov__fs_test_program(int which);
#endif

#endif /* CORELUMETH_BUILD */

#endif
