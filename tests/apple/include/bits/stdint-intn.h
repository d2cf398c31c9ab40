// Stand-in for glibc's <bits/stdint-intn.h>: the signed fixed-width integers
// as Darwin's <sys/_types/_int64_t.h> and friends declare them. int64_t is
// long long on a Mac and long in glibc, so an overload set or a send that
// takes one but is given the other compiles on Linux and fails on a Mac.
#ifndef _BITS_STDINT_INTN_H
#define _BITS_STDINT_INTN_H 1
typedef signed char int8_t;
typedef short int16_t;
typedef int int32_t;
typedef long long int64_t;
#endif
