/* Loaded into a build (LD_PRELOAD), makes it run as on a machine with less memory: the number of
 * physical pages the C library reports is that of LESS_MEMORY_MB megabytes. GCC, for one, sizes
 * its garbage collection by it.
 *   cc -shared -fPIC -o less-memory.so less-memory.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

long sysconf(int name)
{
    static long (*real)(int);
    if (!real)
        real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
    const char *megabytes = getenv("LESS_MEMORY_MB");
    if (name == _SC_PHYS_PAGES && megabytes)
        return atol(megabytes) * 1024L * 1024L / real(_SC_PAGESIZE);
    return real(name);
}
