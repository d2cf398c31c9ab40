// Stand-in for glibc's <gnu/stubs.h>, which picks the 32-bit list for any CPU
// but x86-64 (see bits/wordsize.h); both Macs are 64-bit.
#include <gnu/stubs-64.h>
