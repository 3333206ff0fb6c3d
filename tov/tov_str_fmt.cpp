/*
 * tov_str_fmt.cpp -- numbers, dates and times to text, and the formatted
 * appends of the growing text buffer.
 *
 * Integer parts are computed in 64 bits; the formatted appends measure each
 * piece first, so nothing is cut and nothing overflows.
 */
#include "tov/tov_str.h"

#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "tov/tov_assert.h"
#include "tov/tov_mem.h"
#include "tov/tov_nls.h"

enum {
    STR_TIME_LEN = 20,         /* static date and time texts */
    STR_PUT_DOUBLE_LEN = 320,  /* buffer of tov__str_put_double */
    STR_MAX_POWER = 18,        /* decimals of tov__str_double2str */
    STR_SPRINTF_EXTRA = 10001, /* growth of a text buffer beyond the need */
    STR_SPRINTF_STEP_CAP = 1000000
};

/* ---- integers ------------------------------------------------------------- */

namespace {
/* The texts of 0 to 9999, four digits each, zero-padded. */
struct digit_quads {
    char text[10000][4];
};
constexpr digit_quads make_digit_quads()
{
    digit_quads q{};
    for (int i = 0; i < 10000; i++) {
        q.text[i][0] = (char)('0' + i / 1000);
        q.text[i][1] = (char)('0' + i / 100 % 10);
        q.text[i][2] = (char)('0' + i / 10 % 10);
        q.text[i][3] = (char)('0' + i % 10);
    }
    return q;
}
constexpr digit_quads str_quads = make_digit_quads();
} // namespace

/* Writes the decimal digits of v and a NUL; returns their number. */
static int str_utoa(unsigned long long v, char *out)
{
    char tmp[24];
    int n = 0;
    while (v >= 10000) {
        memcpy(tmp + sizeof tmp - 4 - n, str_quads.text[v % 10000], 4);
        n += 4;
        v /= 10000;
    }
    const char *q = str_quads.text[v];
    int lead = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
    memcpy(tmp + sizeof tmp - lead - n, q + 4 - lead, (size_t)lead);
    n += lead;
    memcpy(out, tmp + sizeof tmp - n, (size_t)n);
    out[n] = '\0';
    return n;
}

int tov__str_int2str(int value, char *str, int *len_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    int len = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)(long long)value : (unsigned long long)value;
    if (value < 0)
        str[len++] = '-';
    len += str_utoa(magnitude, str + len);
    if (TOV_PTR_OK(len_p))
        *len_p = len;
    return 0;
}

int tov__str_int2str_abs(int value, char *str, int *len_p)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    long long v = value;
    int len = str_utoa((unsigned long long)(v < 0 ? -v : v), str);
    if (TOV_PTR_OK(len_p))
        *len_p = len;
    return 0;
}

/* ---- fixed-point text ---------------------------------------------------------- */

int tov__str_double2str(double x, int power, bool cut_zeros, char *str)
{
    TOV_CHECK_PTR(str, TOV_STR_ERR_ARG);
    TOV_CHECK(power >= 0 && power <= STR_MAX_POWER, "power >= 0 && power <= 18", TOV_STR_ERR_ARG);
    TOV_CHECK(!isnan(x), "!isnan(x)", TOV_STR_ERR_ARG);
    const double limit = 9223372036854775808.0; /* 2^63 */
    if (x == 0) {
        strcpy(str, "0");
        return 0;
    }
    if (power == 0) {
        TOV_CHECK(fabs(x) < limit, "fabs(x) < 9223372036854775808.0", TOV_STR_ERR_ARG);
        long long v = (long long)x;
        int len = 0;
        if (v < 0)
            str[len++] = '-';
        str_utoa(v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v, str + len);
        return 0;
    }
    /* Half a unit of the last decimal away from zero, then integer part and
     * decimal digits. */
    double half = 0.5 * pow(10.0, -power);
    x = x < 0 ? x - half : x + half;
    double ax = fabs(x);
    TOV_CHECK(ax < limit, "fabs(x) < 9223372036854775808.0", TOV_STR_ERR_ARG);
    long long i = (long long)ax;
    double f = ax - (double)i + 1e-10;
    if (f >= 1) {
        i += 1;
        f -= 1;
    }
    long long d = (long long)(pow(10.0, power) * f);
    char digits[24];
    int n_digits = str_utoa((unsigned long long)d, digits);
    int len = 0;
    if (x < 0)
        str[len++] = '-';
    len += str_utoa((unsigned long long)i, str + len);
    str[len++] = '.';
    for (int k = n_digits; k < power; k++)
        str[len++] = '0';
    memcpy(str + len, digits, (size_t)n_digits + 1);
    len += n_digits;
    if (cut_zeros) {
        while (str[len - 1] == '0')
            len--;
        if (str[len - 1] == '.')
            len--;
        str[len] = '\0';
    }
    return 0;
}

int tov__str_put_double(double x, const char *fmt, char *buf)
{
    TOV_CHECK_PTR(buf, TOV_STR_ERR_ARG);
    if (!TOV_PTR_OK(fmt))
        fmt = "%.6f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(buf, STR_PUT_DOUBLE_LEN, fmt, x);
#pragma GCC diagnostic pop
    /* Only a fixed-point tail is cut: the zeros of an exponent stay. */
    char *point = strchr(buf, '.');
    if (point == nullptr || point[1 + strspn(point + 1, "0123456789")] != '\0')
        return 0;
    size_t len = strlen(buf);
    while (len > (size_t)(point - buf) + 1 && buf[len - 1] == '0')
        len--;
    if (len == (size_t)(point - buf) + 1)
        len--;
    buf[len] = '\0';
    return 0;
}

/* ---- dates and times ------------------------------------------------------------ */

/* strftime of the local time of t into out (STR_TIME_LEN bytes); "" when the
 * time cannot be converted or the text does not fit. */
static const char *str_format_time(char *out, int t, const char *fmt)
{
    time_t when = (time_t)t;
    struct tm local;
    out[0] = '\0';
    if (localtime_r(&when, &local) == nullptr)
        return out;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (strftime(out, STR_TIME_LEN, fmt, &local) == 0)
        out[0] = '\0';
#pragma GCC diagnostic pop
    return out;
}

const char *tov__str_conv_date(int time, int format, bool four_digit_year)
{
    static thread_local char date[STR_TIME_LEN];
    date[0] = '\0';
    if (time == 0)
        return date;
    if (time == -6) {
        const char *today = tov__nls_nlst(TOV_STR_MSG("today"));
        if (strlen(today) >= STR_TIME_LEN)
            tov__log_assert("(int)strlen(today) < 20", __FILE__, __LINE__);
        tov__str_ncpy(date, today, STR_TIME_LEN - 1);
        return date;
    }
    if (time < 0) {
        strcpy(date, "??????");
        return date;
    }
    const char *fmt;
    switch (format) {
    case 1:
        fmt = four_digit_year ? "%m/%d/%Y" : "%m/%d/%y";
        break;
    case 2:
        fmt = four_digit_year ? "%d/%m/%Y" : "%d/%m/%y";
        break;
    case 3:
        fmt = four_digit_year ? "%d %b %Y" : "%d %b %y";
        break;
    case 4:
        fmt = four_digit_year ? "%Y/%m/%d" : "%y/%m/%d";
        break;
    case 5:
        fmt = four_digit_year ? "%Y%m%d" : "%y%m%d";
        break;
    case 6:
        fmt = "%x";
        break;
    default:
        fmt = "%d/%m/%Y";
        break;
    }
    return str_format_time(date, time, fmt);
}

const char *tov__str_conv_time(int time, int format)
{
    static thread_local char text[STR_TIME_LEN];
    const char *fmt;
    switch (format) {
    case 1:
        fmt = "%I:%M %p";
        break;
    case 3:
        fmt = "%I:%M:%S %p";
        break;
    case 4:
        fmt = "%H:%M:%S";
        break;
    case 5:
        fmt = "%H%M%S";
        break;
    case 6:
        fmt = "%X";
        break;
    default:
        fmt = "%H:%M";
        break;
    }
    return str_format_time(text, time, fmt);
}

/* ---- formatted appends ------------------------------------------------------------ */

/* The door check of the formatted-append buffer, whose record the caller
 * owns: the text's length lies inside the buffer, and the buffer is there
 * exactly when room is claimed.  0, or 1 after one record naming the failed
 * condition; the record is then left as it was. */
static int str_buffer_check(const str_sprintf *rec)
{
    TOV_CHECK(rec->len >= 0 && rec->len <= rec->alloc, "rec->len >= 0 && rec->len <= rec->alloc",
              TOV_STR_ERR_ARG);
    TOV_CHECK(rec->alloc > 0 ? TOV_PTR_OK(rec->line) : rec->line == nullptr,
              "rec->alloc > 0 ? ((unsigned int)(rec->line) > 1000) : rec->line == ((void *)0)", TOV_STR_ERR_ARG);
    return 0;
}

#define CHECK_BUFFER(rec)                                  \
    do {                                                   \
        int buffer_status_ = str_buffer_check(rec);        \
        if (buffer_status_ != 0)                           \
            return buffer_status_; /* its record only */   \
    } while (0)

int tov__str_reinit_sprintf(str_sprintf *rec)
{
    TOV_CHECK_PTR(rec, TOV_STR_ERR_ARG);
    CHECK_BUFFER(rec);
    if (rec->line == nullptr)
        return tov__str_init_sprintf(rec);
    rec->line[0] = '\0';
    rec->len = 0;
    return 0;
}

/* Appends the formatted piece whole, growing the buffer as needed. */
static int str_add_vsprintf(str_sprintf *rec, const char *fmt, va_list ap)
{
    va_list measure;
    va_copy(measure, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int piece = vsnprintf(nullptr, 0, fmt, measure);
#pragma GCC diagnostic pop
    va_end(measure);
    TOV_CHECK(piece >= 0, "piece >= 0", TOV_STR_ERR_ARG);
    long long need = (long long)rec->len + piece + 1;
    if (need >= rec->alloc) {
        long long step = 2LL * rec->alloc;
        if (step > STR_SPRINTF_STEP_CAP)
            step = STR_SPRINTF_STEP_CAP;
        long long least = (long long)rec->len + piece + STR_SPRINTF_EXTRA;
        if (step < least)
            step = least;
        long long new_alloc = (long long)rec->alloc + step;
        char *line = new_alloc <= INT_MAX ? (char *)TOV_REALLOC(rec->line, new_alloc) : nullptr;
        if (!TOV_PTR_OK(line)) {
            tov__str_free_sprintf(rec);
            return TOV_STR_ERR_MEM;
        }
        if (rec->line == nullptr)
            line[0] = '\0';
        rec->line = line;
        rec->alloc = (int)new_alloc;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(rec->line + rec->len, (size_t)(rec->alloc - rec->len), fmt, ap);
#pragma GCC diagnostic pop
    rec->len += piece;
    return 0;
}

int tov__str_add_sprintf(str_sprintf *rec, const char *fmt, ...)
{
    TOV_CHECK_PTR(rec, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(fmt, TOV_STR_ERR_ARG);
    CHECK_BUFFER(rec);
    va_list ap;
    va_start(ap, fmt);
    int status = str_add_vsprintf(rec, fmt, ap);
    va_end(ap);
    return status;
}

int tov__str_add_sprintf_dynamic(str_sprintf *rec, int max_len, const char *fmt, ...)
{
    (void)max_len; /* the piece is measured; nothing is cut at max_len */
    TOV_CHECK_PTR(rec, TOV_STR_ERR_ARG);
    TOV_CHECK_PTR(fmt, TOV_STR_ERR_ARG);
    CHECK_BUFFER(rec);
    va_list ap;
    va_start(ap, fmt);
    int status = str_add_vsprintf(rec, fmt, ap);
    va_end(ap);
    return status;
}
