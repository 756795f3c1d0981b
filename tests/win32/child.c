/* A helper process for the Windows tests.
 *   child event    creates the stop event "zoevent<pid>" and waits for it:
 *                  exit 0 when it was set, 1 after 20 s without it
 *   child sleep    waits 20 s, then exits 0 (kill ends it first)
 *   child hold F   opens F without delete or write sharing, holds it until
 *                  standard input ends
 *   child lock F   takes zoLockFile(F), holds it until standard input ends
 * Each mode writes "ready" on standard output once it is set up. The parent
 * ends the holds itself: a fixed hold could run out before the parent's
 * first try on a loaded machine. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "zudiri.h"

static void ready(void) {
  fputs("ready\n", stdout);
  fflush(stdout);
}

static void wait_for_release(void) {
  while (getchar() != EOF) {
  }
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "event") == 0) {
    char name[32];
    HANDLE event;
    snprintf(name, sizeof name, "zoevent%lu", GetCurrentProcessId());
    event = CreateEventA(NULL, TRUE, FALSE, name);
    if (event == NULL) return 2;
    ready();
    return WaitForSingleObject(event, 20000) == WAIT_OBJECT_0 ? 0 : 1;
  }
  if (argc >= 2 && strcmp(argv[1], "sleep") == 0) {
    ready();
    Sleep(20000);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "hold") == 0) {
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 2;
    ready();
    wait_for_release();
    CloseHandle(file);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "lock") == 0) {
    int fd = zoLockFile(argv[2], 1);
    if (fd < 0) return 2;
    ready();
    wait_for_release();
    zoUnLockFile(fd);
    return 0;
  }
  return 3;
}
