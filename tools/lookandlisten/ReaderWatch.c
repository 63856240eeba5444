// Reader threads (the CD reader, the "/M" WAV stream's decoder) are the threads besides the UI
// whose progress the mix depends on. File reads and condition waits are wrapped to tell when
// they have caught up: a wait a reader enters after a given moment means that, at that moment
// or later, it found nothing more to read.

#define _GNU_SOURCE
#include "ReaderWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef size_t (*FreadFn)(void*, size_t, size_t, FILE*);
typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);
typedef int (*ClockwaitFn)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
typedef int (*TimedwaitFn)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
typedef int (*WaitFn)(pthread_cond_t*, pthread_mutex_t*);
typedef int (*SignalFn)(pthread_cond_t*);

enum { kMaxWatched = 256 };

static FreadFn g_fread;
static ReadFn g_read;
static PreadFn g_pread;
static PreadFn g_pread64;
static ClockwaitFn g_clockwait;
static TimedwaitFn g_timedwait;
static WaitFn g_wait;
static SignalFn g_signal;
static SignalFn g_broadcast;
static struct {
    dev_t dev;
    ino_t ino;
} g_watched[kMaxWatched];
static int g_watchedCount;
static atomic_int g_readerKnown;
static atomic_uint_least64_t g_readerWaits;
// A reader in a wait without a timeout has nothing to do until someone signals it; these say
// whether one is in such a wait and how often its condition was signalled since it began.
static _Atomic(pthread_cond_t*) g_idleCond;
static atomic_int g_idleWaiting;
static atomic_uint_least64_t g_idleSignals;
static __thread int t_thread; // 0 not looked at yet, 1 the main thread, 2 another, 3 a reader

// LOOKANDLISTEN_READ_LIST names a file listing, one a line, the files whose readers count.
__attribute__((constructor)) static void resolveWrapped(void)
{
    g_fread = (FreadFn)dlsym(RTLD_NEXT, "fread");
    g_read = (ReadFn)dlsym(RTLD_NEXT, "read");
    g_pread = (PreadFn)dlsym(RTLD_NEXT, "pread");
    g_pread64 = (PreadFn)dlsym(RTLD_NEXT, "pread64");
    g_clockwait = (ClockwaitFn)dlsym(RTLD_NEXT, "pthread_cond_clockwait");
    // The unversioned names would find the old condition-variable ABI.
    g_timedwait = (TimedwaitFn)dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2");
    g_wait = (WaitFn)dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2");
    g_signal = (SignalFn)dlvsym(RTLD_NEXT, "pthread_cond_signal", "GLIBC_2.3.2");
    g_broadcast = (SignalFn)dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2");
    const char* listPath = getenv("LOOKANDLISTEN_READ_LIST");
    FILE* list = listPath && *listPath ? fopen(listPath, "r") : NULL;
    if (!list)
        return;
    char line[4096];
    while (g_watchedCount < kMaxWatched && fgets(line, sizeof line, list)) {
        line[strcspn(line, "\n")] = 0;
        struct stat st;
        if (*line && stat(line, &st) == 0) {
            g_watched[g_watchedCount].dev = st.st_dev;
            g_watched[g_watchedCount].ino = st.st_ino;
            ++g_watchedCount;
        }
    }
    fclose(list);
}

// A thread other than the main one that reads a watched file becomes a reader for good.
static void noteRead(int fd)
{
    if (t_thread == 0)
        t_thread = syscall(SYS_gettid) == getpid() ? 1 : 2;
    if (t_thread != 2 || fd < 0 || g_watchedCount == 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    for (int i = 0; i < g_watchedCount; ++i) {
        if (g_watched[i].dev == st.st_dev && g_watched[i].ino == st.st_ino) {
            t_thread = 3;
            atomic_store(&g_readerKnown, 1);
            return;
        }
    }
}

static void noteWait(void)
{
    if (t_thread == 3)
        atomic_fetch_add(&g_readerWaits, 1);
}

size_t fread(void* ptr, size_t size, size_t n, FILE* stream)
{
    noteRead(fileno(stream));
    return g_fread(ptr, size, n, stream);
}

ssize_t read(int fd, void* buf, size_t count)
{
    noteRead(fd);
    return g_read(fd, buf, count);
}

// Disc images are read at offsets.
ssize_t pread(int fd, void* buf, size_t count, off_t offset)
{
    if (!g_pread)
        g_pread = (PreadFn)dlsym(RTLD_NEXT, "pread");
    noteRead(fd);
    return g_pread(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset)
{
    if (!g_pread64)
        g_pread64 = (PreadFn)dlsym(RTLD_NEXT, "pread64");
    noteRead(fd);
    return g_pread64(fd, buf, count, offset);
}

// Counted before the wait, while the caller still holds its mutex.
int pthread_cond_clockwait(
    pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* abstime)
{
    noteWait();
    return g_clockwait(cond, mutex, clock, abstime);
}

int pthread_cond_timedwait(
    pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* abstime)
{
    noteWait();
    return g_timedwait(cond, mutex, abstime);
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex)
{
    if (t_thread != 3)
        return g_wait(cond, mutex);
    atomic_store(&g_idleCond, cond);
    atomic_store(&g_idleSignals, 0);
    atomic_store(&g_idleWaiting, 1);
    noteWait();
    const int result = g_wait(cond, mutex);
    atomic_store(&g_idleWaiting, 0);
    return result;
}

int pthread_cond_signal(pthread_cond_t* cond)
{
    if (cond == atomic_load(&g_idleCond))
        atomic_fetch_add(&g_idleSignals, 1);
    return g_signal(cond);
}

int pthread_cond_broadcast(pthread_cond_t* cond)
{
    if (cond == atomic_load(&g_idleCond))
        atomic_fetch_add(&g_idleSignals, 1);
    return g_broadcast(cond);
}

int lookandlisten_reader_known(void) { return atomic_load(&g_readerKnown); }

uint64_t lookandlisten_reader_waits(void) { return atomic_load(&g_readerWaits); }

int lookandlisten_reader_idle(void)
{
    return atomic_load(&g_idleWaiting) && atomic_load(&g_idleSignals) == 0;
}
