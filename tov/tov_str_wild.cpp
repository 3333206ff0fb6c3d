/*
 * tov_str_wild.cpp -- wildcard and filter matching of names.
 */
#include "tov/tov_str.h"

#include <string.h>

#include "tov/tov_assert.h"
#include "tov/tov_i18n.h"
#include "tov/tov_mem.h"
#include "tov/tov_regexp.h"

enum { STR_WILD_MAX = 7000 }; /* both texts of a wildcard match are shorter */

bool tov__str_is_wild(const char *pattern)
{
    if (!TOV_PTR_OK(pattern) || pattern[0] == '\0')
        return true;
    return pattern[0] == '~' || strchr(pattern, '*') != nullptr;
}

/* True when the text holds a one-byte character '*'. */
static bool str_has_star(const char *s)
{
    for (const char *p = s; *p != '\0';) {
        int len = tov__i18n_mbLen(p);
        if (len == 1 && *p == '*')
            return true;
        p += len;
    }
    return false;
}

bool tov__str_cmp_w(const char *text, const char *wild)
{
    TOV_CHECK_PTR(text, false);
    TOV_CHECK_PTR(wild, false);
    char my_wild[STR_WILD_MAX], my_text[STR_WILD_MAX];
    size_t wild_len = strlen(wild), text_len = strlen(text);
    TOV_CHECK(wild_len < sizeof my_wild, "wild_len < sizeof(my_wild)", false);
    TOV_CHECK(text_len < sizeof my_text, "text_len < sizeof(my_text)", false);
    /* Anchors come from the pattern as given, before trimming. */
    bool starts_star = wild[0] == '*';
    bool ends_star = wild_len > 0 && wild[wild_len - 1] == '*';
    tov__str_lower_copy(my_wild, wild);
    tov__str_lower_copy(my_text, text);
    tov__str_trim(my_wild);
    if (!str_has_star(my_wild)) {
        tov__str_trim(my_text);
        return strcmp(my_text, my_wild) == 0;
    }
    const char *pos = my_text;
    const char *last_piece = nullptr, *last_found = nullptr;
    char *save = nullptr;
    for (char *piece = strtok_r(my_wild, "*", &save); piece != nullptr;
         piece = strtok_r(nullptr, "*", &save)) {
        const char *found = tov__str_strstr(pos, piece);
        if (found == nullptr)
            return false;
        if (last_piece == nullptr && !starts_star && found != my_text)
            return false;
        last_piece = piece;
        last_found = found;
        pos = found + strlen(piece);
    }
    if (ends_star || last_piece == nullptr)
        return true;
    /* The last piece must end the text: take its last occurrence from where
     * it was first found, overlapping ones included ("*aa" matches "aaa"). */
    bool single = tov_str_single_byte();
    for (;;) {
        const char *from = last_found + (single ? 1 : tov__i18n_mbLen(last_found));
        const char *next = *last_found != '\0' ? tov__str_strstr(from, last_piece) : nullptr;
        if (next == nullptr)
            break;
        last_found = next;
    }
    return last_found + strlen(last_piece) == my_text + strlen(my_text);
}

/*
 * The last "~" filter and its program.  A pattern of more than
 * STR_REG_CACHE_MAX characters is compiled on every call and leaves the
 * cached text empty, so the program in the cache always belongs to the text
 * in the cache.  A pattern that does not compile keeps a null program and
 * matches nothing until another pattern comes.
 */
enum { STR_REG_CACHE_MAX = 64 };
struct str_reg_cache {
    char text[STR_REG_CACHE_MAX + 1];
    prog *program;
    /* The program goes back to the memory service when its thread ends. */
    ~str_reg_cache()
    {
        if (program != nullptr)
            TOV_FREE(program);
    }
};
static thread_local str_reg_cache str_reg;

static bool str_cmp_expression(const char *text, const char *pattern)
{
    if (strcmp(pattern, str_reg.text) != 0) {
        if (str_reg.program != nullptr) {
            TOV_FREE(str_reg.program);
            str_reg.program = nullptr;
        }
        if (strlen(pattern) <= STR_REG_CACHE_MAX)
            strcpy(str_reg.text, pattern);
        else
            str_reg.text[0] = '\0';
        tov__regexp_comp(pattern + 1, &str_reg.program);
    }
    if (str_reg.program == nullptr)
        return false;
    int matched = 0;
    tov__regexp_exec(str_reg.program, text, &matched);
    return matched != 0;
}

bool tov__str_cmp_reg(const char *text, const char *pattern)
{
    if (!TOV_PTR_OK(pattern) || pattern[0] == '\0' || strcmp(pattern, "*") == 0)
        return true;
    TOV_CHECK_PTR(text, false);
    if (pattern[0] == '~')
        return str_cmp_expression(text, pattern);
    if (strchr(pattern, '*') != nullptr)
        return tov__str_cmp_w(text, pattern);
    return tov__str_cmp_nc(text, pattern) == 0;
}
