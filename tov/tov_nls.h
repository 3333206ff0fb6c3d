/*
 * tov_nls.h -- message keys.
 *
 * A message key is "@$@#" source "@$@#" group "@$@#" line "@$@#" English
 * text (TOV_MSG builds one).  Until the message catalogue is loaded, every key
 * reads as its English text.
 */
#ifndef TOV_NLS_H
#define TOV_NLS_H

#include "tov/tov_api.h"

TOV_BEGIN_DECLS

/* The current language's text for a key; a text that is no key comes back
 * unchanged (the same pointer). */
TOV_API const char *tov__nls_nlst(const char *text);

TOV_END_DECLS

#endif
