// Stand-in for Darwin's <xlocale.h>, which libc++ includes on Apple targets
// for the C functions that take a locale. glibc has locale_t but declares
// the strto*_l family only for _GNU_SOURCE and has no printf or scanf with
// a locale at all; they are declared here as Darwin declares them. Nothing
// is linked, so declarations are all that is needed.
#ifndef TAVI_STANDIN_XLOCALE_H
#define TAVI_STANDIN_XLOCALE_H
#include <locale.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
int snprintf_l(char*, size_t, locale_t, const char*, ...);
int asprintf_l(char**, locale_t, const char*, ...);
int sscanf_l(const char*, locale_t, const char*, ...);
long long strtoll_l(const char*, char**, int, locale_t);
unsigned long long strtoull_l(const char*, char**, int, locale_t);
float strtof_l(const char*, char**, locale_t);
double strtod_l(const char*, char**, locale_t);
long double strtold_l(const char*, char**, locale_t);
#ifdef __cplusplus
}
#endif
#endif
