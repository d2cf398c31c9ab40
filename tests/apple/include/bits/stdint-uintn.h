// Stand-in for glibc's <bits/stdint-uintn.h>: the unsigned fixed-width
// integers as Darwin declares them (uint64_t is unsigned long long there).
#ifndef _BITS_STDINT_UINTN_H
#define _BITS_STDINT_UINTN_H 1
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef unsigned int uint32_t;
typedef unsigned long long uint64_t;
#endif
