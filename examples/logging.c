/* Logging: trace messages, appended trace and log files, and the system
 * log. Works in a private temporary folder it removes again; needs no
 * syslog daemon (events nobody receives are dropped). Returns 0 when every
 * result is the one expected. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "logging: unexpected result of %s\n", what);
  return 1;
}

/* The whole text of a file, read in text mode so that line ends read as
 * "\n" on every system; "" when it cannot be read. */
static const char *contents(const char *path, char *text, size_t size) {
  size_t got = 0;
  FILE *in = fopen(path, "r");
  text[0] = '\0';
  if (in == NULL) return text;
  got = fread(text, 1, size - 1, in);
  text[got] = '\0';
  fclose(in);
  return text;
}

/* dir/name into out (ZO_MAX_PATH bytes); -1 when it would not fit. */
static int join(char *out, const char *dir, const char *name) {
  int n = snprintf(out, ZO_MAX_PATH, "%s/%s", dir, name);
  return n > 0 && n < ZO_MAX_PATH ? 0 : -1;
}

static int trace_and_file_logs(const char *dir) {
  char trace_path[ZO_MAX_PATH], log_path[ZO_MAX_PATH], off_path[ZO_MAX_PATH];
  char text[512];
  const char *line;
  if (join(trace_path, dir, "steps.trace") != 0 || join(log_path, dir, "app.log") != 0 ||
      join(off_path, dir, "never.log") != 0)
    return failed("joining paths");

  //! [zoTrace]
  /* Reaches a listener (the zu tool's trace view, a debugger) if one is
   * there; otherwise it costs one look and writes nothing anywhere. */
  zoTrace("starting with %d steps\n", 2);
  //! [zoTrace]

  //! [zoFileTrace]
  zoFileTrace(trace_path, "started\n");
  zoFileTrace(trace_path, "step %d ", 1);
  zoFileTrace(trace_path, "done\n"); /* no stamp, no line end added */
  //! [zoFileTrace]
  if (strcmp(contents(trace_path, text, sizeof text), "started\nstep 1 done\n") != 0)
    return failed("zoFileTrace");

  //! [zoFileLog]
  {
    int i;
    for (i = 1; i <= 3; ++i) zoFileLog(log_path, "batch line %d of %d\n", i, 3);
  }
  /* app.log: "2026/12/13 14:05:09: batch line 1 of 3" and two more */
  //! [zoFileLog]
  line = contents(log_path, text, sizeof text);
  if (strlen(line) < 21 || line[4] != '/' || line[7] != '/' || line[19] != ':' ||
      strncmp(line + 21, "batch line 1 of 3\n", 18) != 0 ||
      strstr(line, ": batch line 3 of 3\n") == NULL)
    return failed("zoFileLog");

  //! [zoInitTrace]
  zoInitTrace(0); /* tracing and file logs off: nothing is written */
  zoFileLog(off_path, "never written\n");
  zoInitTrace(1); /* and on again, as the library starts */
  //! [zoInitTrace]
  if (zoIsFileExist(off_path) == 0) return failed("zoInitTrace");
  return 0;
}

static int system_log(void) {
  //! [zoSysLog]
  /* Without zoOpenLog the event carries the default identity. */
  zoSysLog(6, "example %s started", "logging");
  //! [zoSysLog]

  //! [zoOpenLog]
  zoOpenLog("logging-example", ZO_LOG_PID, ZO_LOG_DAEMON);
  zoSysLog(1, "an error event, category %d", 1);
  zoSysLog(4, "a warning event");
  //! [zoOpenLog]

  //! [zoCloseLog]
  zoCloseLog();
  //! [zoCloseLog]
  return 0; /* the system log reports nothing back to check */
}

static int error_strings(void) {
  const char *text;
  //! [zoGetErrString]
  /* The library's own text for a common cause (Korean, code page 949):
   * given whatever the fallback is. */
  errno = ENOENT;
  text = zoGetErrString("no such file", 0);
  /* Other causes: the fallback, or the C library's text without one. */
  errno = EDOM;
  printf("%s\n", zoGetErrString("out of range", 0)); /* "out of range" */
  errno = EDOM;
  printf("%s\n", zoGetErrString(NULL, 0)); /* the C library's text for EDOM */
  /* With 1, the sockets layer's last error (on Linux: errno, as WinSock's
   * number where there is one). */
  //! [zoGetErrString]
  if (text == NULL || text[0] == '\0' || strcmp(text, "no such file") == 0)
    return failed("zoGetErrString of ENOENT");
  errno = EDOM;
  if (strcmp(zoGetErrString("out of range", 0), "out of range") != 0)
    return failed("zoGetErrString fallback");
  errno = 0;
  if (strcmp(zoGetErrString(NULL, 0), "No error") != 0) return failed("zoGetErrString of 0");
  if (zoGetErrString(NULL, 1) == NULL) return failed("zoGetErrString of a socket error");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH];
  int result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = trace_and_file_logs(dir);
  if (result == 0) result = system_log();
  if (result == 0) result = error_strings();
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  return result;
}
