/* A host program in plain C that returns from main while a queued PLU
 * download is still sending its blocks, with the library loaded and its
 * worker busy: the process must end as quietly as one that waited.
 *
 *   exit-host LIBRARY SCALE-ADDRESS LOCAL-ADDRESS PLU-FILE
 *
 * Exits 0 once the first block went out and main has returned; 2 when the
 * download never got going, 3 when the library cannot be used. */
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tovem_api.h"

static atomic_int g_progress;
static atomic_int g_completed;

static void OnProgress(TovemHandle sender, int32_t position, int32_t max) {
  (void)sender;
  (void)max;
  if (position > 0) atomic_fetch_add(&g_progress, 1);
}

static void OnError(TovemHandle sender, int32_t errid) {
  (void)sender;
  (void)errid;
}

static void OnComplete(TovemHandle sender, TovemBool result) {
  (void)sender;
  (void)result;
  atomic_fetch_add(&g_completed, 1);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: exit-host LIBRARY SCALE-ADDRESS LOCAL-ADDRESS PLU-FILE\n");
    return 3;
  }
  setenv("TOVEM_TEST_LOCAL_ADDRESS", argv[3], 1);
  void* lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "exit-host: %s\n", dlerror());
    return 3;
  }
  TovemHandle(TOVEM_CALL * add_device)(const char*);
  void(TOVEM_CALL * config)(TovemHandle, const char*, const char*, const char*, int32_t, int32_t,
                            TProgressCallback, TErrorCallback, TCompleteCallback);
  TovemBool(TOVEM_CALL * download_plu)(TovemHandle, const char*);
  *(void**)&add_device = dlsym(lib, "_AddDevice");
  *(void**)&config = dlsym(lib, "_Config");
  *(void**)&download_plu = dlsym(lib, "_DownloadPLUData");
  if (!add_device || !config || !download_plu) return 3;

  TovemHandle device = add_device("1");
  config(device, argv[2], "", "1", 9600, 0, OnProgress, OnError, OnComplete);
  download_plu(device, argv[4]);
  for (int i = 0; i < 4000 && atomic_load(&g_progress) == 0; ++i) {
    if (atomic_load(&g_completed) != 0) break;
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  if (atomic_load(&g_progress) == 0 || atomic_load(&g_completed) != 0) {
    fprintf(stderr, "exit-host: the download was not under way\n");
    return 2;
  }
  /* Mid-transfer: the library stays loaded and its worker keeps sending. */
  return 0;
}
