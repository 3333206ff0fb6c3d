/*
 * tov_nls.cpp -- message keys.
 *
 * No catalogue is loaded yet, so a key reads as its English text: the part
 * after the fourth "@$@#" marker.  A text that is no key comes back unchanged.
 */
#include "tov/tov_nls.h"

#include <string.h>

#include "tov/tov_assert.h"

static const char nls_marker[] = "@$@#";
enum { NLS_MARKER_LEN = sizeof(nls_marker) - 1 };

const char *tov__nls_nlst(const char *text)
{
    if (!TOV_PTR_OK(text) || strncmp(text, nls_marker, NLS_MARKER_LEN) != 0)
        return text;
    const char *p = text;
    for (int i = 0; i < 3; i++) {
        p = strstr(p + NLS_MARKER_LEN, nls_marker);
        if (p == nullptr) {
            tov__log_assert_quiet("status == 0", __FILE__, __LINE__);
            tov__log_write("ERROR", "Problems to cut string - %s", text);
            return text;
        }
    }
    return p + NLS_MARKER_LEN;
}
