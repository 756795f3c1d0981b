/* Unix-style code built against the library's POSIX spellings alone: no
 * system header for directories, locks, time or signals is included. */
#include <string.h>

#include "zudiri/posix.h"

static int failed(const char *what) {
  fprintf(stderr, "posix layer: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  char path[ZO_MAX_PATH];
  DIR *dir;
  struct dirent *entry;
  struct timeval tv;
  struct timezone tz;
  FILE *file;
  int count = 0, found = 0, fd;
  int priority = LOG_ERR | LOG_DAEMON;

  /* The work directory is removed first, so one left over from an earlier run cannot make the
     creation fail. */
  if (argc < 2) return failed("usage: posix_layer WORKDIR");
  zoRemoveDirectory(argv[1]);
  if (zoCreateDirectory(argv[1]) != 0) return failed("create directory");
  snprintf(path, sizeof path, "%s/a.txt", argv[1]);
  file = fopen(path, "w");
  if (file == NULL) return failed("create file");
  fclose(file);

  dir = opendir(argv[1]);
  if (dir == NULL) return failed("opendir");
  /* This layer gives d_off as the entry's place in reading order, counting from 1; a directory
     holding only a.txt must yield three entries. */
  while ((entry = readdir(dir)) != NULL) {
    ++count;
    if (entry->d_off != count) return failed("d_off");
    if (strcmp(entry->d_name, "a.txt") == 0) found = 1;
  }
  if (closedir(dir) != 0 || count != 3 || !found) return failed("walk");

  /* zoLockFile returns a descriptor already locked: flock must unlock it and then take an
     exclusive lock without blocking, and an operation naming neither a lock nor an unlock must be
     refused with -1. */
  fd = zoLockFile(path, 1);
  if (fd < 0) return failed("lock file");
  if (flock(fd, LOCK_UN) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return failed("flock");
  if (flock(fd, LOCK_NB) != -1) return failed("flock operation check");
  zoUnLockFile(fd);

  if (gettimeofday(&tv, &tz) != 0 || tv.tv_usec < 0 || tv.tv_usec > 999999)
    return failed("gettimeofday");
  /* A pid of 0 names the caller's process group, which this kill must refuse. */
  if (kill(0, 0) != -1) return failed("kill of a process group");

  /* The system log names resolve; calling them is the system log's test. */
  (void)sizeof(&openlog);
  (void)sizeof(&syslog);
  (void)sizeof(&closelog);
  (void)priority;
  (void)LOG_PID;

  if (zoRemoveDirectory(argv[1]) != 0) return failed("remove directory");
  return 0;
}
