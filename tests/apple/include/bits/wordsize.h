// Stand-in for glibc's <bits/wordsize.h>. Debian ships only its x86-64 copy,
// which calls every other CPU 32-bit; both Macs (arm64 and x86_64) are LP64.
#define __WORDSIZE 64
#define __WORDSIZE_TIME64_COMPAT32 1
#define __SYSCALL_WORDSIZE 64
