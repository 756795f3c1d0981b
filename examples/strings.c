/* Strings: heap strings, searching and slicing, tokens, editing and
 * formatting. Works in memory only. Returns 0 when every result is the one
 * expected. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "strings: unexpected result of %s\n", what);
  return 1;
}

static int memory_and_queries(void) {
  //! [zoNewString]
  zoString name = zoNewString(8); /* 9 zero bytes: "" with room for 8 */
  if (name == NULL) return failed("zoNewString");
  strcpy(name, "report");
  //! [zoNewString]

  //! [zoReAllocString]
  if (zoReAllocString(&name, 16) == NULL) return failed("zoReAllocString"); /* name is gone */
  strcat(name, "-2024.txt"); /* the text stayed; new bytes are not cleared */
  //! [zoReAllocString]
  if (strcmp(name, "report-2024.txt") != 0) return failed("zoReAllocString text");

  //! [zoFreeString]
  zoFreeString(&name); /* releases the string and sets name to NULL */
  zoFreeString(&name); /* so a second call does nothing */
  //! [zoFreeString]
  if (name != NULL) return failed("zoFreeString");

  //! [zoIsEmptyString]
  /* 0 means "empty": compare with 0, never read it as true or false. */
  if (zoIsEmptyString(NULL) != 0 || zoIsEmptyString("") != 0 || zoIsEmptyString("a") != -1)
    return failed("zoIsEmptyString");
  //! [zoIsEmptyString]

  //! [zoSafeString]
  printf("user: %s\n", zoSafeString(NULL, "(none)")); /* "(none)" */
  if (strcmp(zoSafeString("", "(none)"), "") != 0) return failed("zoSafeString");
  //! [zoSafeString]

  //! [zoStringLen]
  if (zoStringLen(NULL) != 0 || zoStringLen("abc") != 3) return failed("zoStringLen");
  //! [zoStringLen]

  {
    //! [zoStringDup]
    zoString copy = zoStringDup("settings.ini");
    zoString none = zoStringDup(""); /* an empty source gives NULL */
    //! [zoStringDup]
    if (copy == NULL || strcmp(copy, "settings.ini") != 0 || none != NULL)
      return failed("zoStringDup");

    //! [zoStringCopy]
    zoStringCopy(&copy, "backup.ini"); /* the old text is released */
    zoStringCopy(&copy, copy + 7);     /* the source may be the string itself */
    //! [zoStringCopy]
    if (copy == NULL || strcmp(copy, "ini") != 0) return failed("zoStringCopy");
    zoFreeString(&copy);
  }

  {
    //! [zoDataDup]
    const char raw[] = {'k', '\0', 'v'}; /* bytes with a NUL inside */
    zoString block = zoDataDup(raw, sizeof raw);
    /* block: 'k', 0, 'v' and an extra 0; the caller keeps the length (3) */
    //! [zoDataDup]
    if (block == NULL || memcmp(block, "k\0v\0", 4) != 0) return failed("zoDataDup");

    //! [zoDataCat]
    if (zoDataCat(&block, 3, "=1", 2) == NULL) return failed("zoDataCat"); /* 5 bytes now */
    //! [zoDataCat]
    if (memcmp(block, "k\0v=1\0", 6) != 0) return failed("zoDataCat bytes");
    zoFreeString(&block);
  }
  return 0;
}

static int search_and_slices(void) {
  const char *line = "path=/srv/data/report.txt";

  //! [zoFindString]
  int at = zoFindString(line, "/data"); /* 9 */
  //! [zoFindString]
  if (at != 9 || zoFindString(line, "/tmp") != -1) return failed("zoFindString");

  //! [zoFindOneOf]
  if (zoFindOneOf(line, "=/") != 4) return failed("zoFindOneOf");
  //! [zoFindOneOf]

  //! [zoReverseFindStr]
  if (zoReverseFindStr(line, '/') != 14) return failed("zoReverseFindStr");
  //! [zoReverseFindStr]

  {
    //! [zoFindData]
    const char packet[] = {'\x01', '\0', 'E', 'N', 'D', '\0'};
    int end = zoFindData(packet, (int32_t)sizeof packet, "END"); /* 2 */
    //! [zoFindData]
    if (end != 2) return failed("zoFindData");
  }

  {
    zoString value, dir, head, tail;
    //! [zoMidString]
    value = zoMidString(line, 5); /* "/srv/data/report.txt" */
    //! [zoMidString]
    //! [zoMidString2]
    dir = zoMidString2(line, 5, 9); /* "/srv/data" */
    //! [zoMidString2]
    //! [zoLeftString]
    head = zoLeftString(line, 4); /* "path" */
    //! [zoLeftString]
    //! [zoRightString]
    tail = zoRightString(line, 3); /* "txt"; out of range gives "" */
    //! [zoRightString]
    if (value == NULL || dir == NULL || head == NULL || tail == NULL ||
        strcmp(value, "/srv/data/report.txt") != 0 || strcmp(dir, "/srv/data") != 0 ||
        strcmp(head, "path") != 0 || strcmp(tail, "txt") != 0)
      return failed("slices");
    zoFreeString(&value);
    zoFreeString(&dir);
    zoFreeString(&head);
    zoFreeString(&tail);
  }

  {
    //! [zoSubString]
    char field[16];
    if (zoSubString("red,,blue;green", field, sizeof field, 3, ",;") != 0) /* "green" */
      return failed("zoSubString");
    //! [zoSubString]
    if (strcmp(field, "green") != 0 || zoSubString("a,b", field, sizeof field, 2, ",") != -1)
      return failed("zoSubString field");
  }

  {
    //! [zoExtractStr]
    char title[32];
    zoExtractStr("<title>Monthly report</title>", title, sizeof title, "<title>", "</title>");
    /* title: "Monthly report" */
    //! [zoExtractStr]
    if (strcmp(title, "Monthly report") != 0) return failed("zoExtractStr");
  }
  return 0;
}

static int tokens(void) {
  {
    //! [zoStrToken]
    char text[] = "user::admin";
    char *rest = zoStrToken(text, "::"); /* text: "user", rest: "admin" */
    //! [zoStrToken]
    if (rest == NULL || strcmp(text, "user") != 0 || strcmp(rest, "admin") != 0)
      return failed("zoStrToken");
  }
  {
    //! [zoChrToken]
    char list[] = "one,two,,three";
    char *item = list, *rest;
    int count = 0;
    while ((rest = zoChrToken(item, ',')) != NULL) { /* "one", "two", "" */
      ++count;
      item = rest;
    }
    ++count; /* item: "three", the last field */
    //! [zoChrToken]
    if (count != 4 || strcmp(item, "three") != 0) return failed("zoChrToken");
  }
  {
    //! [zoReverseChrToken]
    char path[] = "logs/2024/app.log";
    char *file = zoReverseChrToken(path, '/'); /* path: "logs/2024", file: "app.log" */
    //! [zoReverseChrToken]
    if (file == NULL || strcmp(path, "logs/2024") != 0 || strcmp(file, "app.log") != 0)
      return failed("zoReverseChrToken");
  }
  {
    //! [zoStrTokenOneOf]
    char command[] = "copy\ta.txt b.txt";
    char *arguments = zoStrTokenOneOf(command, " \t"); /* command: "copy" */
    //! [zoStrTokenOneOf]
    if (arguments == NULL || strcmp(command, "copy") != 0 || strcmp(arguments, "a.txt b.txt") != 0)
      return failed("zoStrTokenOneOf");
  }
  return 0;
}

static int editing(void) {
  {
    //! [zoStringCat]
    zoString path = NULL;
    zoStringCat(&path, "logs");
    zoStringCat(&path, "/app.log"); /* each call replaces path */
    //! [zoStringCat]
    //! [zoStringCat2]
    zoStringCat2(&path, "/var/"); /* "/var/logs/app.log" */
    //! [zoStringCat2]
    if (path == NULL || strcmp(path, "/var/logs/app.log") != 0) return failed("zoStringCat");
    zoFreeString(&path);
    errno = 0;
    if (zoStringCat(NULL, "x") != NULL || errno != EINVAL) return failed("zoStringCat(NULL)");
  }
  {
    //! [zoTrimString]
    char value[] = "  \tkey = value\r\n";
    zoTrimString(value); /* "key = value" */
    //! [zoTrimString]
    if (strcmp(value, "key = value") != 0) return failed("zoTrimString");
  }
  {
    //! [zoTrimLeft]
    char value[] = "   indented ";
    zoTrimLeft(value); /* "indented " */
    //! [zoTrimLeft]
    if (strcmp(value, "indented ") != 0) return failed("zoTrimLeft");
  }
  {
    //! [zoTrimRight]
    char value[] = "line\r\n";
    zoTrimRight(value); /* "line" */
    //! [zoTrimRight]
    if (strcmp(value, "line") != 0) return failed("zoTrimRight");
  }
  {
    //! [zoUpperString]
    char section[] = "Database";
    zoUpperString(section); /* "DATABASE" */
    //! [zoUpperString]
    //! [zoLowerString]
    zoLowerString(section); /* "database" */
    //! [zoLowerString]
    if (strcmp(section, "database") != 0) return failed("zoUpperString/zoLowerString");
  }
  {
    //! [zoReplaceStr]
    const char *source = "a-b-c";
    /* 2 occurrences, each 2 bytes longer: strlen(source) + 2 * 2 + 1 bytes */
    char output[5 + 2 * 2 + 1];
    zoReplaceStr(source, output, "-", " + "); /* "a + b + c" */
    //! [zoReplaceStr]
    if (strcmp(output, "a + b + c") != 0) return failed("zoReplaceStr");
  }
  {
    //! [zoReplaceCRLF]
    const char *source = "one\ntwo\r\n";
    char output[2 * 9 + 1];        /* 2 * strlen(source) + 1 */
    zoReplaceCRLF(source, output); /* "one\r\ntwo\r\n" */
    //! [zoReplaceCRLF]
    if (strcmp(output, "one\r\ntwo\r\n") != 0) return failed("zoReplaceCRLF");
  }
  return 0;
}

//! [zoFormatStringEx]
/* A logging helper of the caller's own, built on zoFormatStringEx. */
static const char *format_line(zoString *line, const char *format, ...) {
  const char *text;
  va_list args;
  va_start(args, format);
  text = zoFormatStringEx(line, format, args);
  va_end(args);
  return text;
}
//! [zoFormatStringEx]

static int formatting(void) {
  //! [zoFormatString]
  zoString message = NULL;
  const char *text = zoFormatString(&message, "%d files in %s", 3, "/srv");
  /* text == message, "3 files in /srv"; on failure text is a constant ""
   * and message is NULL */
  zoFormatString(&message, "[%s]", message); /* may use the old string */
  //! [zoFormatString]
  if (text == NULL || strcmp(message, "[3 files in /srv]") != 0) return failed("zoFormatString");
  if (strcmp(format_line(&message, "%s=%05.1f", "ratio", 2.5), "ratio=002.5") != 0 ||
      strcmp(message, "ratio=002.5") != 0)
    return failed("zoFormatStringEx");
  zoFreeString(&message);
  return 0;
}

int main(void) {
  int result = memory_and_queries();
  if (result == 0) result = search_and_slices();
  if (result == 0) result = tokens();
  if (result == 0) result = editing();
  if (result == 0) result = formatting();
  if (result == 0) printf("strings: all results as expected\n");
  return result;
}
