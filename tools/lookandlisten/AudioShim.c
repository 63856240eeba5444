// Preloaded over SDL2 so that a run's sound does not depend on thread timing: the program's
// output engine opens, pauses, locks and closes "devices" here as it would SDL's, but no audio
// thread runs. The driver calls the captured callback itself, a fixed number of periods after
// each scripted step, on the UI thread, and every period goes to the recording in the
// device's own format (raw samples, no header: what SDL's disk driver writes). SDL itself is
// still initialised (with the disk driver), so the engine runs as it does in the tests.

#define _GNU_SOURCE
#include "AudioShim.h"

#include <SDL.h>

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { kMaxDevices = 16, kMaxPeriodBytes = 1 << 20 };

typedef struct {
    int used; // opened and not yet closed
    int paused;
    SDL_AudioCallback callback;
    void* userdata;
    SDL_AudioSpec spec;
    pthread_mutex_t lock; // what SDL_LockAudioDevice takes; held around every callback
} Device;

static pthread_mutex_t g_table = PTHREAD_MUTEX_INITIALIZER;
static Device g_devices[kMaxDevices];
static SDL_AudioSpec g_lastSpec; // of the last open: the recording's format
static int g_everOpened;
static int g_mostOpen;

// The engine closes an idle device by the wall clock. Between periods the run has no clock of
// its own, so a close that comes long after the last period may have cut a sound that was
// still playing: the run says so instead of recording the silence.
static struct timespec g_lastPeriod;
static int g_periodsRendered;
static int g_lateClose;
static const double kLateCloseSeconds = 1.0;

static FILE* g_recording;
static uint64_t g_recorded;
static uint8_t g_period[kMaxPeriodBytes];

static void initLocks(void)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE); // as SDL's device lock
    for (int i = 0; i < kMaxDevices; ++i)
        pthread_mutex_init(&g_devices[i].lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

static void initDevices(void)
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, initLocks);
}

static Device* deviceOf(SDL_AudioDeviceID id)
{
    initDevices();
    if (id < 1 || id > kMaxDevices)
        return NULL;
    return &g_devices[id - 1];
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
    const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int allowed_changes)
{
    (void)device;
    initDevices();
    if (iscapture || !desired || !desired->callback)
        return 0;
    SDL_AudioSpec spec = *desired;
    // The device's own format: 44100 Hz signed 16-bit, wherever the caller lets it choose.
    if (allowed_changes & SDL_AUDIO_ALLOW_FREQUENCY_CHANGE)
        spec.freq = 44100;
    if (allowed_changes & SDL_AUDIO_ALLOW_FORMAT_CHANGE)
        spec.format = AUDIO_S16LSB;
    if (spec.samples == 0)
        spec.samples = 1024;
    if (spec.channels == 0)
        spec.channels = 2;
    spec.silence
        = (spec.format == AUDIO_U8 || spec.format == AUDIO_U16LSB || spec.format == AUDIO_U16MSB)
        ? 0x80
        : 0;
    spec.size = (Uint32)spec.samples * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8);
    if (spec.size == 0 || spec.size > kMaxPeriodBytes)
        return 0;

    pthread_mutex_lock(&g_table);
    SDL_AudioDeviceID id = 0;
    for (int i = 0; i < kMaxDevices && id == 0; ++i) {
        if (g_devices[i].used)
            continue;
        Device* d = &g_devices[i];
        pthread_mutex_lock(&d->lock);
        d->used = 1;
        d->paused = 1; // SDL opens devices paused
        d->callback = spec.callback;
        d->userdata = spec.userdata;
        d->spec = spec;
        pthread_mutex_unlock(&d->lock);
        g_lastSpec = spec;
        g_everOpened = 1;
        id = (SDL_AudioDeviceID)(i + 1);
    }
    pthread_mutex_unlock(&g_table);
    if (id != 0 && obtained)
        *obtained = spec;
    return id;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID id, int pause_on)
{
    Device* d = deviceOf(id);
    if (!d)
        return;
    pthread_mutex_lock(&d->lock); // so a pause returns once a running callback has finished
    d->paused = pause_on != 0;
    pthread_mutex_unlock(&d->lock);
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID id)
{
    Device* d = deviceOf(id);
    if (!d)
        return SDL_AUDIO_STOPPED;
    pthread_mutex_lock(&d->lock);
    const SDL_AudioStatus status = !d->used ? SDL_AUDIO_STOPPED
        : d->paused                         ? SDL_AUDIO_PAUSED
                                            : SDL_AUDIO_PLAYING;
    pthread_mutex_unlock(&d->lock);
    return status;
}

void SDL_LockAudioDevice(SDL_AudioDeviceID id)
{
    Device* d = deviceOf(id);
    if (d)
        pthread_mutex_lock(&d->lock);
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID id)
{
    Device* d = deviceOf(id);
    if (d)
        pthread_mutex_unlock(&d->lock);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID id)
{
    Device* d = deviceOf(id);
    if (!d)
        return;
    pthread_mutex_lock(&g_table);
    if (g_periodsRendered) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double since = (double)(now.tv_sec - g_lastPeriod.tv_sec)
            + (double)(now.tv_nsec - g_lastPeriod.tv_nsec) / 1e9;
        if (since >= kLateCloseSeconds)
            g_lateClose = 1;
    }
    pthread_mutex_lock(&d->lock);
    d->used = 0;
    d->callback = NULL;
    pthread_mutex_unlock(&d->lock);
    pthread_mutex_unlock(&g_table);
}

int lookandlisten_record_to(const char* path)
{
    if (g_recording)
        fclose(g_recording);
    g_recording = fopen(path, "wb");
    g_recorded = 0;
    return g_recording != NULL;
}

size_t lookandlisten_render_period(void)
{
    initDevices();
    pthread_mutex_lock(&g_table);
    if (!g_everOpened) {
        pthread_mutex_unlock(&g_table);
        return 0;
    }
    Device* playing = NULL;
    int open = 0;
    for (int i = 0; i < kMaxDevices; ++i) {
        Device* d = &g_devices[i];
        if (!d->used)
            continue;
        ++open;
        if (!playing && !d->paused)
            playing = d;
    }
    if (open > g_mostOpen)
        g_mostOpen = open;
    size_t bytes = g_lastSpec.size;
    if (playing) {
        pthread_mutex_lock(&playing->lock);
        pthread_mutex_unlock(&g_table);
        bytes = playing->spec.size;
        memset(g_period, playing->spec.silence, bytes);
        if (!playing->paused && playing->callback)
            playing->callback(playing->userdata, g_period, (int)bytes);
        pthread_mutex_unlock(&playing->lock);
    } else {
        pthread_mutex_unlock(&g_table);
        memset(g_period, g_lastSpec.silence, bytes);
    }
    pthread_mutex_lock(&g_table);
    clock_gettime(CLOCK_MONOTONIC, &g_lastPeriod);
    g_periodsRendered = 1;
    pthread_mutex_unlock(&g_table);
    if (g_recording) {
        fwrite(g_period, 1, bytes, g_recording);
        fflush(g_recording);
    }
    g_recorded += bytes;
    return bytes;
}

uint64_t lookandlisten_recorded(void) { return g_recorded; }

void lookandlisten_format(int* rate, int* channels, int* bytesPerSample, int* periodFrames)
{
    pthread_mutex_lock(&g_table);
    *rate = g_everOpened ? g_lastSpec.freq : 0;
    *channels = g_everOpened ? g_lastSpec.channels : 0;
    *bytesPerSample = g_everOpened ? SDL_AUDIO_BITSIZE(g_lastSpec.format) / 8 : 0;
    *periodFrames = g_everOpened ? g_lastSpec.samples : 0;
    pthread_mutex_unlock(&g_table);
}

int lookandlisten_most_open(void) { return g_mostOpen; }

int lookandlisten_late_close(void)
{
    pthread_mutex_lock(&g_table);
    const int late = g_lateClose;
    pthread_mutex_unlock(&g_table);
    return late;
}
