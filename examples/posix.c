/* The POSIX layer: advisory locks, the time of day, directory streams,
 * signals and the current directory, through functions that build the same
 * way on every system. Works in a private temporary folder it removes
 * again. Returns 0 when every result is the one expected. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zudiri.h>
#if defined(ZO_POSIX_NAMES)
#include <time.h> /* the records gettimeofday takes there */
#endif

static int failed(const char *what) {
  fprintf(stderr, "posix: unexpected result of %s\n", what);
  return 1;
}

/* dir/name into out (ZO_MAX_PATH bytes); -1 when it would not fit. */
static int join(char *out, const char *dir, const char *name) {
  int n = snprintf(out, ZO_MAX_PATH, "%s/%s", dir, name);
  return n > 0 && n < ZO_MAX_PATH ? 0 : -1;
}

static int locks(const char *dir) {
  char path[ZO_MAX_PATH];
  ZoFile *first, *second;
  int a, b, result = 0;
  if (join(path, dir, "shared.dat") != 0) return failed("joining paths");
  /* Two descriptors of one file: a lock taken through one keeps out the
   * other, even in the same process. */
  first = zoNewFile(path, "w+b");
  second = first != NULL ? zoNewFile(path, "r+b") : NULL;
  if (second == NULL) {
    zoFreeFile(&first);
    return failed("zoNewFile");
  }
  a = first->GetFileNo(first);
  b = second->GetFileNo(second);

  //! [zoFlock]
  if (zoFlock(a, ZO_LOCK_EX | ZO_LOCK_NB) != 0) { /* one attempt, no wait */
    result = failed("zoFlock");
  } else {
    errno = 0;
    if (zoFlock(b, ZO_LOCK_EX | ZO_LOCK_NB) != -1 || errno != EACCES) /* held by a */
      result = failed("zoFlock of a held lock");
    zoFlock(a, ZO_LOCK_UN);
    /* Without ZO_LOCK_NB the call would wait up to 9 s for the holder. */
    if (result == 0 && zoFlock(b, ZO_LOCK_EX) != 0) result = failed("zoFlock after release");
    zoFlock(b, ZO_LOCK_UN);
  }
  //! [zoFlock]
  if (result == 0 && zoFlock(a, 3) != -1) result = failed("zoFlock of an unknown operation");
  zoFreeFile(&second);
  zoFreeFile(&first);
  return result;
}

static int time_of_day(void) {
  //! [zoGetTimeOfDay]
#if defined(ZO_POSIX_NAMES)
  /* The Windows DLL exports it as gettimeofday, on the runtime's records. */
  struct timeval now;
  struct timezone zone;
  gettimeofday(&now, &zone);
#else
  ZoTimeval now;
  ZoTimezone zone;
  zoGetTimeOfDay(&now, &zone); /* always 0 */
#endif
  printf("%ld.%06ld s since 1970; %ld s west of UTC%s\n", (long)now.tv_sec, (long)now.tv_usec,
         (long)zone.tz_minuteswest, /* seconds, despite the name */
         zone.tz_dsttime ? ", with daylight-saving time" : "");
  //! [zoGetTimeOfDay]
  if (now.tv_sec <= 0 || now.tv_usec < 0 || now.tv_usec > 999999) return failed("zoGetTimeOfDay");
  return 0;
}

static int directory_stream(const char *dir) {
  char path[ZO_MAX_PATH];
  ZoDirent *entry;
  int entries = 0, found = 0;
  FILE *file;
  if (join(path, dir, "entry.txt") != 0 || (file = fopen(path, "w")) == NULL)
    return failed("making a file");
  fclose(file);

  //! [zoOpenDir]
  ZoDir *stream = zoOpenDir(dir); /* a missing folder gives a stream without entries */
  if (stream == NULL) return failed("zoOpenDir");
  //! [zoOpenDir]
  //! [zoReadDir]
  errno = 0; /* the end leaves errno alone: a failure sets it */
  while ((entry = zoReadDir(stream)) != NULL) {
    ++entries; /* ".", "..", "shared.dat", "entry.txt"; d_off counts them too */
    if (strcmp(entry->d_name, "entry.txt") == 0) found = 1;
  }
  if (errno != 0) return failed("zoReadDir");
  //! [zoReadDir]
  //! [zoCloseDir]
  zoCloseDir(stream);
  //! [zoCloseDir]
  if (entries != 4 || !found) return failed("the directory's entries");
  return 0;
}

static int signals(void) {
  /* A program of our own to signal, started detached. */
#if defined(_WIN32)
  int32_t pid = zoShellExecute("ping -n 30 127.0.0.1");
#else
  int32_t pid = zoShellExecute("sleep 30");
#endif
  if (pid <= 0) return failed("zoShellExecute");
  //! [zoKill]
  if (zoKill(pid, 0) != 0) return failed("zoKill(pid, 0)"); /* it is there */
  /* Signal 15 (or 2) sets the process's stop event "zoevent<pid>" when it
   * made one, so that it stops by itself; otherwise the signal is sent (on
   * Windows the process is ended). */
  if (zoKill(pid, 15) != 0) return failed("zoKill(pid, 15)");
  /* Ids of 0 and below (process groups, every process) are refused. */
  if (zoKill(0, 15) != -1) return failed("zoKill(0, 15)");
  //! [zoKill]
  return 0;
}

static int current_directory(const char *dir) {
  //! [zoChangeDir]
  if (zoChangeDir(dir) != 0) return failed("zoChangeDir"); /* '\\' or '/' alike */
  if (zoIsFileExist("entry.txt") != 0) return failed("the relative path");
  if (zoChangeDir("..") != 0) return failed("zoChangeDir(..)"); /* out again */
  //! [zoChangeDir]
  errno = 0;
  if (zoChangeDir("") != -1 || errno != ENOENT) return failed("zoChangeDir(\"\")");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH];
  int result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = locks(dir);
  if (result == 0) result = time_of_day();
  if (result == 0) result = directory_stream(dir);
  if (result == 0) result = signals();
  if (result == 0) result = current_directory(dir);
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  if (result == 0) printf("posix: all results as expected\n");
  return result;
}
