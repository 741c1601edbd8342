/*
 * Plays the host's side of the engine callbacks: it serves the source and define list from one
 * static state and collects the written chunks there. A reset must come before each run, with the
 * served fields filled in after it.
 */
#include "tests/test_expert/test_expert.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static TestExpertState state;

/* Keeps the last byte zero, so calls stays a terminated string; letters past 4095 are dropped. */
static void record(char call) {
  if (state.callCount < sizeof state.calls - 1) state.calls[state.callCount++] = call;
}

EXPORT TestExpertState* TestExpertReset(void) {
  char* output = state.output;
  size_t capacity = state.outputCapacity;
  memset(&state, 0, sizeof state);
  state.output = output;
  state.outputCapacity = capacity;
  if (output) output[0] = '\0';
  /* Zero would count as a forced answer, so "not forced" has to be negative. */
  state.forcedCount = -1;
  state.writeDataResult = true;
  state.chunksZeroTerminated = true;
  return &state;
}

EXPORT void TestExpertRelease(void) {
  free(state.output);
  state.output = NULL;
  state.outputLength = state.outputCapacity = 0;
}

EXPORT int32_t RequestData(char* buffer, int32_t capacity) {
  record('R');
  size_t n = state.sourceLength;
  if (capacity <= 0) return state.forcedCount >= 0 ? state.forcedCount : 0;
  /* A source of 10 bytes with capacity 8 gives 7: one byte stays free, but no terminator is
     written into it. */
  if (n > (size_t)capacity - 1) n = (size_t)capacity - 1;
  if (n) memcpy(buffer, state.source, n);
  return state.forcedCount >= 0 ? state.forcedCount : (int32_t)n;
}

#ifndef TEST_EXPERT_WITHOUT_DEFINE_LIST
EXPORT int32_t RequestDefineList(char* buffer, int32_t capacity) {
  record('D');
  const char* list = state.defineList ? state.defineList : "";
  /* Copies whole, terminator or not, to show the engine's own limit. */
  size_t n = strlen(list) + 1;
  /* "WIN32,VER90" needs 12 bytes; with capacity 8 the buffer gets "WIN32,VE" and no zero. */
  if (n > (size_t)capacity) n = (size_t)capacity;
  memcpy(buffer, list, n);
  return 0;
}
#endif

EXPORT bool WriteData(char* buffer, int32_t length, int32_t sourceBytes) {
  record('W');
  if (buffer[length] != '\0') state.chunksZeroTerminated = false;
  /* The extra byte is for the terminator. A first chunk of 100 bytes allocates (0 + 100 + 1) * 2 =
     202. */
  if (state.outputLength + (size_t)length + 1 > state.outputCapacity) {
    size_t cap = (state.outputCapacity + (size_t)length + 1) * 2;
    state.output = (char*)realloc(state.output, cap);
    state.outputCapacity = cap;
  }
  memcpy(state.output + state.outputLength, buffer, (size_t)length);
  state.outputLength += (size_t)length;
  state.output[state.outputLength] = '\0';
  if (state.chunkCount < sizeof state.chunkLengths / sizeof state.chunkLengths[0]) {
    state.chunkLengths[state.chunkCount] = length;
    state.chunkSourceBytes[state.chunkCount] = sourceBytes;
  }
  state.chunkCount++;
  return state.writeDataResult;
}
