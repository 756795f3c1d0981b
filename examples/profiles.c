/* Profiles: a settings file read and changed through the profile object,
 * then one value or one line at a time through the profile file
 * functions. Works in a private temporary folder it removes again; returns
 * 0 when every result is the one expected. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "profiles: unexpected result of %s\n", what);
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

static int profile_object(const char *path) {
  int32_t users;
  ZoProfileEntry *entry;

  //! [zoNewProfile]
  ZoProfile *profile = zoNewProfile(path); /* the file must exist */
  if (profile == NULL) {
    perror(path);
    return 1;
  }
  //! [zoNewProfile]

  //! [GetString]
  /* Names match ignoring case; a missing key gives the default back. */
  const char *host = profile->GetString(profile, "SERVER", "Host", "localhost");
  const char *timeout = profile->GetString(profile, "server", "timeout", "30");
  printf("host %s, timeout %s\n", host, timeout); /* host example.org, timeout 30 */
  //! [GetString]
  if (strcmp(host, "example.org") != 0 || strcmp(timeout, "30") != 0) return failed("GetString");

  //! [GetKeyCount]
  users = profile->GetKeyCount(profile, "users"); /* 2 */
  //! [GetKeyCount]
  if (users != 2) return failed("GetKeyCount");

  //! [GetKeyAt]
  {
    int32_t i;
    for (i = 0; i < users; ++i) {
      entry = profile->GetKeyAt(profile, "users", i); /* the object's own entry */
      printf("%s is %s\n", entry->key, entry->value != NULL ? entry->value : "");
    }
  }
  //! [GetKeyAt]
  entry = profile->GetKeyAt(profile, "users", 1);
  if (entry == NULL || strcmp(entry->key, "bob") != 0 || profile->GetKeyAt(profile, "users", 2))
    return failed("GetKeyAt");

  //! [SetString]
  if (profile->SetString(profile, "server", "port", "9090") != 0 ||
      profile->SetString(profile, "logging", "level", "debug") != 0) {
    zoFreeProfile(&profile);
    return failed("SetString");
  }
  /* A value with a line break could not be read back: refused (EINVAL). */
  if (profile->SetString(profile, "server", "host", "a\n[admin]") != -1 || errno != EINVAL) {
    zoFreeProfile(&profile);
    return failed("SetString refusal");
  }
  //! [SetString]
  if (profile->modified != 1) return failed("modified");

  //! [zoFreeProfile]
  /* Saves the changes (modified is set), keeping the comment and every
   * other line as it was, then releases the object. */
  zoFreeProfile(&profile);
  if (errno != 0) {
    perror("saving the profile");
    return 1;
  }
  //! [zoFreeProfile]
  if (profile != NULL) return failed("zoFreeProfile");
  return 0;
}

static int file_functions(const char *path, const char *list) {
  char value[256]; /* a value has at most 254 characters */
  int32_t port, retries, added, again, deleted, gone;

  //! [zoGetProfileStr]
  zoGetProfileStr(path, "server", "port", value, "80");
  printf("port is %s\n", value); /* port is 9090 */
  //! [zoGetProfileStr]
  if (strcmp(value, "9090") != 0) return failed("zoGetProfileStr");

  //! [zoGetProfileLong]
  port = zoGetProfileLong(path, "server", "port", 80);       /* 9090 */
  retries = zoGetProfileLong(path, "server", "retries", -1); /* -1: no such key */
  //! [zoGetProfileLong]
  if (port != 9090 || retries != -1) return failed("zoGetProfileLong");

  //! [zoSetProfileStr]
  /* Replaces the line "host = example.org"; creates a missing file. */
  if (zoSetProfileStr(path, "server", "host", "example.net") != 0) {
    perror("zoSetProfileStr");
    return 1;
  }
  //! [zoSetProfileStr]
  if (strcmp(zoGetProfileStr(path, "Server", "HOST", value, ""), "example.net") != 0)
    return failed("zoSetProfileStr");

  //! [zoSetProfileLong]
  if (zoSetProfileLong(path, "server", "retries", 3) != 0) {
    perror("zoSetProfileLong");
    return 1;
  }
  //! [zoSetProfileLong]
  if (zoGetProfileLong(path, "server", "retries", -1) != 3) return failed("zoSetProfileLong");

  //! [zoAddProfileStr]
  added = zoAddProfileStr(list, "host=%s", "alpha"); /* 0: appended */
  again = zoAddProfileStr(list, "HOST=%s", "ALPHA"); /* -2: there already */
  //! [zoAddProfileStr]
  if (added != 0 || again != -2) return failed("zoAddProfileStr");

  //! [zoDelProfileStr]
  deleted = zoDelProfileStr(list, "host=%s", "alpha"); /* 0: deleted */
  gone = zoDelProfileStr(list, "host=%s", "alpha");    /* -2: not found */
  //! [zoDelProfileStr]
  if (deleted != 0 || gone != -2 || zoGetFileSize(list) != 0) return failed("zoDelProfileStr");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH], path[ZO_MAX_PATH], list[ZO_MAX_PATH];
  char value[256];
  int result;
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = join(path, dir, "app.ini") != 0 || join(list, dir, "hosts.txt") != 0 ||
           write_text(path,
                      "; settings of the example\n"
                      "[server]\n"
                      "host = example.org\n"
                      "port = 8080\n"
                      "\n"
                      "[users]\n"
                      "alice=admin\n"
                      "bob=guest\n") != 0;
  if (result != 0) result = failed("writing the profile");
  if (result == 0) result = profile_object(path);
  if (result == 0) result = file_functions(path, list);
  /* The object's new section reads back too. */
  if (result == 0 && strcmp(zoGetProfileStr(path, "logging", "level", value, ""), "debug") != 0)
    result = failed("reading the saved section");
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  return result;
}
