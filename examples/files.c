/* Files: folders made and removed, existence and size tests, renames and
 * removals that wait while a file is busy, and copies and moves that never
 * cost the old target. Works in a private temporary folder it removes
 * again; returns 0 when every result is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "files: unexpected result of %s\n", what);
  return 1;
}

/* dir/name into out (ZO_MAX_PATH bytes); -1 when it would not fit. */
static int join(char *out, const char *dir, const char *name) {
  int n = snprintf(out, ZO_MAX_PATH, "%s/%s", dir, name);
  return n > 0 && n < ZO_MAX_PATH ? 0 : -1;
}

static int write_text(const char *path, const char *text) {
  FILE *out = fopen(path, "wb");
  if (out == NULL) return -1;
  fputs(text, out);
  return fclose(out) == 0 ? 0 : -1;
}

static int file_system(const char *dir) {
  char logs[ZO_MAX_PATH], today[ZO_MAX_PATH], report[ZO_MAX_PATH], old[ZO_MAX_PATH];
  char note[ZO_MAX_PATH];
  int32_t size;
  if (join(logs, dir, "logs") != 0 || join(today, logs, "2026/12") != 0 ||
      join(report, today, "report.log") != 0 || join(old, today, "report.old") != 0 ||
      join(note, today, "note.txt") != 0)
    return failed("joining paths");

  //! [zoCreateDirectory]
  /* Makes logs, logs/2026 and logs/2026/12 as needed. */
  if (zoCreateDirectory(today) != 0) {
    perror(today);
    return 1;
  }
  //! [zoCreateDirectory]

  //! [zoIsDirExist]
  if (zoIsDirExist(today) != 0) return failed("zoIsDirExist"); /* 0 means "yes" */
  //! [zoIsDirExist]

  if (write_text(report, "first line\n") != 0 || write_text(note, "keep me\n") != 0)
    return failed("writing the files");

  //! [zoIsFileExist]
  if (zoIsFileExist(report) != 0) return failed("zoIsFileExist"); /* 0 means "yes" */
  //! [zoIsFileExist]

  //! [zoGetFileSize]
  size = zoGetFileSize(report); /* 11 */
  //! [zoGetFileSize]
  if (size != 11) return failed("zoGetFileSize");

  //! [zoRenameFile]
  /* Never replaces: tries for up to 1 second while report.old exists. */
  if (zoRenameFile(report, old, 1) != 0) {
    perror("zoRenameFile");
    return 1;
  }
  //! [zoRenameFile]
  if (zoIsFileExist(report) == 0 || zoIsFileExist(old) != 0) return failed("zoRenameFile");

  //! [zoRemoveFile]
  if (zoRemoveFile(old, 1) != 0) return failed("zoRemoveFile");
  //! [zoRemoveFile]

  //! [zoRemoveFiles]
  if (write_text(report, "again\n") != 0) return failed("writing the file");
  /* "log" is an extension, not a wildcard: report.log goes, note.txt stays. */
  if (zoRemoveFiles(today, "log") != 0) return failed("zoRemoveFiles");
  if (zoIsFileExist(report) == 0 || zoIsFileExist(note) != 0) return failed("zoRemoveFiles");
  /* "*" empties the folder, however deep, and keeps the folder itself. */
  if (zoRemoveFiles(logs, "*") != 0 || zoIsDirExist(logs) != 0 || zoIsDirExist(today) == 0)
    return failed("zoRemoveFiles *");
  //! [zoRemoveFiles]

  //! [zoRemoveDirectory]
  if (zoCreateDirectory(today) != 0 || zoRemoveDirectory(logs) != 0)
    return failed("zoRemoveDirectory");
  //! [zoRemoveDirectory]
  if (zoIsFileExist(logs) == 0) return failed("zoRemoveDirectory");
  return 0;
}

static int copy_and_move(const char *dir) {
  char source[ZO_MAX_PATH], copy[ZO_MAX_PATH], moved[ZO_MAX_PATH];
  int32_t kept;
  if (join(source, dir, "data.txt") != 0 || join(copy, dir, "data.bak") != 0 ||
      join(moved, dir, "data.moved") != 0 || write_text(source, "12345") != 0)
    return failed("preparing the files");

  //! [zoCopyFile]
  if (zoCopyFile(source, copy, 0) != 0) { /* 0: replace an existing copy */
    perror("zoCopyFile");
    return 1;
  }
  kept = zoCopyFile(source, copy, 1); /* -1 (EEXIST): keeps the existing one */
  //! [zoCopyFile]
  if (kept != -1 || zoGetFileSize(copy) != 5) return failed("zoCopyFile");

  //! [zoMoveFile]
  if (zoMoveFile(copy, moved) != 0) {
    perror("zoMoveFile");
    return 1;
  }
  //! [zoMoveFile]
  if (zoIsFileExist(copy) == 0 || zoGetFileSize(moved) != 5) return failed("zoMoveFile");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH];
  int result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = file_system(dir);
  if (result == 0) result = copy_and_move(dir);
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  return result;
}
