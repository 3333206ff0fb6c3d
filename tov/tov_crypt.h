/*
 * tov_crypt.h -- protected files: a buffer compressed (optionally) into the
 * compressed-buffer form, enciphered into a container, written, and
 * (optionally) gzipped on disk by the external gzip; and the way back.
 *
 * Container, byte form: the flags word as four upper-case hexadecimal digits
 * ("%04X"); a header block of 76 bytes (" %d %s " with N, a random number
 * above the plain length, and the version "01.00", then random filler; the
 * first 72 bytes enciphered with the header context); then data blocks to the
 * end.  A data block holds the first 8 bytes of its own random key G (16 to
 * 56 bytes), P - 2 filler bytes, the key length K in two digits, Q - K + 1
 * filler bytes, the rest of G, the data length in seven digits -- all of it
 * enciphered with the block-header context -- and then the data padded with
 * random bytes to a multiple of 8, enciphered with G over table 3.  P =
 * ru8(G[7] mod m + 2), Q = ru8(K + K mod m - 1), ru8 rounding up to 8.
 * Text form (flag 0x100): the same with a 38-byte header block (32 bytes
 * enciphered), written as the four flag characters and two upper-case
 * hexadecimal digits per byte, a newline after every 80 characters.
 *
 * Flags: bits 0-7 the parameter set (0 to 6); 0x100 the text form; 0x1000
 * blocks of random length ((24 to 49) x L + 1 bytes), otherwise a block ends
 * after L line ends; at most 9,999,999 bytes a block either way.  The other
 * bits are stored and mean nothing here.
 *
 * The cipher is Blowfish (16 rounds, its published key schedule) whose
 * initial tables come from the parameter set instead of the digits of pi.
 * Each set's three tables (18 + 4 x 256 32-bit words) are the SHA-256 counter
 * stream of the label "corelumeth protected files set <s> table <t>" (t 1 to
 * 3): block i is SHA-256(label || i as 4 big-endian bytes), blocks joined,
 * read as big-endian words, P-array first, then S-boxes 0 to 3.
 *
 * Keys.  Key 1 (over table 1) makes the header context, key 2 (over table 2)
 * the block-header context; block keys travel inside the container, so a
 * reader needs only the set's two keys.  Without an installation file every
 * installation uses the same default keys -- key k of set s is SHA-256 of
 * "corelumeth protected files set <s> key <k>" -- so the default gives
 * obfuscation, not secrecy.  An installation that wants its own keys writes
 * the file "crypt_keys" in the system folder (tov__brenic_get_sys): one line
 * per set, "<set> <key 1 in hex> <key 2 in hex>", keys of 20 to 47 bytes,
 * empty lines and lines starting with "#" ignored.  The file is read once per
 * process, never through a link, and refused as a whole (a record naming the
 * file, and no fallback to the default keys) when it is not a regular file,
 * is writable by group or others, or lacks, repeats or garbles a set.  No key
 * byte is ever written to the log.
 *
 * Randomness (N, block lengths, key lengths, key bytes, fillers) comes from
 * the kernel (getrandom): two writes of the same data differ.
 *
 * Statuses: the container operations 801001 (a failed argument or internal
 * check, a malformed container, a full output buffer, refused keys) and
 * 801002 (memory); the file operations the file layer's statuses.
 */
#ifndef TOV_CRYPT_H
#define TOV_CRYPT_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

#define TOV_CRYPT_ERR 801001
#define TOV_CRYPT_ERR_MEM 801002

/* Flag bits. */
#define TOV_CRYPT_SET_MASK 0xff
#define TOV_CRYPT_TEXT 0x100
#define TOV_CRYPT_RANDOM 0x1000

/*
 * Writes `length` bytes as a protected file at path.  compress_flags non-zero
 * stores the compressed-buffer form (when compression fails, the data is
 * stored plain after the "disk capacity" record); the container is written
 * under the flags flags_a | compress_flags | flags_c (flags_a | flags_c when
 * stored plain), which must lie in 0 to 0xFFFF.  The file is written to a
 * new sibling in the same folder and renamed over path, so a failure leaves
 * the previous file as it was.  gzip_after non-zero then runs the external
 * gzip into path + ".gz" and removes path; when gzip does not finish, the
 * ".gz" file is removed and the plain protected file stays.  Length 0 writes
 * an empty file (no container, no gzip).  2001 for a negative length, an
 * invalid buffer with a positive length, an invalid path, a path + ".gz" of
 * more than 512 characters (refused before anything is written), or a failed
 * write; the status of a failed container or gzip run.
 */
TOV_API int tov__fs_write_protected_file(int flags_a, int compress_flags, int flags_c,
                                         const char *buffer, int length, const char *path,
                                         unsigned char gzip_after);

/*
 * Reads a protected file into a new buffer (*buf_p, freed with
 * tov__mem_free; a zero byte follows its *len_p bytes).  When path is
 * missing, path + ".gz" is expanded by gunzip into a temporary file (0600, in
 * tov__brenic_get_tmp()) that is removed again.  The status is 0 whenever the
 * arguments are valid: *found_p is 1 only when the read succeeded (an empty
 * file gives found 1, a null buffer and length 0); a missing file, one that
 * is no container, a damaged container or a failed step give found 0 and a
 * null buffer.  The flag arguments are not used: the container names its
 * own.  2001 for an invalid pointer.
 */
TOV_API int tov__fs_read_protected_file(int flags_a, int flags_b, int flags_c, const char *path,
                                        char **buf_p, int *len_p, unsigned char *found_p);

TOV_END_DECLS

/* ---- inside the library ---- */
#ifdef CORELUMETH_BUILD

#include <stdint.h>

TOV_BEGIN_DECLS

enum {
    TOV_CRYPT_SETS = 7,
    TOV_CRYPT_TABLE_WORDS = 18 + 4 * 256,
    TOV_CRYPT_KEY_MIN = 20,
    TOV_CRYPT_KEY_MAX = 47,
};

/* Numbers of a parameter set: the modulus m of the filler parts, the
 * allowance a of the size bound, the lines per block L. */
typedef struct tov_crypt_set_numbers {
    int m;
    int a;
    int lines;
} tov_crypt_set_numbers;

extern const tov_crypt_set_numbers tov_crypt_sets[TOV_CRYPT_SETS];

/* The size bound for `length` plain bytes under flags: with B = (length / 2)
 * / L + 1 and X = length + B x (m + a + 88), X + 2128 for the byte form and
 * 2X + 2X / 80 + 1 + 2128 for the text form.  801001 for a set above 6 or a
 * bound beyond INT_MAX. */
int tov__crypt_encrypted_size(int flags, int length, int *size_p);
/* Writes the container of the data (room bytes at out) in the form the
 * flags ask for; *out_len_p its length.  801001, 801002. */
int tov__crypt_encrypt_buffer(int flags, const char *data, int length, int room, char *out,
                              int *out_len_p);
/* *yes_p = 1 when the data begins with four hexadecimal digits (upper case)
 * whose low byte names a set 0 to 6.  Status 0 (801001 for a bad pointer). */
int tov__crypt_is_encrypted(int flags, const char *data, int length, int room,
                            unsigned char *yes_p);
/* Reads the container of `length` bytes into out (room bytes); *out_len_p
 * the plain length.  The flags come from the container.  801001, 801002. */
int tov__crypt_decrypt_buffer(int flags, const char *data, int length, int room, char *out,
                              int *out_len_p);

/* A cipher context: the P-array and the four S-boxes. */
typedef struct tov_crypt_ctx {
    uint32_t p[18];
    uint32_t s[4][256];
} tov_crypt_ctx;

/* The key schedule over an initial table (P-array then S-boxes, as above);
 * key_len 1 to 72. */
void tov_crypt_key_schedule(tov_crypt_ctx *ctx, const uint32_t *table, const unsigned char *key,
                            int key_len);
/* Enciphers or deciphers length bytes in place, each 8-byte block by itself
 * (big-endian halves).  801001 ("length % 8 == 0") for a length that is not
 * a multiple of 8. */
int tov_crypt_encrypt_blocks(const tov_crypt_ctx *ctx, unsigned char *buf, int length);
int tov_crypt_decrypt_blocks(const tov_crypt_ctx *ctx, unsigned char *buf, int length);

TOV_END_DECLS

#if defined(__cplusplus)
/* Test hooks: the derived initial table (1 to 3) of a set; forgetting the
 * keys read, so that the next use reads the key file again. */
const uint32_t *tov__crypt_test_table(int set, int which);
void tov__crypt_test_forget_keys(void);
#endif

#endif /* CORELUMETH_BUILD */

#endif
