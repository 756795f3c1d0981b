/* System services: the sockets layer, identifiers, time stamps, temporary
 * names, the host's address, commands and the product's home directory.
 * Works in a private temporary folder it removes again; needs no network
 * (an address that cannot be looked up is reported, not failed). Returns 0
 * when every result is the one expected. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "services: unexpected result of %s\n", what);
  return 1;
}

static int sockets_layer(void) {
  //! [zoInitWinSock]
  /* The library started the layer when it was loaded; a pair of our own
   * makes sure it stays up meanwhile. */
  int32_t ready = zoInitWinSock(); /* 1: ready */
  //! [zoInitWinSock]
  //! [zoFreeWinSock]
  zoFreeWinSock(); /* one for every zoInitWinSock, whatever it returned */
  //! [zoFreeWinSock]
  return ready == 1 ? 0 : failed("zoInitWinSock");
}

static int identifiers_and_time(void) {
  //! [zoMakeUuid]
  char id[24 + 1], other[24 + 1];
  zoMakeUuid(id, 24);
  zoMakeUuid(other, 24); /* never the same twice in a process */
  //! [zoMakeUuid]
  if (strlen(id) != 24 || strcmp(id, other) == 0) return failed("zoMakeUuid");

  {
    //! [zoGetCurrentTime]
    char stamp[28];                               /* at least 28 bytes */
    zoGetCurrentTime(stamp, "%Y/%m/%d %H:%M:%S"); /* "2024/05/01 13:45:00" */
    //! [zoGetCurrentTime]
    if (strlen(stamp) != 19 || stamp[4] != '/' || stamp[13] != ':')
      return failed("zoGetCurrentTime");
  }
  return 0;
}

static int temporary_name(char *dir) {
  //! [zoGetTempName]
  /* dir: the temporary folder, '/' ('\\' on Windows), 24 characters, ".dir" */
  if (zoGetTempName(NULL, "dir", dir) == NULL) return failed("zoGetTempName");
  //! [zoGetTempName]
  if (strlen(dir) < 24 + 4 || strcmp(dir + strlen(dir) - 4, ".dir") != 0)
    return failed("zoGetTempName name");
  return 0;
}

static int host_address(void) {
  //! [zoGetIPAddress]
  char address[16]; /* room for "255.255.255.255" */
  if (zoGetIPAddress(address, sizeof address) == 0)
    printf("this host: %s\n", address);
  else
    printf("this host's name has no IPv4 address (errno %d)\n", errno);
  //! [zoGetIPAddress]
  return 0;
}

static int commands(const char *dir) {
  //! [zoSystem]
  int32_t status = zoSystem("exit %d", 3); /* through the shell; waits */
  //! [zoSystem]
  if (status != 3) return failed("zoSystem");

  {
    //! [zoShellExecute]
    /* Started detached: the call returns at once with the process id. */
#if defined(_WIN32)
    int32_t pid = zoShellExecute("cmd.exe /c exit 0");
#else
    int32_t pid = zoShellExecute("sh -c \"exit 0\"");
#endif
    if (pid <= 0) return failed("zoShellExecute");
    //! [zoShellExecute]
  }
  errno = 0;
  if (zoShellExecute("%s/no-such-program", dir) != -1 || errno != ENOENT)
    return failed("zoShellExecute of a missing program");
  return 0;
}

static int home_directory(const char *dir) {
  //! [zoSetCurrentDir]
  /* With ZOHOME=/opt/product, "logs" makes /opt/product/logs current. */
  if (getenv("ZOHOME") != NULL) {
    if (zoSetCurrentDir(".") != 0) printf("cannot enter ZOHOME (errno %d)\n", errno);
  } else {
    errno = 0;
    if (zoSetCurrentDir("logs") != -1 || errno != ENOENT) /* nothing changes */
      return failed("zoSetCurrentDir without ZOHOME");
  }
  //! [zoSetCurrentDir]
  /* Leave the current directory outside our folder, so it can go. */
  if (zoChangeDir(dir) != 0 || zoChangeDir("..") != 0) return failed("zoChangeDir");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH];
  int result = sockets_layer();
  if (result == 0) result = identifiers_and_time();
  if (result == 0) result = temporary_name(dir);
  if (result != 0) return result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoIsFileExist(dir) == 0 || zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = host_address();
  if (result == 0) result = commands(dir);
  if (result == 0) result = home_directory(dir);
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  if (result == 0) printf("services: all results as expected\n");
  return result;
}
