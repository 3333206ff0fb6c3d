/*
 * tov_str_code.cpp -- Base64 encoding and decoding of byte buffers and the
 * three checksums of texts.
 */
#include "tov/tov_str.h"

#include <limits.h>
#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

/* ---- Base64 ------------------------------------------------------------------ */

static constexpr char b64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {
// No real value exceeds 63, so 0xFF can share the byte table with them.
enum { B64_INVALID = 0xFF };
/* Value of every byte: the alphabet's positions, '=' 0, others invalid. */
struct b64_decode_table {
    unsigned char value[256];
};
constexpr b64_decode_table make_b64_decode_table()
{
    // The order of the fills matters: the whole table becomes invalid first, then the alphabet and
    // '=' overwrite their own entries.
    b64_decode_table t{};
    for (int b = 0; b < 256; b++)
        t.value[b] = B64_INVALID;
    for (int i = 0; i < 64; i++)
        t.value[(unsigned char)b64_alphabet[i]] = (unsigned char)i;
    // Padding gets a valid value so that it passes the decoder's table check. The decoder finds
    // the end of the data by looking at the '=' byte itself, because 'A' has the value 0 too.
    t.value[(unsigned char)'='] = 0;
    return t;
}
constexpr b64_decode_table b64_values = make_b64_decode_table();
} // namespace

int tov__str_encode64(const char *in_buf, char **out_str_p, int in_len)
{
    TOV_CHECK_PTR(out_str_p, TOV_STR_ERR_ARG);
    *out_str_p = nullptr;
    // Four characters per started group of three bytes plus the NUL always fit: 1 byte needs 5 of
    // 7, 4 bytes need 9 of 13. The sum is made in 64 bits so that a large in_len fails the check
    // below instead of overflowing.
    long long cur_size = 2LL * in_len + 5;
    TOV_CHECK(cur_size > 0 && cur_size <= INT_MAX, "cur_size > 0", TOV_STR_ERR_MEM);
    // A null in_buf is accepted when there is nothing to read; the result is then an empty text.
    if (in_len > 0)
        TOV_CHECK_PTR(in_buf, TOV_STR_ERR_ARG);
    char *out = (char *)TOV_CALLOC(cur_size, 1);
    if (!TOV_PTR_OK(out))
        return TOV_STR_ERR_MEM;
    const unsigned char *in = (const unsigned char *)in_buf;
    long long w = 0;
    for (long long i = 0; i < in_len; i += 3) {
        long long left = in_len - i;
        unsigned b0 = in[i];
        // Bytes missing from the last group count as 0, and in is not read past in_len.
        unsigned b1 = left > 1 ? in[i + 1] : 0;
        unsigned b2 = left > 2 ? in[i + 2] : 0;
        out[w++] = b64_alphabet[b0 >> 2];
        // The single byte 'M' (77) gives 77 >> 2 = 19, 'T', then (77 & 3) << 4 = 16, 'Q', and two
        // pads: "TQ==".
        out[w++] = b64_alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[w++] = left > 1 ? b64_alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out[w++] = left > 2 ? b64_alphabet[b2 & 63] : '=';
    }
    out[w] = '\0';
    *out_str_p = out;
    return 0;
}

// Decodes groups of four characters until in_len, a NUL or padding ends the input. The outputs are
// cleared first and set only on success, so a failed call hands out no buffer, and its own is
// freed.
int tov__str_decode64(const char *in_str, char **out_buf_p, int in_len, int *out_len_p)
{
    TOV_CHECK_PTR(out_buf_p, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(out_len_p, TOV_STR_ERR_ARG);
    *out_buf_p = nullptr;
    *out_len_p = 0;
    TOV_CHECK_PTR(in_str, TOV_STR_ERR_ARG);
    long long cur_size = (long long)in_len + 5;
    TOV_CHECK(cur_size > 0 && cur_size <= INT_MAX, "cur_size > 0", TOV_STR_ERR_MEM);
    unsigned char *out = (unsigned char *)TOV_CALLOC(cur_size, 1);
    if (!TOV_PTR_OK(out))
        return TOV_STR_ERR_MEM;
    const unsigned char *in = (const unsigned char *)in_str;
    long long w = 0;
    for (long long pos = 0; pos < in_len && in[pos] != '\0'; pos += 4) {
        unsigned v[4];
        for (int i = 0; i < 4; i++) {
            unsigned char c = in[pos + i];
            // Tested before the table, which would reject NUL as well, so that a cut-off group is
            // logged as a failed condition and not as an illegal character.
            if (c == '\0') {
                /* The text ends inside a group (i is not 0 here). */
                TOV_FREE(out);
                tov__log_assert("i == 0", __FILE__, __LINE__);
                return TOV_STR_ERR_ARG;
            }
            v[i] = b64_values.value[c];
            if (v[i] == B64_INVALID) {
                TOV_FREE(out);
                tov__log_write("ERROR", TOV_STR_MSG("Illegal character '%c' in input buf.\n"), c);
                return TOV_STR_ERR_ARG;
            }
        }
        // For "TQ==" the values 19 and 16 give 76 | 1 = 77, 'M', and the '=' in third place ends
        // the loop.
        out[w++] = (unsigned char)((v[0] << 2) | (v[1] >> 4));
        if (in[pos + 2] == '=')
            break; /* one byte, and the end of the input */
        out[w++] = (unsigned char)(((v[1] & 15) << 4) | (v[2] >> 2));
        if (in[pos + 3] == '=')
            break;
        out[w++] = (unsigned char)(((v[2] & 3) << 6) | v[3]);
    }
    *out_buf_p = (char *)out;
    *out_len_p = (int)w;
    return 0;
}

/* ---- checksums ----------------------------------------------------------------- */

static const int str_checksum_weights[10] = {7, 331, 551, 747, 991, 2121, 3331, 7701, 8701, 9703};

/* Sums wrap around in 32 bits. */
static inline int str_wrap(unsigned int sum) { return (int)sum; }

// The cast to signed char gives the same sum whether or not plain char is signed: byte 0xE9 adds
// -23. A null text yields 0, as an empty one does.
int tov__str_checksum_buf(const char *str)
{
    TOV_CHECK_PTR(str, 0);
    unsigned int sum = 0;
    for (const char *p = str; *p != '\0'; p++)
        sum += (unsigned int)(int)(signed char)*p;
    return str_wrap(sum);
}

// Texts that differ only in the case of ASCII letters get the same sum: "Ab" and "aB" both give 97
// + 98 = 195.
int tov__str_checksum_lc(const char *str)
{
    TOV_CHECK_PTR(str, 0);
    unsigned int sum = 0;
    for (const char *p = str; *p != '\0'; p++) {
        /* Lower case of the signed byte as the "C" rules give it: bytes from
         * 0x80 up keep their negative value. */
        int c = (signed char)*p;
        sum += (unsigned int)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return str_wrap(sum);
}

// Each byte is multiplied by the weight of its position, so order counts: "ab" gives 97 * 7 + 98 *
// 331 = 33117, "ba" gives 32793. The weights repeat every ten bytes.
int tov__str_checksum(const char *str, int *cs_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(cs_p, TOV_STR_ERR_ARG);
    unsigned int sum = 0;
    for (size_t i = 0; str[i] != '\0'; i++)
        sum += (unsigned int)((int)(signed char)str[i] * str_checksum_weights[i % 10]);
    *cs_p = str_wrap(sum);
    return 0;
}
