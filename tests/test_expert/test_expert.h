#pragma once
/* Control functions of the test expert module (quillomate.so under
   tests/): it exports the engine callbacks, serves a given text and define
   list, records every call and collects the chunks. Written in C so that the
   module unloads cleanly between tests. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestExpertState {
  /* What the engine is served. */
  const char* source;
  size_t sourceLength;
  const char* defineList;       /* copied whole, up to 1024 bytes */
  int32_t forcedCount;          /* >= 0: RequestData answers this count */
  bool writeDataResult;         /* what WriteData answers */
  /* What happened: one letter a call, R(equestData), D(efineList), W(riteData). */
  char calls[4096];
  size_t callCount;
  /* The chunks, concatenated, and each chunk's length and source count. */
  char* output;
  size_t outputLength;
  size_t outputCapacity;
  int32_t chunkLengths[65536];
  int32_t chunkSourceBytes[65536];
  size_t chunkCount;
  bool chunksZeroTerminated;   /* every chunk had a zero byte after it */
} TestExpertState;

/* Resets the state and returns it; the output buffer is kept for the next
   run, so a run does not pay for growing it again. */
typedef TestExpertState* (*TestExpertResetFn)(void);
/* Frees the output buffer. */
typedef void (*TestExpertReleaseFn)(void);

#ifdef __cplusplus
}
#endif
