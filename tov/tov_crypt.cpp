/*
 * tov_crypt.cpp -- the container of protected files: the cipher, the
 * parameter sets and their keys, writing and reading containers.
 *
 * The file operations built on it are in tov_crypt_file.cpp.
 *
 * A container comes from outside and may be damaged or forged: every part
 * is checked against the container's end before it is read, and the reader
 * allocates nothing larger than the container it was given.
 */
#include "tov/tov_crypt.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tov/tov_assert.h"
#include "tov/tov_brenic.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

// Turns a buffer into an enciphered container and back, in a binary form or as lines of hex
// digits. The cipher is a 16-round Feistel network of Blowfish's shape over 8-byte blocks, with
// tables of its own made from SHA-256. A container is four flag digits, a header block with an
// upper bound for the data's length, and data blocks, each behind a header that holds the block's
// own random key. Two contexts per parameter set encipher the headers; a third table is scheduled
// anew for each block. Encrypting and decrypting both run crypt_ready first, and writer and reader
// must derive the same lengths from the same bytes.
enum {
    HEADER_BYTES = 76,     /* header block, byte form */
    // In text form two bytes stand in for the flags word, so 2 + 38 = 40 bytes become 80 digits,
    // exactly the first line.
    HEADER_TEXT = 38,      /* header block, text form */
    HEADER_PLAIN = 32,     /* bytes of the header block a reader deciphers */
    // The reader's header buffer has this size, so every set's largest block header must stay
    // below it; sets_are_sound proves that at compile time.
    HEADER_LIMIT = 600,    /* 8 + P and 8 + P + Q stay below this */
    LINE_LEN = 80,         /* text form */
    // The limit comes from the "%07d" length field at the end of a block header; a larger block
    // would need an eighth digit and shift the field.
    BLOCK_DATA_MAX = 9999999, /* seven digits */
    KEY_FILE_MAX = 65536,  /* a key file larger than this is refused */
    RANDOM_POOL = 512,
    READ_BLOCK_MIN = 1024,
    N_RANDOM = 10000,
};

/* m keeps 8 + P + Q below 600; a makes the size bound cover two blocks of
 * L bytes per 2L of input with the largest headers and paddings (checked
 * below). */
constexpr tov_crypt_set_numbers tov_crypt_sets[TOV_CRYPT_SETS] = {
    {13, 96, 128}, {17, 120, 160}, {19, 136, 192}, {23, 112, 224},
    {29, 160, 256}, {31, 136, 288}, {37, 152, 320},
};

// Rounds a non-negative x up to a multiple of the cipher's 8-byte block: 0 stays 0, 8 stays 8, 9
// becomes 16.
static constexpr int ru8(int x)
{
    return (x + 7) & ~7;
}

/* The largest block header (8 + P + Q) of a modulus. */
static constexpr int max_block_header(int m)
{
    // P and Q are maximised apart because they hang on different values: P on the key's eighth
    // byte, which can be anything from 0 to 255, Q on the key length, which runs from 16 to 56.
    // For m = 13 P is at most 16 and Q at most 64, so the header is at most 88 bytes.
    int p_max = 0, q_max = 0;
    for (int g = 0; g < 256; g++)
        p_max = ru8(g % m + 2) > p_max ? ru8(g % m + 2) : p_max;
    for (int k = 16; k <= 56; k++)
        q_max = ru8(k + k % m - 1) > q_max ? ru8(k + k % m - 1) : q_max;
    return 8 + p_max + q_max;
}

// Ties the table above to the arithmetic of tov__crypt_encrypted_size and to the reader's header
// buffer. For the first set 2 * (88 + 7) = 190 fits in 13 + 96 + 88 = 197. A new or changed row
// that breaks either limit stops the build instead of overrunning a buffer.
static constexpr bool sets_are_sound()
{
    for (const tov_crypt_set_numbers &s : tov_crypt_sets) {
        int h = max_block_header(s.m);
        if (s.m <= 0 || s.a <= 0 || s.lines <= 0 || h >= HEADER_LIMIT)
            return false;
        /* At most two blocks per B, each with its header and 7 padding bytes. */
        if (2 * (h + 7) > s.m + s.a + 88)
            return false;
    }
    return true;
}
static_assert(sets_are_sound(), "a parameter set breaks the size bound or the header limit");

/* ---- the cipher ---- */

static inline uint32_t bf_round(const tov_crypt_ctx *c, uint32_t x)
{
    return ((c->s[0][x >> 24] + c->s[1][(x >> 16) & 0xff]) ^ c->s[2][(x >> 8) & 0xff]) +
           c->s[3][x & 0xff];
}

static inline void bf_encrypt(const tov_crypt_ctx *c, uint32_t *xl, uint32_t *xr)
{
    uint32_t l = *xl, r = *xr;
    // Two rounds per pass with the halves' roles exchanged, which saves the swap after each round.
    for (int i = 0; i < 16; i += 2) {
        l ^= c->p[i];
        r ^= bf_round(c, l);
        r ^= c->p[i + 1];
        l ^= bf_round(c, r);
    }
    // The last two subkeys go on after the rounds, and the halves are stored crosswise. The
    // crossing is what lets bf_decrypt run the same steps with the subkeys in reverse.
    l ^= c->p[16];
    r ^= c->p[17];
    *xl = r;
    *xr = l;
}

// Undoes bf_encrypt by taking the subkeys from 17 down to 0. The round function itself is never
// inverted: each half is XORed again with the same value, which cancels it.
static inline void bf_decrypt(const tov_crypt_ctx *c, uint32_t *xl, uint32_t *xr)
{
    uint32_t l = *xl, r = *xr;
    for (int i = 17; i > 1; i -= 2) {
        l ^= c->p[i];
        r ^= bf_round(c, l);
        r ^= c->p[i - 1];
        l ^= bf_round(c, r);
    }
    l ^= c->p[1];
    r ^= c->p[0];
    *xl = r;
    *xr = l;
}

// Container words and table words are big-endian whatever the machine, so containers can move
// between hosts.
static inline uint32_t load_be32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void store_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// Builds a context from a table of 18 subkey words followed by the four boxes. The key is mixed
// into the subkeys only; the boxes then change because the cipher is run over its own state, 9 +
// 512 = 521 times. key_len must be at least 1, and key bytes beyond the 72nd have no effect. ctx
// is overwritten in full, so a context can be reused for the next key.
void tov_crypt_key_schedule(tov_crypt_ctx *ctx, const uint32_t *table, const unsigned char *key,
                            int key_len)
{
    memcpy(ctx->s, table + 18, sizeof ctx->s);
    int k = 0;
    for (int i = 0; i < 18; i++) {
        uint32_t word = 0;
        for (int b = 0; b < 4; b++) {
            word = (word << 8) | key[k];
            // The key repeats until all 18 words are filled: with 16 bytes, words 0 to 3 use it
            // once and word 4 starts again at byte 0.
            k = k + 1 < key_len ? k + 1 : 0;
        }
        ctx->p[i] = table[i] ^ word;
    }
    // Starts from a zero block, and l and r carry on from one run to the next through subkeys and
    // boxes alike. Each result must be stored before the next run, since that run already depends
    // on it; resetting l and r between the loops would give another cipher.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        bf_encrypt(ctx, &l, &r);
        ctx->p[i] = l;
        ctx->p[i + 1] = r;
    }
    for (int box = 0; box < 4; box++)
        for (int i = 0; i < 256; i += 2) {
            bf_encrypt(ctx, &l, &r);
            ctx->s[box][i] = l;
            ctx->s[box][i + 1] = r;
        }
}

// Enciphers in place, each 8 bytes independently of the others. The reader relies on this: it
// deciphers a block header in three pieces, and only the first 32 bytes of the header block.
// Chaining the blocks would break both.
int tov_crypt_encrypt_blocks(const tov_crypt_ctx *ctx, unsigned char *buf, int length)
{
    TOV_ASSERT(length % 8 == 0, TOV_CRYPT_ERR);
    for (int i = 0; i < length; i += 8) {
        uint32_t l = load_be32(buf + i), r = load_be32(buf + i + 4);
        bf_encrypt(ctx, &l, &r);
        store_be32(buf + i, l);
        store_be32(buf + i + 4, r);
    }
    return 0;
}

int tov_crypt_decrypt_blocks(const tov_crypt_ctx *ctx, unsigned char *buf, int length)
{
    TOV_ASSERT(length % 8 == 0, TOV_CRYPT_ERR);
    for (int i = 0; i < length; i += 8) {
        uint32_t l = load_be32(buf + i), r = load_be32(buf + i + 4);
        bf_decrypt(ctx, &l, &r);
        store_be32(buf + i, l);
        store_be32(buf + i + 4, r);
    }
    return 0;
}

/* ---- parameter sets: tables and keys ---- */

static pthread_mutex_t crypt_lock = PTHREAD_MUTEX_INITIALIZER;
// The first index is the set, the second the purpose: 0 for the header block, 1 for block headers,
// 2 for the data under each block's own key. Filled once under crypt_lock and only read
// afterwards.
static uint32_t crypt_tables[TOV_CRYPT_SETS][3][TOV_CRYPT_TABLE_WORDS];
static bool crypt_tables_ready = false;

struct crypt_key {
    unsigned char bytes[TOV_CRYPT_KEY_MAX];
    int len;
};
// Two keys per set, for the header block and for block headers. Data blocks have no key here,
// since theirs travels in the block header.
static crypt_key crypt_keys[TOV_CRYPT_SETS][2];
// A refusal sticks: later calls fail without opening the file again until
// tov__crypt_test_forget_keys sets this back to 0.
static int crypt_keys_state = 0; /* 0 not read, 1 ready, -1 refused */
/* The header and block-header contexts of every set, made once the keys are
 * read. */
static tov_crypt_ctx crypt_set_ctx[TOV_CRYPT_SETS][2];

// Hashes the label without its terminating zero, followed by the counter as four big-endian bytes.
// Labels longer than 124 bytes do not fit the input and are refused.
static bool crypt_sha256(const char *label, uint32_t counter, unsigned char *digest)
{
    unsigned char input[128];
    size_t len = strlen(label);
    if (len + 4 > sizeof input)
        return false;
    memcpy(input, label, len);
    store_be32(input + len, counter);
    unsigned int digest_len = 0;
    return EVP_Digest(input, len + 4, digest, &digest_len, EVP_sha256(), nullptr) == 1 &&
           digest_len == 32;
}

/* Fills every table from its label's SHA-256 counter stream. */
static bool crypt_make_tables(void)
{
    // The 32 spare bytes take the tail of the last digest when the table's size is not a multiple
    // of 32.
    unsigned char bytes[TOV_CRYPT_TABLE_WORDS * 4 + 32];
    for (int set = 0; set < TOV_CRYPT_SETS; set++)
        for (int t = 0; t < 3; t++) {
            char label[64];
            // The label is part of the format: a changed letter gives other tables, and containers
            // written before can no longer be read. Sets count from 0 here, tables from 1.
            snprintf(label, sizeof label, "corelumeth protected files set %d table %d", set, t + 1);
            for (uint32_t i = 0; i * 32 < TOV_CRYPT_TABLE_WORDS * 4; i++)
                if (!crypt_sha256(label, i, bytes + i * 32))
                    return false;
            for (int w = 0; w < TOV_CRYPT_TABLE_WORDS; w++)
                crypt_tables[set][t][w] = load_be32(bytes + 4 * w);
        }
    return true;
}

// Each key is the SHA-256 of its label alone, with no counter, so it is always 32 bytes and the
// same on every installation that has no key file. Changing a label makes containers written under
// these keys unreadable.
static bool crypt_default_keys(void)
{
    for (int set = 0; set < TOV_CRYPT_SETS; set++)
        for (int k = 0; k < 2; k++) {
            char label[64];
            snprintf(label, sizeof label, "corelumeth protected files set %d key %d", set, k + 1);
            unsigned char digest[32];
            unsigned int digest_len = 0;
            if (EVP_Digest(label, strlen(label), digest, &digest_len, EVP_sha256(), nullptr) != 1)
                return false;
            memcpy(crypt_keys[set][k].bytes, digest, 32);
            crypt_keys[set][k].len = 32;
            OPENSSL_cleanse(digest, sizeof digest);
        }
    return true;
}

// Takes both letter cases, for key files that people write by hand; crypt_hex_digit, for
// containers, takes upper case only.
static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Reads one key of hex digits [p, end) into key; false when it is no key. */
static bool crypt_parse_key(const char *p, const char *end, crypt_key *key)
{
    long n = end - p;
    // An odd number of digits is refused instead of padded. The size limits count bytes, so they
    // are compared with n / 2.
    if (n % 2 != 0 || n / 2 < TOV_CRYPT_KEY_MIN || n / 2 > TOV_CRYPT_KEY_MAX)
        return false;
    for (long i = 0; i < n; i += 2) {
        int hi = hex_value(p[i]), lo = hex_value(p[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        key->bytes[i / 2] = (unsigned char)(hi * 16 + lo);
    }
    key->len = (int)(n / 2);
    return true;
}

/* Parses the key file's text; reason gets why it is refused. */
static bool crypt_parse_key_file(const char *text, size_t size, char *reason, size_t reason_size)
{
    // Remembers which sets were given, so that a repeated set and a missing one are both refused;
    // a file has to name every set exactly once.
    bool seen[TOV_CRYPT_SETS] = {};
    int line_no = 0;
    for (size_t pos = 0; pos < size;) {
        const char *line = text + pos;
        const char *nl = (const char *)memchr(line, '\n', size - pos);
        const char *end = nl != nullptr ? nl : text + size;
        // Steps past the newline before end is trimmed below. When the last line has no newline
        // this gives size + 1, which ends the loop as well.
        pos = (size_t)(end - text) + 1;
        line_no++;
        while (end > line && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t'))
            end--;
        const char *p = line;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        if (p == end || *p == '#')
            continue;
        /* "<set> <key 1> <key 2>" */
        const char *field[4] = {};
        const char *field_end[4] = {};
        int fields = 0;
        // Up to four fields are collected although three are wanted, so that surplus text on a
        // line shows up as a fourth field and is refused.
        while (p < end && fields < 4) {
            field[fields] = p;
            while (p < end && *p != ' ' && *p != '\t')
                p++;
            field_end[fields++] = p;
            while (p < end && (*p == ' ' || *p == '\t'))
                p++;
        }
        // Only a single character can name a set: "3" gives 3, while "03" gives -1. Another
        // character, such as "x", gives a number outside the sets and fails the range test below.
        int set = fields == 3 && field_end[0] - field[0] == 1 ? field[0][0] - '0' : -1;
        crypt_key k1, k2;
        // The set is tested first, since a line with too few fields leaves null pointers in field
        // and the short circuit keeps them away from crypt_parse_key.
        if (set < 0 || set >= TOV_CRYPT_SETS || !crypt_parse_key(field[1], field_end[1], &k1) ||
            !crypt_parse_key(field[2], field_end[2], &k2)) {
            // The reason ends up in the log, so it names the line and does not quote it: the text
            // may hold key digits.
            snprintf(reason, reason_size, "line %d is not \"<set> <key> <key>\"", line_no);
            OPENSSL_cleanse(&k1, sizeof k1);
            OPENSSL_cleanse(&k2, sizeof k2);
            return false;
        }
        if (seen[set]) {
            snprintf(reason, reason_size, "set %d repeated in line %d", set, line_no);
            OPENSSL_cleanse(&k1, sizeof k1);
            OPENSSL_cleanse(&k2, sizeof k2);
            return false;
        }
        seen[set] = true;
        // Keys go straight into the shared array, even though a later line may still be refused;
        // crypt_load_keys then wipes the whole array.
        crypt_keys[set][0] = k1;
        crypt_keys[set][1] = k2;
        OPENSSL_cleanse(&k1, sizeof k1);
        OPENSSL_cleanse(&k2, sizeof k2);
    }
    for (int set = 0; set < TOV_CRYPT_SETS; set++)
        if (!seen[set]) {
            snprintf(reason, reason_size, "set %d missing", set);
            return false;
        }
    return true;
}

/* The keys: the installation's file when there is one, else the default
 * set.  1, or -1 when the file is refused. */
static int crypt_load_keys(void)
{
    const char *sys = tov__brenic_get_sys();
    char path[1024];
    char reason[128] = "";
    int n = snprintf(path, sizeof path, "%s/crypt_keys", TOV_PTR_OK(sys) ? sys : "");
    int fd = -1;
    if (n < 0 || n >= (int)sizeof path) {
        snprintf(reason, sizeof reason, "the path is too long");
    } else {
        // O_NOFOLLOW makes a symbolic link fail, and O_NONBLOCK keeps the open from hanging on a
        // FIFO, which the regular-file test then refuses.
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        // Only a file that does not exist leads to the default keys. Any other failure is a
        // refusal, because falling back silently would write containers under keys the
        // installation did not choose.
        if (fd < 0 && errno == ENOENT)
            return crypt_default_keys() ? 1 : -1;
        if (fd < 0)
            snprintf(reason, sizeof reason, "it cannot be opened (%s)", strerror(errno));
    }
    struct stat st = {};
    if (fd >= 0 && reason[0] == '\0') {
        // The checks use the open descriptor, not the path, so they apply to the very file that is
        // read even if the name is replaced meanwhile.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            snprintf(reason, sizeof reason, "it is not a regular file");
        else if (st.st_mode & (S_IWGRP | S_IWOTH))
            snprintf(reason, sizeof reason, "it is writable by group or others");
        else if (st.st_size > KEY_FILE_MAX)
            snprintf(reason, sizeof reason, "it is larger than %d bytes", KEY_FILE_MAX);
    }
    if (reason[0] == '\0') {
        // The extra byte keeps the request above zero for an empty file, which is then refused by
        // the parser because set 0 is missing.
        char *text = (char *)TOV_MALLOC(st.st_size + 1);
        size_t got = 0;
        if (text != nullptr) {
            // read may deliver less than asked for, so it is repeated up to the size fstat gave. A
            // file that shrank meanwhile ends the loop early and is refused as unreadable.
            while (got < (size_t)st.st_size) {
                ssize_t r = read(fd, text + got, (size_t)st.st_size - got);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += (size_t)r;
            }
        }
        if (text == nullptr || got != (size_t)st.st_size)
            snprintf(reason, sizeof reason, "it cannot be read");
        else
            crypt_parse_key_file(text, got, reason, sizeof reason);
        if (text != nullptr) {
            OPENSSL_cleanse(text, (size_t)st.st_size + 1);
            TOV_FREE(text);
        }
    }
    if (fd >= 0)
        close(fd);
    if (reason[0] != '\0') {
        // Wipes whatever crypt_parse_key_file had stored before it met the bad line, so no
        // half-read set of keys remains.
        OPENSSL_cleanse(crypt_keys, sizeof crypt_keys);
        tov__log_write("ERROR", TOV_MSG("GENERAL", "key file %s refused: %s"), path, reason);
        return -1;
    }
    return 1;
}

/* Makes the tables and reads the keys at the first use. */
static int crypt_ready(void)
{
    pthread_mutex_lock(&crypt_lock);
    // Failed tables are tried again on the next call, as the flag stays false; a refused key file
    // is not, as crypt_keys_state keeps -1.
    bool tables = crypt_tables_ready || (crypt_tables_ready = crypt_make_tables());
    if (tables && crypt_keys_state == 0) {
        crypt_keys_state = crypt_load_keys();
        if (crypt_keys_state == 1)
            for (int set = 0; set < TOV_CRYPT_SETS; set++)
                for (int k = 0; k < 2; k++)
                    tov_crypt_key_schedule(&crypt_set_ctx[set][k], crypt_tables[set][k],
                                           crypt_keys[set][k].bytes, crypt_keys[set][k].len);
    }
    int state = tables ? crypt_keys_state : -1;
    pthread_mutex_unlock(&crypt_lock);
    TOV_CHECK(state == 1, "crypt_keys_ready", TOV_CRYPT_ERR);
    return 0;
}

// Needs the keys as well as the tables to be ready, so a refused key file gives nullptr here too.
// which counts from 1; the pointer leads into the shared tables and is not the caller's to free.
const uint32_t *tov__crypt_test_table(int set, int which)
{
    if (crypt_ready() != 0 || set < 0 || set >= TOV_CRYPT_SETS || which < 1 || which > 3)
        return nullptr;
    return crypt_tables[set][which - 1];
}

// Makes the next crypt_ready read the key file anew; the tables stay, as they do not depend on it.
// Contexts are used outside the lock, so no other thread may be enciphering or deciphering during
// this call.
void tov__crypt_test_forget_keys(void)
{
    pthread_mutex_lock(&crypt_lock);
    OPENSSL_cleanse(crypt_keys, sizeof crypt_keys);
    OPENSSL_cleanse(crypt_set_ctx, sizeof crypt_set_ctx);
    crypt_keys_state = 0;
    pthread_mutex_unlock(&crypt_lock);
}

/* The header context (which 1) or the block-header context (which 2). */
static const tov_crypt_ctx *crypt_set_context(int set, int which)
{
    return &crypt_set_ctx[set][which - 1];
}

/* ---- randomness ---- */

struct crypt_random_pool {
    unsigned char bytes[RANDOM_POOL];
    int pos;
    int len;
};
// One pool per thread, so drawing needs no lock. It starts with pos and len both 0, which counts
// as used up and makes the first draw fill it.
static thread_local crypt_random_pool random_pool;

// Serves small requests from the pool to save a system call for each, and refills as often as a
// large one needs. On failure out may be partly filled, so callers have to give up the container.
static bool crypt_random_bytes(unsigned char *out, int n)
{
    while (n > 0) {
        if (random_pool.pos == random_pool.len) {
            ssize_t got = getrandom(random_pool.bytes, sizeof random_pool.bytes, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                tov__log_syserr("getrandom", __FILE__, __LINE__);
                return false;
            }
            random_pool.pos = 0;
            // getrandom may return fewer bytes than the pool holds; only those received are handed
            // out.
            random_pool.len = (int)got;
        }
        int take = random_pool.len - random_pool.pos;
        take = take < n ? take : n;
        memcpy(out, random_pool.bytes + random_pool.pos, (size_t)take);
        random_pool.pos += take;
        out += take;
        n -= take;
    }
    return true;
}

/* A random number from 0 to 2^31 - 1. */
static bool crypt_random_draw(int *value)
{
    unsigned char b[4];
    if (!crypt_random_bytes(b, 4))
        return false;
    *value = (int)(load_be32(b) & 0x7fffffffu);
    return true;
}

/* ---- flags and digits ---- */

static int crypt_split_flags(int flags, int *set, int *line_len, bool *random_switch)
{
    // The set number indexes the parameter, key and table arrays later on without another check,
    // so this is where it is held to 0 through 6.
    int param_set = flags & TOV_CRYPT_SET_MASK;
    TOV_ASSERT(param_set >= 0 && param_set < 7, TOV_CRYPT_ERR);
    *set = param_set;
    *line_len = (flags & TOV_CRYPT_TEXT) ? LINE_LEN : -1;
    *random_switch = (flags & TOV_CRYPT_RANDOM) != 0;
    return 0;
}

/* The value of n digits in base 10 or 16 (upper-case letters only). */
static int crypt_parse_number(const unsigned char *p, int n, int base, long long *value)
{
    long long v = 0;
    for (int i = 0; i < n; i++) {
        // Signs, blanks and lower-case letters are all refused, which keeps a number's written
        // form strict. No caller passes more than ten digits, so v cannot overflow.
        int c = p[i], d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            int mult2 = base;
            TOV_ASSERT(mult2 == 16, TOV_CRYPT_ERR);
            d = c - 'A' + 10;
        } else {
            return TOV_CRYPT_ERR;
        }
        v = v * base + d;
    }
    *value = v;
    return 0;
}

static const char hex_digits[] = "0123456789ABCDEF";

/* Two digits per byte, a newline after every line_len digits (none when
 * line_len <= 0).  The text's length. */
static int crypt_hex_encode(const unsigned char *in, int len, int line_len, char *out)
{
    char *o = out;
    int col = 0;
    for (int i = 0; i < len; i++) {
        *o++ = hex_digits[in[i] >> 4];
        *o++ = hex_digits[in[i] & 15];
        col += 2;
        // The column grows by two, so line_len must be even or the comparison would never match. A
        // text that fills its last line exactly also ends in a newline. No terminating zero is
        // written.
        if (line_len > 0 && col == line_len) {
            *o++ = '\n';
            col = 0;
        }
    }
    return (int)(o - out);
}

static int crypt_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses crypt_hex_encode and is just as strict: with line_len set, a newline must follow each
// full line and may stand nowhere else. out needs at most len / 2 bytes.
static int crypt_hex_decode(const char *in, int len, int line_len, unsigned char *out,
                            int *out_len)
{
    const char *in_pos = in, *end = in + len;
    int col = 0, n = 0;
    while (in_pos < end) {
        if (line_len > 0 && col == line_len) {
            TOV_ASSERT(*in_pos++ == '\n', TOV_CRYPT_ERR);
            col = 0;
            continue;
        }
        int c1 = crypt_hex_digit(*in_pos++);
        TOV_CHECK(c1 >= 0, "c1 != c1", TOV_CRYPT_ERR);
        // An odd digit at the end has no partner; it is turned into -1 and refused, not read past
        // the end.
        int c2 = in_pos < end ? crypt_hex_digit(*in_pos++) : -1;
        TOV_CHECK(c2 >= 0, "c2 != c2", TOV_CRYPT_ERR);
        out[n++] = (unsigned char)(c1 * 16 + c2);
        col += 2;
    }
    *out_len = n;
    return 0;
}

/* ---- containers ---- */

int tov__crypt_encrypted_size(int flags, int length, int *size_p)
{
    TOV_CHECK_PTR(size_p, TOV_CRYPT_ERR);
    TOV_ASSERT(length >= 0, TOV_CRYPT_ERR);
    int set = 0, line_len = 0;
    bool random_switch = false;
    TOV_TRY(crypt_split_flags(flags, &set, &line_len, &random_switch));
    const tov_crypt_set_numbers *s = &tov_crypt_sets[set];
    // b counts pairs of blocks. For set 0 and 1000 bytes it is 500 / 128 + 1 = 4, and x = 1000 + 4
    // * 197 = 1788. The binary bound is then 3916 and the text bound 3576 + 44 + 1 + 2128 = 5749.
    // The sums are long long so that a huge length is refused and does not wrap; the flags word
    // and header block, which b does not count, have to fit in the constant.
    long long b = (length / 2) / s->lines + 1;
    long long x = length + b * (s->m + s->a + 88);
    long long bound = line_len > 0 ? 2 * x + 2 * x / LINE_LEN + 1 + 2128 : x + 2128;
    TOV_CHECK(bound <= INT_MAX, "encr_size <= INT_MAX", TOV_CRYPT_ERR);
    *size_p = (int)bound;
    return 0;
}

/* Where the block that starts at pos ends. */
static int crypt_block_end(const char *data, int length, int pos, int lines, bool random_switch,
                           int r1, int r2)
{
    long long end;
    if (random_switch) {
        // The factor runs from 24 to 49, so with 128 lines a block takes 3073 to 6273 bytes,
        // without regard to line ends.
        end = pos + (long long)(r2 % 10 + (r1 % 3) * 8 + 24) * lines + 1;
    } else {
        // Ends the block just after its last counted newline. With fewer newlines left, the rest
        // of the data forms the block.
        end = length;
        const char *p = data + pos;
        for (int found = 0; found < lines; found++) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)(data + length - p));
            if (nl == nullptr)
                break;
            p = nl + 1;
            if (found + 1 == lines)
                end = p - data;
        }
    }
    // For pos below length the result is always greater than pos, even after both cuts, so the
    // writer's loop moves on with every block.
    if (end > length)
        end = length;
    if (end - pos > BLOCK_DATA_MAX)
        end = pos + BLOCK_DATA_MAX;
    return (int)end;
}

/* Builds the container (from its flags word on) into out; *out_len_p its
 * length. */
static int crypt_write_container(int flags, int set, int line_len, bool random_switch,
                                 const char *data, int length, int room, unsigned char *out,
                                 int *out_len_p)
{
    // Lays the container out front to back, testing room before each part is written. Both forms
    // pass through here as bytes; the text form is turned into digits by the caller.
    const tov_crypt_set_numbers *nums = &tov_crypt_sets[set];
    int total = 0;
    TOV_CHECK(room >= 4, "total_length <= encr_buffer_alloc", TOV_CRYPT_ERR);
    char flag_text[8];
    snprintf(flag_text, sizeof flag_text, "%04X", (unsigned)flags);
    memcpy(out, flag_text, 4);
    total = 4;

    /* Header block. */
    int header_length = line_len > 0 ? HEADER_TEXT : HEADER_BYTES;
    // The cipher takes whole 8-byte blocks, so 72 of 76 bytes are enciphered, or 32 of 38 in text
    // form. The last 4 or 6 bytes stay as the random filler they are.
    int header_enciphered = line_len > 0 ? HEADER_PLAIN : HEADER_BYTES - 4;
    TOV_CHECK(total + header_length <= room, "(total_length + header_length) <= encr_buffer_alloc",
              TOV_CRYPT_ERR);
    int r = 0;
    TOV_CHECK(crypt_random_draw(&r), "random_ok", TOV_CRYPT_ERR);
    // N is no exact length but an upper bound: the data's length plus 1 to 10000. The reader sizes
    // its block buffer from it, so it must not fall below the largest block. 5000 bytes and a draw
    // of 1234 give 6235, for which the reader reckons with 6240 bytes.
    long long n_value = (long long)(r % N_RANDOM) + length + 1;
    if (n_value > INT_MAX)
        n_value = INT_MAX;
    unsigned char header[HEADER_BYTES];
    // The reader skips the first byte and ends N at the next blank, so both blanks around N are
    // part of the format. At most 18 characters are written, which stays inside the 32 bytes the
    // reader deciphers; random bytes fill the rest.
    int text_len = snprintf((char *)header, sizeof header, " %d %s ", (int)n_value, "01.00");
    TOV_CHECK(crypt_random_bytes(header + text_len, header_length - text_len), "random_ok",
              TOV_CRYPT_ERR);
    tov_crypt_encrypt_blocks(crypt_set_context(set, 1), header, header_enciphered);
    memcpy(out + total, header, (size_t)header_length);
    total += header_length;

    const tov_crypt_ctx *ctx = crypt_set_context(set, 2);
    tov_crypt_ctx block_ctx;
    for (int pos = 0; pos < length;) {
        int r1 = 0, r2 = 0, k = 0;
        if (random_switch)
            TOV_CHECK(crypt_random_draw(&r1) && crypt_random_draw(&r2), "random_ok",
                      TOV_CRYPT_ERR);
        int end = crypt_block_end(data, length, pos, nums->lines, random_switch, r1, r2);
        int block_data = end - pos;
        TOV_CHECK(crypt_random_draw(&k), "random_ok", TOV_CRYPT_ERR);
        // Gives a length from 16 to 56, the same range the reader accepts and max_block_header
        // assumes.
        int key_len = k % 41 + 16;
        unsigned char g[56];
        TOV_CHECK(crypt_random_bytes(g, key_len), "random_ok", TOV_CRYPT_ERR);

        // Both lengths can be worked out by the reader from what it has already deciphered: P from
        // the key's eighth byte, Q from the key length. With m = 13, g[7] = 200 and a 30-byte key,
        // P is ru8(5 + 2) = 8 and Q is ru8(30 + 4 - 1) = 40, a header of 56 bytes.
        int p_len = ru8(g[7] % nums->m + 2);
        TOV_CHECK(8 + p_len < HEADER_LIMIT, "header_length + garbage_length < 512 + 32 + 56",
                  TOV_CRYPT_ERR);
        int q_len = ru8(key_len + key_len % nums->m - 1);
        TOV_CHECK(8 + p_len + q_len < HEADER_LIMIT,
                  "header_length + garbage_length < 512 + 32 + 56", TOV_CRYPT_ERR);
        int block_header = 8 + p_len + q_len;
        TOV_CHECK(total + block_header <= room,
                  "(total_length + header_length) <= encr_buffer_alloc", TOV_CRYPT_ERR);
        unsigned char *h = out + total;
        char digits[16];
        // The order is fixed by how the reader proceeds: 8 key bytes, then P with the key length
        // in its last two bytes, then Q with random filler, the other key bytes and the
        // seven-digit data length. In the example above Q holds 11 + 22 + 7 = 40 bytes.
        memcpy(h, g, 8);
        TOV_CHECK(crypt_random_bytes(h + 8, p_len - 2), "random_ok", TOV_CRYPT_ERR);
        snprintf(digits, sizeof digits, "%02d", key_len);
        memcpy(h + 8 + p_len - 2, digits, 2);
        TOV_CHECK(crypt_random_bytes(h + 8 + p_len, q_len - key_len + 1), "random_ok",
                  TOV_CRYPT_ERR);
        memcpy(h + 8 + p_len + q_len - key_len + 1, g + 8, (size_t)(key_len - 8));
        snprintf(digits, sizeof digits, "%07d", block_data);
        memcpy(h + block_header - 7, digits, 7);
        tov_crypt_encrypt_blocks(ctx, h, block_header);
        total += block_header;

        int block_length = ru8(block_data);
        TOV_CHECK(total + block_length <= room,
                  "(total_length + block_length) <= encr_buffer_alloc", TOV_CRYPT_ERR);
        unsigned char *d = out + total;
        memcpy(d, data + pos, (size_t)block_data);
        // Random bytes fill the block up to a multiple of 8. The length in the header counts the
        // data alone, which is how the reader drops them.
        TOV_CHECK(crypt_random_bytes(d + block_data, block_length - block_data), "random_ok",
                  TOV_CRYPT_ERR);
        // The key must be scheduled before g is wiped below; the header already carries its
        // enciphered copy.
        tov_crypt_key_schedule(&block_ctx, crypt_tables[set][2], g, key_len);
        tov_crypt_encrypt_blocks(&block_ctx, d, block_length);
        total += block_length;
        pos = end;
        OPENSSL_cleanse(g, sizeof g);
    }
    OPENSSL_cleanse(&block_ctx, sizeof block_ctx);
    *out_len_p = total;
    return 0;
}

int tov__crypt_encrypt_buffer(int flags, const char *data, int length, int room, char *out,
                              int *out_len_p)
{
    TOV_CHECK(TOV_PTR_OK(out) && TOV_PTR_OK(out_len_p) && (length == 0 || TOV_PTR_OK(data)),
              "((unsigned int)(encr_buffer) > 1000) && ((unsigned int)(encr_buffer_length) > "
              "1000)",
              TOV_CRYPT_ERR);
    TOV_ASSERT(length >= 0 && room >= 0, TOV_CRYPT_ERR);
    // The flags are written as exactly four hex digits, so a larger value would not fit the field.
    TOV_ASSERT(flags >= 0 && flags <= 0xFFFF, TOV_CRYPT_ERR);
    int set = 0, line_len = 0;
    bool random_switch = false;
    TOV_TRY(crypt_split_flags(flags, &set, &line_len, &random_switch));
    TOV_TRY(crypt_ready());
    if (line_len <= 0)
        return TOV_TRACED(crypt_write_container(flags, set, line_len, random_switch, data, length,
                                                room, (unsigned char *)out, out_len_p));

    // The text form needs the whole container as bytes first, because it is encoded as one run of
    // digits whose line breaks pay no heed to block borders.
    unsigned char *encr_buffer_temp = (unsigned char *)TOV_MALLOC(room);
    TOV_CHECK_PTR(encr_buffer_temp, TOV_CRYPT_ERR_MEM);
    int len = 0;
    int status = crypt_write_container(flags, set, line_len, random_switch, data, length, room,
                                       encr_buffer_temp, &len);
    if (status == 0) {
        long long approx_format_length = len / LINE_LEN + 2LL * len + 1;
        if (approx_format_length < room) {
            /* From the third byte: the first four digits are then replaced by
             * the four flag characters. */
            *out_len_p = crypt_hex_encode(encr_buffer_temp + 2, len - 2, LINE_LEN, out);
            memcpy(out, encr_buffer_temp, 4);
        } else {
            tov__log_assert("approx_format_length < encr_buffer_alloc", __FILE__, __LINE__);
            status = TOV_CRYPT_ERR;
        }
    } else {
        status_check(__FILE__, __LINE__);
    }
    TOV_FREE(encr_buffer_temp);
    return status;
}

// Looks at the first four characters only: upper-case hex digits that name a valid set. Ordinary
// text beginning with "0000" therefore also counts as yes; whether it really is a container shows
// only when it is decrypted. Data that is null or too short is a plain no, not an error.
int tov__crypt_is_encrypted(int flags, const char *data, int length, int room,
                            unsigned char *yes_p)
{
    (void)flags;
    (void)room;
    TOV_CHECK_PTR(yes_p, TOV_CRYPT_ERR);
    *yes_p = 0;
    if (!TOV_PTR_OK(data) || length < 4)
        return 0;
    long long word = 0;
    if (crypt_parse_number((const unsigned char *)data, 4, 16, &word) != 0)
        return 0;
    int set = 0, line_len = 0;
    bool random_switch = false;
    if (crypt_split_flags((int)word, &set, &line_len, &random_switch) != 0)
        return 0;
    *yes_p = 1;
    return 0;
}

/* Reads the container part (header block and data blocks, len bytes). */
static int crypt_read_container(int set, int line_len, const unsigned char *c, int len,
                                int room, char *out, int *out_len_p)
{
    const tov_crypt_set_numbers *nums = &tov_crypt_sets[set];
    int header_length = line_len > 0 ? HEADER_TEXT : HEADER_BYTES;
    int encr_buf_pos = header_length;
    TOV_CHECK(encr_buf_pos < len, "encr_buf_pos < encr_buffer_length", TOV_CRYPT_ERR);
    unsigned char header[HEADER_PLAIN];
    memcpy(header, c, HEADER_PLAIN);
    tov_crypt_decrypt_blocks(crypt_set_context(set, 1), header, HEADER_PLAIN);

    /* N: one to ten digits between the first byte and the next blank. */
    int i = 1;
    // Stops at 12 so that i - 1 is at most ten digits; " 6235 01.00 " gives i = 5 and four digits.
    // Ten digits can still exceed INT_MAX, hence the test after parsing.
    while (i < 12 && header[i] != ' ')
        i++;
    TOV_CHECK(i > 1 && i < 12, "i > 1 && i < 10", TOV_CRYPT_ERR);
    long long n_value = 0;
    TOV_TRY(crypt_parse_number(header + 1, i - 1, 10, &n_value));
    TOV_CHECK(n_value <= INT_MAX, "N <= INT_MAX", TOV_CRYPT_ERR);
    /* The block buffer: sized from N, but never beyond the container. */
    long long block_alloc = ru8((int)(n_value > INT_MAX - 8 ? INT_MAX - 8 : n_value));
    // The minimum comes before the limits, so a small container still gets no more than its own
    // size: with N = 6235 and 300 bytes the buffer shrinks from 6240 to 304.
    if (block_alloc < READ_BLOCK_MIN)
        block_alloc = READ_BLOCK_MIN;
    if (block_alloc > ru8(len))
        block_alloc = ru8(len);
    /* A block's length has seven digits: no block needs more room. */
    if (block_alloc > ru8(BLOCK_DATA_MAX))
        block_alloc = ru8(BLOCK_DATA_MAX);
    unsigned char *encr_block = (unsigned char *)TOV_MALLOC(block_alloc);
    TOV_CHECK_PTR(encr_block, TOV_CRYPT_ERR_MEM);

    const tov_crypt_ctx *ctx = crypt_set_context(set, 2);
    tov_crypt_ctx block_ctx;
    int total = 0, status = 0;
    int block_used = 0; /* the part of encr_block that ever held data */
    unsigned char h[HEADER_LIMIT];
    while (status == 0) {
        /* The first 8 bytes of the key. */
        if (encr_buf_pos + 8 > len) {
            tov__log_assert("encr_buf_pos + 8 <= encr_buffer_length", __FILE__, __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        // The header is deciphered in three steps, as each part tells the length of the next: the
        // eighth key byte gives P, the end of P gives the key length, and that gives Q.
        memcpy(h, c + encr_buf_pos, 8);
        tov_crypt_decrypt_blocks(ctx, h, 8);
        int p_len = ru8(h[7] % nums->m + 2);
        if (encr_buf_pos + 8 + p_len >= len) {
            tov__log_assert("encr_buf_pos < encr_buffer_length", __FILE__, __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        memcpy(h + 8, c + encr_buf_pos + 8, (size_t)p_len);
        tov_crypt_decrypt_blocks(ctx, h + 8, p_len);
        long long key_len = 0;
        status = crypt_parse_number(h + 8 + p_len - 2, 2, 10, &key_len);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        // Must come before k is used: the range keeps k - 8 positive, the key inside g, and Q
        // within the bound that h was sized for.
        if (key_len < 16 || key_len > 56) {
            tov__log_assert("key_length >= 16 && key_length <= 56", __FILE__, __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        int k = (int)key_len;
        int q_len = ru8(k + k % nums->m - 1);
        int block_header = 8 + p_len + q_len;
        if (encr_buf_pos + block_header >= len) {
            tov__log_assert("encr_buf_pos < encr_buffer_length", __FILE__, __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        memcpy(h + 8 + p_len, c + encr_buf_pos + 8 + p_len, (size_t)q_len);
        tov_crypt_decrypt_blocks(ctx, h + 8 + p_len, q_len);
        unsigned char g[56];
        memcpy(g, h, 8);
        // The remaining key bytes stand directly before the seven length digits, so they are found
        // from the end of Q; the filler in front of them is skipped.
        memcpy(g + 8, h + 8 + p_len + q_len - k + 1, (size_t)(k - 8));
        long long block_data = 0;
        status = crypt_parse_number(h + block_header - 7, 7, 10, &block_data);
        if (status != 0) {
            status_check(__FILE__, __LINE__);
            break;
        }
        encr_buf_pos += block_header;
        int block_length = ru8((int)block_data);
        // Tests the padded length, since that is what is copied and deciphered, against both the
        // container's end and the block buffer, which a small N may have made shorter.
        if ((long long)encr_buf_pos + block_length > len || block_length > block_alloc) {
            tov__log_assert("(encr_buf_pos + block_length) <= encr_buffer_length", __FILE__,
                            __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        memcpy(encr_block, c + encr_buf_pos, (size_t)block_length);
        if (block_length > block_used)
            block_used = block_length;
        tov_crypt_key_schedule(&block_ctx, crypt_tables[set][2], g, k);
        OPENSSL_cleanse(g, sizeof g);
        tov_crypt_decrypt_blocks(&block_ctx, encr_block, block_length);
        // Compares the exact length without padding, so room need only cover the data itself.
        if ((long long)total + block_data > room) {
            tov__log_assert("(total_length + exact_block_size) <= decr_buffer_alloc", __FILE__,
                            __LINE__);
            status = TOV_CRYPT_ERR;
            break;
        }
        memcpy(out + total, encr_block, (size_t)block_data);
        total += (int)block_data;
        encr_buf_pos += block_length;
        // The only way out with success: a block must end precisely at the container's end.
        // Left-over bytes are taken for another block header and fail its checks.
        if (encr_buf_pos == len)
            break;
    }
    OPENSSL_cleanse(&block_ctx, sizeof block_ctx);
    // Only the part that held data is wiped, so a large buffer costs no more than the blocks that
    // passed through it.
    OPENSSL_cleanse(encr_block, (size_t)block_used);
    TOV_FREE(encr_block);
    if (status != 0)
        return status;
    *out_len_p = total;
    return 0;
}

// The flags argument is ignored; set and form come from the container's own first four characters.
// The random switch is read but not needed, because each block states its length.
int tov__crypt_decrypt_buffer(int flags, const char *data, int length, int room, char *out,
                              int *out_len_p)
{
    (void)flags;
    TOV_CHECK(TOV_PTR_OK(data) && TOV_PTR_OK(out) && TOV_PTR_OK(out_len_p),
              "((unsigned int)(encr_buffer) > 1000) && ((unsigned int)(decr_buffer) > 1000) && "
              "((unsigned int)(decr_buffer_length) > 1000)",
              TOV_CRYPT_ERR);
    TOV_ASSERT(length >= 4 && room >= 0, TOV_CRYPT_ERR);
    long long word = 0;
    TOV_TRY(crypt_parse_number((const unsigned char *)data, 4, 16, &word));
    int set = 0, line_len = 0;
    bool random_switch = false;
    TOV_TRY(crypt_split_flags((int)word, &set, &line_len, &random_switch));
    TOV_TRY(crypt_ready());
    if (line_len <= 0)
        return TOV_TRACED(crypt_read_container(set, line_len, (const unsigned char *)data + 4,
                                               length - 4, room, out, out_len_p));

    unsigned char *encr_buffer_temp = (unsigned char *)TOV_MALLOC(length);
    TOV_CHECK_PTR(encr_buffer_temp, TOV_CRYPT_ERR_MEM);
    int decoded = 0;
    // Decoding starts at the flag characters, which are hex digits themselves, so the columns
    // match the written lines. Their two bytes are then skipped, and the header block begins at
    // the third.
    int status = crypt_hex_decode(data, length, LINE_LEN, encr_buffer_temp, &decoded);
    if (status == 0)
        status = decoded >= 2 ? crypt_read_container(set, line_len, encr_buffer_temp + 2,
                                                     decoded - 2, room, out, out_len_p)
                              : TOV_CRYPT_ERR;
    TOV_FREE(encr_buffer_temp);
    return TOV_TRACED(status);
}
