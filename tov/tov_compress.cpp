/*
 * tov_compress.cpp -- compressed buffers and gzip members in memory.
 *
 * Both formats cut the input into the same pieces and deflate each with one
 * call of a fresh (reset) stream, so a piece always ends with its own final
 * block.  zlib allocates through the memory service.  The readers trust
 * nothing they read: every length is bounded by what the caller handed over,
 * and a stream that is cut, damaged or decodes to anything but what its
 * header or trailer promised is refused.
 *
 * Each stream is inflated by one call with Z_FINISH: a stream that ends
 * within the call needs no sliding window, so zlib neither allocates nor
 * fills one; a stream that does not end is refused either way.
 *
 * The external programs of the same module are in tov_compress_prog.cpp.
 */
#include "tov/tov_compress.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"

enum {
    PIECE = 65536,        /* piece length */
    PIECE_JOIN = 16384,   /* a shorter rest joins the piece before it */
    MARKER_LEN = 23,      /* strlen(TOV_COMPRESS_MARKER) */
    VERSION_MAX = 9,      /* longest version text a header may hold */
    DIGITS_MAX = 10,      /* longest length a header may hold */
    HEADER_BUF = 64,      /* room for any header this module writes */
    GZ_HEADER = 10,       /* fixed member header */
    GZ_TRAILER = 8,       /* CRC-32 and length */
    VERIFY_SLACK = 1024,  /* extra room of the verifying work buffer */
};

/* Flags of a member header (RFC 1952). */
enum { GZ_FHCRC = 2, GZ_FEXTRA = 4, GZ_FNAME = 8, GZ_FCOMMENT = 16, GZ_FRESERVED = 32 };

static const unsigned char gz_member_header[GZ_HEADER] = {31, 139, 8, 0, 0, 0, 0, 0, 0, 0};

/* ---- zlib through the memory service ---- */

static voidpf compress_zalloc(voidpf opaque, uInt items, uInt size)
{
    (void)opaque;
    return TOV_MALLOC((long long)items * (long long)size);
}

static void compress_zfree(voidpf opaque, voidpf address)
{
    (void)opaque;
    TOV_FREE(address);
}

static void compress_stream_init(z_stream *strm)
{
    memset(strm, 0, sizeof *strm);
    strm->zalloc = compress_zalloc;
    strm->zfree = compress_zfree;
    strm->opaque = Z_NULL;
}

/* The status of a failed stream set-up: 802002 for memory, else 802001. */
static int compress_setup_status(int err, const char *file, int line)
{
    if (err == Z_MEM_ERROR) {
        tov__log_assert("err != Z_MEM_ERROR", file, line);
        return TOV_COMPRESS_ERR_MEM;
    }
    tov__log_assert("err == Z_OK", file, line);
    return TOV_COMPRESS_ERR;
}

/* Inflates from where the stream stands into out[*total, out_end) until
 * its end; adds what it wrote to *total and returns that count in
 * *produced. Returns 0 when the stream ended, else logs why and returns
 * the status. */
static int inflate_to_stream_end(z_stream *strm, char *out, int out_end, int *total,
                                 int *produced)
{
    uInt room = (uInt)(out_end - *total);
    strm->next_out = (Bytef *)(out + *total);
    strm->avail_out = room;
    int err = inflate(strm, Z_FINISH);
    *produced = (int)(room - strm->avail_out);
    *total += *produced;
    if (err == Z_MEM_ERROR) {
        tov__log_assert("err != Z_MEM_ERROR", __FILE__, __LINE__);
        return TOV_COMPRESS_ERR_MEM;
    }
    if (err != Z_STREAM_END) {
        /* Damage, an output room that is too small, or input that ends
         * inside a stream. */
        tov__log_assert(err == Z_OK || err == Z_BUF_ERROR ? "err == Z_STREAM_END"
                                                          : "err == Z_OK || err == Z_STREAM_END",
                        __FILE__, __LINE__);
        return TOV_COMPRESS_ERR;
    }
    return 0;
}

/* Length of the piece that starts with `remaining` bytes left. */
static int compress_piece_len(int remaining)
{
    if (remaining <= PIECE || remaining - PIECE < PIECE_JOIN)
        return remaining;
    return PIECE;
}

/*
 * Deflates every piece of buffer into out (room bytes), each as one stream
 * with one Z_FINISH call; the stream is reset between pieces.  With crc_p the
 * CRC-32 of the input is accumulated.  *total_p = the bytes written.
 */
static int compress_deflate_pieces(z_stream *strm, const char *buffer, int length, char *out,
                                   int room, int *total_p, uLong *crc_p)
{
    int pos = 0, total = 0;
    do {
        int piece = compress_piece_len(length - pos);
        strm->next_in = (Bytef *)(buffer + pos);
        strm->avail_in = (uInt)piece;
        strm->next_out = (Bytef *)(out + total);
        strm->avail_out = (uInt)(room - total);
        int err = deflate(strm, Z_FINISH);
        /* A piece that does not end in the room left is never cut short. */
        TOV_CHECK(err == Z_STREAM_END, "err == Z_STREAM_END", TOV_COMPRESS_ERR);
        total = room - (int)strm->avail_out;
        if (crc_p != nullptr)
            *crc_p = crc32(*crc_p, (const Bytef *)(buffer + pos), (uInt)piece);
        pos += piece;
        if (pos < length)
            TOV_CHECK(deflateReset(strm) == Z_OK, "deflateReset(strm) == Z_OK", TOV_COMPRESS_ERR);
    } while (pos < length);
    *total_p = total;
    return 0;
}

/* Checks shared by both writers. */
static int compress_writer_args(int level, const char *buffer, int length, int out_alloc,
                                const char *out_buffer, const int *out_len_p)
{
    TOV_CHECK(TOV_PTR_OK(buffer) && TOV_PTR_OK(out_buffer) && TOV_PTR_OK(out_len_p),
              "((unsigned int)(buffer) > 1000) && ((unsigned int)(out_buffer) > 1000) && "
              "((unsigned int)(out_len_p) > 1000)",
              TOV_COMPRESS_ERR);
    TOV_ASSERT(length >= 0 && out_alloc >= 0, TOV_COMPRESS_ERR);
    TOV_ASSERT(level <= 8, TOV_COMPRESS_ERR);
    return 0;
}

/* ---- compressed buffers ---- */

/*
 * Reads the header of a compressed buffer from at most `limit` bytes (and
 * never past a terminating zero).  Returns 0 with *is_comp 0 when the marker
 * is not there; with *is_comp 1 the length and the header's own length;
 * 802001 for a header that does not read.
 */
static int compress_parse_header(const char *buf, long long limit, unsigned char *is_comp,
                                 int *orig_len, int *header_len)
{
    *is_comp = 0;
    static const char marker[] = TOV_COMPRESS_MARKER;
    for (int i = 0; i < MARKER_LEN; i++)
        if (i >= limit || buf[i] != marker[i])
            return 0;
    *is_comp = 1;

    long long i = MARKER_LEN;
    int version_len = 0;
    while (i < limit && version_len < VERSION_MAX && buf[i] != '\0' && buf[i] != ' ' &&
           buf[i] != '\t' && buf[i] != '\n' && buf[i] != '\r' && buf[i] != '\v' && buf[i] != '\f')
        i++, version_len++;
    TOV_CHECK(version_len > 0 && i < limit && buf[i] == ' ', "fields == 2", TOV_COMPRESS_ERR);
    i++;
    /* A signed length can only name no length at all. */
    TOV_CHECK(i >= limit || buf[i] != '-', "length > 0", TOV_COMPRESS_ERR);
    long long value = 0;
    int digits = 0;
    while (i < limit && digits < DIGITS_MAX && buf[i] >= '0' && buf[i] <= '9') {
        value = value * 10 + (buf[i] - '0');
        i++, digits++;
    }
    TOV_CHECK(digits > 0 && i < limit && buf[i] == '#' && value <= INT_MAX, "fields == 2",
              TOV_COMPRESS_ERR);
    TOV_CHECK(value > 0, "length > 0", TOV_COMPRESS_ERR);
    *orig_len = (int)value;
    *header_len = (int)i + 2; /* "#" and the blank after it */
    return 0;
}

int tov__compress_test_buffer(const char *buffer, unsigned char *is_comp_p, int *orig_len_p)
{
    TOV_CHECK(TOV_PTR_OK(buffer) && TOV_PTR_OK(is_comp_p) && TOV_PTR_OK(orig_len_p),
              "((unsigned int)(buffer) > 1000) && ((unsigned int)(is_comp_p) > 1000) && "
              "((unsigned int)(orig_len_p) > 1000)",
              TOV_COMPRESS_ERR);
    int header_len = 0;
    return TOV_TRACED(compress_parse_header(buffer, LLONG_MAX, is_comp_p, orig_len_p, &header_len));
}

int tov__compress_gzip_buffer(int level, unsigned char verify, const char *buffer, int length,
                              int out_alloc, char *out_buffer, int *out_len_p)
{
    TOV_TRY(compress_writer_args(level, buffer, length, out_alloc, out_buffer, out_len_p));
    if (level < 0)
        level = Z_DEFAULT_COMPRESSION;

    char header[HEADER_BUF];
    int header_len =
        snprintf(header, sizeof header, "%s%s %d# ", TOV_COMPRESS_MARKER, TOV_COMPRESS_VERSION, length);
    TOV_CHECK(header_len <= out_alloc, "header_length <= out_alloc", TOV_COMPRESS_ERR);

    z_stream strm;
    compress_stream_init(&strm);
    int err = deflateInit2(&strm, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    if (err != Z_OK)
        return compress_setup_status(err, __FILE__, __LINE__);
    memcpy(out_buffer, header, (size_t)header_len);
    int total = 0;
    int status = compress_deflate_pieces(&strm, buffer, length, out_buffer + header_len,
                                         out_alloc - header_len, &total, nullptr);
    deflateEnd(&strm);
    if (status != 0)
        return TOV_TRACED(status);

    if (verify) {
        long long temp_alloc = VERIFY_SLACK + (long long)length * 11 / 10;
        char *temp_buffer = (char *)TOV_MALLOC(temp_alloc);
        TOV_CHECK_PTR(temp_buffer, TOV_COMPRESS_ERR_MEM);
        int temp_len = 0;
        status = tov__compress_gunzip_buffer(out_buffer, header_len + total, (int)temp_alloc,
                                             temp_buffer, &temp_len);
        if (status != 0) {
            TOV_FREE(temp_buffer);
            return TOV_TRACED(status);
        }
        bool same_length = temp_len == length;
        bool same_size = same_length && memcmp(temp_buffer, buffer, (size_t)length) == 0;
        TOV_FREE(temp_buffer);
        TOV_CHECK(same_length, "orig_buffer_length == temp_buffer_length", TOV_COMPRESS_ERR);
        TOV_ASSERT(same_size, TOV_COMPRESS_ERR);
    }
    *out_len_p = header_len + total;
    return 0;
}

int tov__compress_gunzip_buffer(const char *comp_buffer, int comp_length, int out_alloc,
                                char *out_buffer, int *out_len_p)
{
    TOV_CHECK(TOV_PTR_OK(comp_buffer) && TOV_PTR_OK(out_buffer) && TOV_PTR_OK(out_len_p),
              "((unsigned int)(comp_buffer) > 1000) && ((unsigned int)(out_buffer) > 1000) && "
              "((unsigned int)(out_len_p) > 1000)",
              TOV_COMPRESS_ERR);
    TOV_CHECK(comp_length >= 0 && out_alloc >= 0, "comp_length >= 0 && out_alloc >= 0",
              TOV_COMPRESS_ERR);
    unsigned char compressed = 0;
    int orig_len = 0, header_len = 0;
    TOV_TRY(compress_parse_header(comp_buffer, comp_length, &compressed, &orig_len, &header_len));
    TOV_ASSERT(compressed, TOV_COMPRESS_ERR);
    TOV_CHECK(comp_length > header_len, "comp_length > header_length", TOV_COMPRESS_ERR);
    TOV_CHECK(orig_len <= out_alloc, "orig_buffer_size <= decp_buffer_alloc", TOV_COMPRESS_ERR);

    z_stream strm;
    compress_stream_init(&strm);
    strm.next_in = (Bytef *)(comp_buffer + header_len);
    strm.avail_in = (uInt)(comp_length - header_len);
    int err = inflateInit(&strm);
    if (err != Z_OK)
        return compress_setup_status(err, __FILE__, __LINE__);

    /* The output room is the header's length: a stream that would write
     * more is damaged, and the caller's bytes past that length stay as
     * they were. */
    int total = 0, status = 0;
    for (int cnt = 0;; cnt++) {
        if (cnt >= comp_length) {
            tov__log_assert("cnt < comp_buffer_length", __FILE__, __LINE__);
            break;
        }
        int produced = 0;
        status = inflate_to_stream_end(&strm, out_buffer, orig_len, &total, &produced);
        if (status != 0)
            break;
        if (strm.avail_in == 0)
            break;
        if (inflateReset(&strm) != Z_OK) {
            tov__log_assert("inflateReset(strm) == Z_OK", __FILE__, __LINE__);
            status = TOV_COMPRESS_ERR;
            break;
        }
    }
    inflateEnd(&strm);
    if (status != 0)
        return status;
    TOV_CHECK(total == orig_len, "total_length == orig_buffer_size", TOV_COMPRESS_ERR);
    *out_len_p = total;
    return 0;
}

/* ---- gzip members ---- */

static void put_le32(char *p, uLong v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (char)((v >> (8 * i)) & 0xff);
}

static uLong get_le32(const unsigned char *p)
{
    return (uLong)p[0] | ((uLong)p[1] << 8) | ((uLong)p[2] << 16) | ((uLong)p[3] << 24);
}

int tov__compress_write_gzbuffer(int level, const char *buffer, int length, int out_alloc,
                                 char *out_buffer, int *out_len_p)
{
    TOV_TRY(compress_writer_args(level, buffer, length, out_alloc, out_buffer, out_len_p));
    if (level < 0)
        level = Z_DEFAULT_COMPRESSION;
    TOV_CHECK(out_alloc >= GZ_HEADER, "out_alloc >= 10", TOV_COMPRESS_ERR);

    z_stream strm;
    compress_stream_init(&strm);
    int err = deflateInit2(&strm, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    if (err != Z_OK)
        return compress_setup_status(err, __FILE__, __LINE__);
    memcpy(out_buffer, gz_member_header, GZ_HEADER);
    int total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    int status = compress_deflate_pieces(&strm, buffer, length, out_buffer + GZ_HEADER,
                                         out_alloc - GZ_HEADER, &total, &crc);
    deflateEnd(&strm);
    if (status != 0)
        return TOV_TRACED(status);
    TOV_CHECK(out_alloc - GZ_HEADER - total >= GZ_TRAILER, "out_alloc - total_length >= 8",
              TOV_COMPRESS_ERR);
    put_le32(out_buffer + GZ_HEADER + total, crc);
    put_le32(out_buffer + GZ_HEADER + total + 4, (uLong)(unsigned)length);
    *out_len_p = GZ_HEADER + total + GZ_TRAILER;
    return 0;
}

/* Skips the member header at strm's input; 0 or 802001. */
static int gz_skip_header(z_stream *strm)
{
    TOV_CHECK(strm->avail_in >= GZ_HEADER, "strm->avail_in >= ((4 + 1 + 1) + 4)",
              TOV_COMPRESS_ERR);
    const unsigned char *p = strm->next_in;
    /* Not a member at all: refused without a record. */
    if (p[0] != 31 || p[1] != 139 || p[2] != 8 || p[3] >= GZ_FRESERVED)
        return TOV_COMPRESS_ERR;
    unsigned flags = p[3];
    strm->next_in += GZ_HEADER;
    strm->avail_in -= GZ_HEADER;
    if (flags & GZ_FEXTRA) {
        TOV_ASSERT(strm->avail_in >= 2, TOV_COMPRESS_ERR);
        uInt extra = (uInt)strm->next_in[0] | ((uInt)strm->next_in[1] << 8);
        strm->next_in += 2;
        strm->avail_in -= 2;
        TOV_CHECK(extra <= strm->avail_in, "extra_length <= strm->avail_in", TOV_COMPRESS_ERR);
        strm->next_in += extra;
        strm->avail_in -= extra;
    }
    static const unsigned text_flags[2] = {GZ_FNAME, GZ_FCOMMENT};
    for (unsigned text_flag : text_flags) {
        if (!(flags & text_flag))
            continue;
        TOV_ASSERT(strm->avail_in > 0, TOV_COMPRESS_ERR);
        /* Through the terminating zero, or to the end of the input. */
        while (strm->avail_in > 0) {
            unsigned char c = *strm->next_in++;
            strm->avail_in--;
            if (c == 0)
                break;
        }
    }
    if (flags & GZ_FHCRC) {
        TOV_ASSERT(strm->avail_in >= 2, TOV_COMPRESS_ERR);
        strm->next_in += 2;
        strm->avail_in -= 2;
    }
    return 0;
}

int tov__compress_read_gzbuffer(const char *comp_buffer, int comp_buffer_length,
                                int decp_buffer_alloc, char *decp_buffer,
                                int *decp_buffer_length_p)
{
    TOV_CHECK_PTR(comp_buffer, TOV_COMPRESS_ERR);
    TOV_CHECK_PTR(decp_buffer, TOV_COMPRESS_ERR);
    TOV_CHECK(TOV_PTR_OK(decp_buffer_length_p), "((unsigned int)(decp_buffer_length) > 1000)",
              TOV_COMPRESS_ERR);
    TOV_CHECK(comp_buffer_length >= GZ_HEADER, "comp_buffer_length >= ((4 + 1 + 1) + 4)",
              TOV_COMPRESS_ERR);
    TOV_ASSERT(decp_buffer_alloc >= 0, TOV_COMPRESS_ERR);

    z_stream strm;
    compress_stream_init(&strm);
    strm.next_in = (Bytef *)comp_buffer;
    strm.avail_in = (uInt)comp_buffer_length;
    int status = gz_skip_header(&strm);
    if (status != 0)
        return status;
    int err = inflateInit2(&strm, -15);
    if (err != Z_OK)
        return compress_setup_status(err, __FILE__, __LINE__);

    int total = 0;
    int member_start = 0;       /* where the current member's data begins */
    bool member_open = true;    /* decoded data not yet matched by a trailer */
    uLong member_crc = crc32(0L, Z_NULL, 0);
    for (int cnt = 0;; cnt++) {
        if (cnt >= comp_buffer_length) {
            tov__log_assert("cnt < comp_buffer_length", __FILE__, __LINE__);
            break;
        }
        int produced = 0;
        int start = total;
        status = inflate_to_stream_end(&strm, decp_buffer, decp_buffer_alloc, &total, &produced);
        member_crc = crc32(member_crc, (const Bytef *)(decp_buffer + start), (uInt)produced);
        if (status != 0)
            break;
        /* After a stream: either the next piece, or the trailer (possibly
         * followed by another member). */
        bool trailer = strm.avail_in <= GZ_TRAILER;
        if (!trailer) {
            if (strm.avail_in < GZ_TRAILER + 2) {
                tov__log_assert("strm->avail_in > pos + 1", __FILE__, __LINE__);
                status = TOV_COMPRESS_ERR;
                break;
            }
            /* Eight bytes ahead a member header may start; they are a trailer
             * only when they match the data, so a piece whose compressed
             * bytes happen to hold 31, 139 there still reads as a piece. */
            const unsigned char *p = strm.next_in;
            trailer = p[8] == 31 && p[9] == 139 && get_le32(p) == member_crc &&
                      get_le32(p + 4) == (uLong)(unsigned)(total - member_start);
        }
        if (trailer) {
            if (strm.avail_in < GZ_TRAILER) {
                tov__log_assert("strm->avail_in >= (4 + 4)", __FILE__, __LINE__);
                status = TOV_COMPRESS_ERR;
                break;
            }
            uLong stored_crc = get_le32(strm.next_in);
            uLong stored_size = get_le32(strm.next_in + 4);
            if (stored_size != (uLong)(unsigned)(total - member_start)) {
                tov__log_assert("member_size_calc == member_size_stored", __FILE__, __LINE__);
                status = TOV_COMPRESS_ERR;
                break;
            }
            if (stored_crc != member_crc) {
                tov__log_assert("member_crc_calc == member_crc_stored", __FILE__, __LINE__);
                status = TOV_COMPRESS_ERR;
                break;
            }
            strm.next_in += GZ_TRAILER;
            strm.avail_in -= GZ_TRAILER;
            member_start = total;
            member_crc = crc32(0L, Z_NULL, 0);
            member_open = false;
            if (strm.avail_in == 0)
                break;
            /* What follows is read as raw deflate: a second member's header
             * is not parsed and fails here. */
            member_open = true;
        }
        if (inflateReset(&strm) != Z_OK) {
            tov__log_assert("inflateReset(strm) == Z_OK", __FILE__, __LINE__);
            status = TOV_COMPRESS_ERR;
            break;
        }
    }
    inflateEnd(&strm);
    if (status != 0)
        return status;
    /* Decoded data without its trailer cannot be trusted. */
    TOV_CHECK(!member_open, "strm->avail_in >= (4 + 4)", TOV_COMPRESS_ERR);
    *decp_buffer_length_p = total;
    return 0;
}

int tov__compress_gzbuffer_orig_size(const char *comp_buffer, int comp_buffer_length,
                                     int *orig_buffer_length_p)
{
    TOV_CHECK_PTR(comp_buffer, TOV_COMPRESS_ERR);
    TOV_CHECK(TOV_PTR_OK(orig_buffer_length_p), "((unsigned int)(orig_buffer_length) > 1000)",
              TOV_COMPRESS_ERR);
    TOV_ASSERT(comp_buffer_length >= 4, TOV_COMPRESS_ERR);
    const unsigned char *p = (const unsigned char *)comp_buffer;
    *orig_buffer_length_p = (int)get_le32(p + comp_buffer_length - 4);
    /* Backwards from the fifth-last byte: a pair 31, 139 ending there or
     * earlier. */
    bool header_found = false;
    for (int i = comp_buffer_length - 5; i >= 1 && !header_found; i--)
        header_found = p[i - 1] == 31 && p[i] == 139;
    TOV_ASSERT(header_found, TOV_COMPRESS_ERR);
    return 0;
}
