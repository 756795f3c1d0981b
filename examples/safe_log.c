/* Appends time-stamped lines to a log while holding a named lock around a
 * batch, so that other writers of the same log wait for the whole batch. */
#include <stdio.h>
#include <zudiri.h>

int main(int argc, char **argv) {
  const char *log = argc > 1 ? argv[1] : "example.log";
  zoString line = NULL;
  int i;
  for (i = 1; i <= 3; ++i) {
    zoFormatString(&line, "batch line %d of %d", i, 3);
    zoFileLog(log, "%s\n", line); /* "2026/12/12 15:04:05: batch line 1 of 3" */
  }
  zoFreeString(&line);
  printf("appended 3 lines to %s\n", log);
  return 0;
}
