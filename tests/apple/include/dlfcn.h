// Stand-in for Darwin's <dlfcn.h>. The loader's modes and handles have other
// values on a Mac (RTLD_GLOBAL is 8 there, 256 in glibc; RTLD_DEFAULT is -2
// there, 0 in glibc), and the backend relies on the Mac's.
#ifndef TAVI_STANDIN_DLFCN_H
#define TAVI_STANDIN_DLFCN_H
#ifdef __cplusplus
extern "C" {
#endif
#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
#define RTLD_LOCAL 0x4
#define RTLD_GLOBAL 0x8
#define RTLD_NOLOAD 0x10
#define RTLD_NODELETE 0x80
#define RTLD_FIRST 0x100
#define RTLD_NEXT ((void*)-1)
#define RTLD_DEFAULT ((void*)-2)
#define RTLD_SELF ((void*)-3)
#define RTLD_MAIN_ONLY ((void*)-5)
typedef struct dl_info {
  const char* dli_fname;
  void* dli_fbase;
  const char* dli_sname;
  void* dli_saddr;
} Dl_info;
void* dlopen(const char* path, int mode);
void* dlsym(void* handle, const char* symbol);
const char* dlerror(void);
int dlclose(void* handle);
int dladdr(const void* address, Dl_info* info);
#ifdef __cplusplus
}
#endif
#endif
