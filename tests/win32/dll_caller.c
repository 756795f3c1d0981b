/* A Windows C program that uses the DLL as its callers do: every family
 * through the import library, then the same functions looked up by their
 * export names (decorated in the 32-bit DLL, plain in the 64-bit one). A
 * wrong calling convention unbalances the stack, which the calls in a loop
 * turn into a crash or a wrong result. */
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <windows.h>

#include "zudiri/posix.h"

/* Counts failed checks: through_get_proc_address stops before its calls once this is nonzero, and
   main turns it into the exit status. */
static int failures = 0;

/* Records a failure by name and carries on, so one run reports every family that fails, not just
   the first. */
static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "dll caller: %s\n", what);
    ++failures;
  }
}

/* The comparator dereferences `const char *const *`, so Sort hands it pointers to the stored
   string pointers, as qsort does. */
static int compare_text(const void *left, const void *right) {
  return strcmp(*(const char *const *)left, *(const char *const *)right);
}

static void through_import_library(const char *work) {
  char path[ZO_MAX_PATH], buffer[256], hex[64], text[64];
  /* Two spaces on each side: trimming leaves "Hello", whose length is 5, with "llo" starting at
     zero-based index 2. */
  zoString s = zoStringDup("  Hello  ");
  ZoObArray *array;
  ZoObList *list;
  ZoFile *file;
  ZoProfile *profile;
  struct timeval tv;
  struct timezone tz;
  DIR *dir;
  int i, fd, entries = 0;

  check(zoInitWinSock() == 1, "zoInitWinSock");
  zoFreeWinSock();
  check(strcmp(zoTrimString(s), "Hello") == 0, "zoTrimString");
  check(zoStringLen(s) == 5 && zoFindString(s, "llo") == 2, "zoStringLen, zoFindString");
  check(strcmp(zoFormatString(&s, "%d-%s", 42, "x"), "42-x") == 0, "zoFormatString");
  zoFreeString(&s);
  check(s == NULL, "zoFreeString");

  array = zoNewObArray(2);
  /* Starting from a capacity of 2, a hundred adds make the array grow several times; storing i + 1
     keeps every element non-null, so element 99 holds 100. */
  for (i = 0; i < 100; ++i) array->Add(array, (void *)(intptr_t)(i + 1));
  check(array->GetCount(array) == 100 && array->GetAt(array, 99) == (void *)100, "array");
  zoFreeObArray(&array);

  list = zoNewObList();
  list->AddTail(list, zoStringDup("b"));
  list->AddTail(list, zoStringDup("a"));
  list->Sort(list, compare_text);
  check(strcmp((const char *)list->GetAt(list, 0), "a") == 0, "list sort");
  zoFreeObList(&list);

  check(strcmp(zoChar2Hex(0xAB, hex), "AB") == 0 && zoHex2Char("7f") == 0x7F, "hex");
  check(zoEncKey("secret", hex, sizeof hex) == 0 && zoDecKey(hex, text, sizeof text) == 0 &&
            strcmp(text, "secret") == 0,
        "key encoding");

  snprintf(path, sizeof path, "%s\\caller.ini", work);
  check(zoSetProfileStr(path, "Main", "Key", "Value") == 0, "zoSetProfileStr");
  /* The section and key are looked up in lower case against "Main" and "Key" as written, so the
     check also covers matching that ignores case. */
  check(strcmp(zoGetProfileStr(path, "main", "key", buffer, ""), "Value") == 0, "zoGetProfileStr");
  check(zoAddProfileStr(path, "line %d", 1) == 0, "zoAddProfileStr");
  profile = zoNewProfile(path);
  check(profile != NULL && strcmp(profile->GetString(profile, "Main", "Key", ""), "Value") == 0,
        "profile object");
  zoFreeProfile(&profile);

  file = zoNewFile(path, "rb");
  check(file != NULL && file->GetSize(file) > 0, "file object");
  zoFreeFile(&file);
  /* zoIsFileExist returns 0 when the file is there. */
  check(zoIsFileExist(path) == 0 && zoGetFileSize(path) > 0, "file tests");

  fd = zoLockFile(path, 1);
  /* flock undoes the library's lock on the descriptor zoLockFile returned, so the two calls must
     agree on what that descriptor is. */
  check(fd >= 0 && flock(fd, LOCK_UN) == 0, "locks");
  if (fd >= 0) zoUnLockFile(fd);

  dir = opendir(work);
  check(dir != NULL, "opendir");
  if (dir != NULL) {
    while (readdir(dir) != NULL) ++entries;
    closedir(dir);
  }
  /* At least ".", ".." and caller.ini are in the work directory. */
  check(entries >= 3, "readdir");
  check(gettimeofday(&tv, &tz) == 0 && tv.tv_usec >= 0 && tv.tv_usec < 1000000, "gettimeofday");
  check(zoMakeUuid(buffer, 24) != NULL && strlen(buffer) == 24, "zoMakeUuid");
  check(zoGetCurrentTime(buffer, "%Y") != NULL && strlen(buffer) == 4, "zoGetCurrentTime");
  check(zoGetErrString("fallback", 0) != NULL, "zoGetErrString");
  zoTrace("trace %d", 1);
  openlog("caller", LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "event %d", 1);
  closelog();
  check(zoRemoveFile(path, 1) == 0, "zoRemoveFile");
}

/* The export name of a fixed-argument function taking `bytes` of
 * arguments, and the other spelling, which the DLL must not export. */
#ifdef _WIN64
#define EXPORT_NAME(name, bytes) #name
/* 64-bit Windows has a single calling convention, so the export name is the plain name and the
   decorated one must be absent. */
#define OTHER_NAME(name, bytes) "_" #name "@" #bytes
#else
/* __stdcall decoration: an underscore, the name, "@" and the bytes of arguments; zoSubString takes
   three pointers and two int32_t, 3*4 + 2*4 = 20. */
#define EXPORT_NAME(name, bytes) "_" #name "@" #bytes
#define OTHER_NAME(name, bytes) #name
#endif

typedef int32_t(__stdcall *StringLen)(const char *);
typedef int32_t(__stdcall *FindString)(const char *, const char *);
typedef zoString(__stdcall *MidString2)(const char *, int32_t, int32_t);
typedef void(__stdcall *FreeString)(zoString *);
typedef int32_t(__stdcall *SubString)(const char *, char *, int32_t, int32_t, const char *);
typedef int32_t(__stdcall *Flock)(int32_t, int32_t);
/* A variadic function is __cdecl and undecorated in both DLLs, so it is looked up by its plain
   name. */
typedef const char *(__cdecl *FormatString)(zoString *, const char *, ...);

static void through_get_proc_address(void) {
  HMODULE dll = GetModuleHandleA("zudiri.dll");
  StringLen string_len = (StringLen)(void *)GetProcAddress(dll, EXPORT_NAME(zoStringLen, 4));
  FindString find_string = (FindString)(void *)GetProcAddress(dll, EXPORT_NAME(zoFindString, 8));
  MidString2 mid = (MidString2)(void *)GetProcAddress(dll, EXPORT_NAME(zoMidString2, 12));
  FreeString free_string = (FreeString)(void *)GetProcAddress(dll, EXPORT_NAME(zoFreeString, 4));
  SubString sub = (SubString)(void *)GetProcAddress(dll, EXPORT_NAME(zoSubString, 20));
  Flock lock = (Flock)(void *)GetProcAddress(dll, EXPORT_NAME(flock, 8));
  FormatString format = (FormatString)(void *)GetProcAddress(dll, "zoFormatString");
  char buffer[32];
  int i, sum = 0;

  check(dll != NULL, "GetModuleHandle");
  check(string_len && find_string && mid && free_string && sub && lock && format,
        "GetProcAddress by export name");
  /* The DLL must export exactly one spelling, so a lookup by the wrong one has to fail. */
  check(GetProcAddress(dll, OTHER_NAME(zoStringLen, 4)) == NULL, "only one spelling is exported");
  /* Any null pointer from the lookups would be called below; stop here instead. */
  if (failures) return;
  for (i = 0; i < 1000; ++i) {
    zoString piece = mid("abcdef", 1, 3);
    /* Each pass adds 3 for the three-character piece and 3 for the index of "d"; the line below
       adds 1 for the second comma field "b", so 1000 passes give 7000. */
    sum += string_len(piece) + find_string("abcdef", "d");
    free_string(&piece);
    sum += sub("a,b,c", buffer, sizeof buffer, 1, ",") == 0 && strcmp(buffer, "b") == 0;
  }
  check(sum == 1000 * 7, "stdcall calls in a loop");
  /* A bad descriptor must come back as -1 through the looked-up pointer without upsetting the
     stack. */
  check(lock(-1, LOCK_EX) == -1, "flock of a bad descriptor");
  {
    zoString s = NULL;
    check(strcmp(format(&s, "%s%d", "n", 7), "n7") == 0, "variadic by plain name");
    free_string(&s);
  }
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: dll_caller WORKDIR\n");
    return 2;
  }
  /* Both families write caller.ini into this directory; it is removed with everything in it at the
     end. */
  zoCreateDirectory(argv[1]);
  through_import_library(argv[1]);
  through_get_proc_address();
  zoRemoveDirectory(argv[1]);
  return failures == 0 ? 0 : 1;
}
