/* Paths, tags and locks: file URLs, a free numbered name beside a file
 * that exists, and a named lock held around a batch of work. Works in a
 * private temporary folder it removes again; returns 0 when every result
 * is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "paths_locks: unexpected result of %s\n", what);
  return 1;
}

/* dir/name into out (ZO_MAX_PATH bytes); -1 when it would not fit. */
static int join(char *out, const char *dir, const char *name) {
  int n = snprintf(out, ZO_MAX_PATH, "%s/%s", dir, name);
  return n > 0 && n < ZO_MAX_PATH ? 0 : -1;
}

static int urls(void) {
  char url[64], path[64];
  const char *expected;

  //! [zoDosPathToURL]
  zoDosPathToURL("C:\\data\\a.txt", url); /* "file://localhost/C|/data/a.txt" */
  //! [zoDosPathToURL]
  if (strcmp(url, "file://localhost/C|/data/a.txt") != 0) return failed("zoDosPathToURL");

  //! [zoURLToDosPath]
  zoURLToDosPath("file://localhost/home/u/a.txt", path); /* "/home/u/a.txt" */
  //! [zoURLToDosPath]
#ifdef _WIN32
  expected = "\\home\\u\\a.txt"; /* the system's own separator */
#else
  expected = "/home/u/a.txt";
#endif
  if (strcmp(path, expected) != 0) return failed("zoURLToDosPath");
  return 0;
}

static int tags_and_locks(const char *dir) {
  char report[ZO_MAX_PATH], tagged[ZO_MAX_PATH], expected[ZO_MAX_PATH], lock[ZO_MAX_PATH];
  FILE *out;
  int32_t held, again;
  if (join(report, dir, "report.txt") != 0 || join(expected, dir, "report-1.txt") != 0 ||
      join(lock, dir, "batch.lock") != 0)
    return failed("joining paths");
  out = fopen(report, "wb");
  if (out == NULL || fclose(out) != 0) return failed("making report.txt");

  //! [zoAutoFileTag]
  /* report.txt is taken: the first free name is report-1.txt. */
  if (zoAutoFileTag(report, tagged) == NULL) return failed("zoAutoFileTag");
  //! [zoAutoFileTag]
  if (strcmp(tagged, expected) != 0) return failed("zoAutoFileTag");

  //! [zoLockFile]
  held = zoLockFile(lock, 5); /* try for up to 5 seconds */
  if (held < 0) {
    perror("zoLockFile");
    return 1;
  }
  /* ... work that only one holder at a time may do: any other
   * zoLockFile of batch.lock, even in this process, waits meanwhile ... */
  //! [zoLockFile]
  //! [zoUnLockFile]
  zoUnLockFile(held); /* the lock file itself stays */
  //! [zoUnLockFile]
  again = zoLockFile(lock, 1); /* free again: taken at the first try */
  if (again < 0 || zoIsFileExist(lock) != 0) return failed("zoUnLockFile");
  zoUnLockFile(again);
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH];
  int result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = urls();
  if (result == 0) result = tags_and_locks(dir);
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  return result;
}
