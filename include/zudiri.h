/*
 * zudiri.h - the ZuDiri utility library, C interface.
 *
 * Every function returns 0 for success and -1 for failure unless its
 * comment says otherwise; the zoIs... predicates answer 0 for "yes".
 * Strings the library hands out come from malloc and are released with
 * zoFreeString; objects are released with their zoFree... function.
 * The header compiles as C11 and as C++.
 */
#ifndef ZUDIRI_H
#define ZUDIRI_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32) && defined(ZUDIRI_BUILDING)
#define ZO_API __declspec(dllexport)
#elif defined(_WIN32)
#define ZO_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ZO_API __attribute__((visibility("default")))
#else
#define ZO_API
#endif

#if defined(__GNUC__)
#define ZO_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZO_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZUDIRI_VERSION_MAJOR 1
#define ZUDIRI_VERSION_MINOR 0
#define ZUDIRI_VERSION_PATCH 0

/* A NUL-terminated string on the library's heap; release with zoFreeString. */
typedef char *zoString;

/* ---- Sockets layer start and stop ---------------------------------- */

/* Counted start: 1 when ready, 0 when not. Pair every call with zoFreeWinSock. */
ZO_API int32_t zoInitWinSock(void);
ZO_API void zoFreeWinSock(void);

/* ---- String memory and basic queries ------------------------------- */

ZO_API zoString zoNewString(uint32_t length);
ZO_API zoString zoReAllocString(zoString *string, uint32_t length);
ZO_API void zoFreeString(zoString *string);
ZO_API int32_t zoIsEmptyString(const char *string);
ZO_API const char *zoSafeString(const char *string, const char *fallback);
ZO_API int32_t zoStringLen(const char *string);
ZO_API zoString zoStringCopy(zoString *string, const char *source);
ZO_API zoString zoStringDup(const char *source);
ZO_API zoString zoDataDup(const void *data, uint32_t length);
ZO_API zoString zoDataCat(zoString *block, int32_t blockLength, const void *data,
                          int32_t dataLength);

/* ---- Search, slicing and tokens ------------------------------------ */

ZO_API int32_t zoFindString(const char *string, const char *substring);
ZO_API int32_t zoFindOneOf(const char *string, const char *set);
ZO_API int32_t zoReverseFindStr(const char *string, int32_t character);
ZO_API int32_t zoFindData(const void *data, int32_t length, const char *pattern);
ZO_API zoString zoMidString(const char *string, int32_t start);
ZO_API zoString zoMidString2(const char *string, int32_t start, int32_t count);
ZO_API zoString zoLeftString(const char *string, int32_t count);
ZO_API zoString zoRightString(const char *string, int32_t count);
ZO_API int32_t zoSubString(const char *string, char *buffer, int32_t size, int32_t index,
                           const char *delimiters);
ZO_API char *zoExtractStr(const char *string, char *buffer, int32_t size, const char *startTag,
                          const char *endTag);
ZO_API char *zoStrToken(char *string, const char *separator);
ZO_API char *zoChrToken(char *string, int32_t separator);
ZO_API char *zoReverseChrToken(char *string, int32_t separator);
ZO_API char *zoStrTokenOneOf(char *string, const char *separators);

/* ---- String editing ------------------------------------------------- */

ZO_API zoString zoStringCat(zoString *string, const char *append);
ZO_API zoString zoStringCat2(zoString *string, const char *prepend);
ZO_API char *zoTrimString(char *string);
ZO_API char *zoTrimLeft(char *string);
ZO_API char *zoTrimRight(char *string);
ZO_API char *zoUpperString(char *string);
ZO_API char *zoLowerString(char *string);
ZO_API char *zoReplaceStr(const char *source, char *output, const char *search,
                          const char *replacement);
ZO_API char *zoReplaceCRLF(const char *source, char *output);

/* ---- String formatting ---------------------------------------------- */

/* Formats into a fresh string stored in *variable (its old string is
 * released). Returns that string, or a shared constant "" when memory is
 * short; the constant must be neither changed nor released. */
ZO_API const char *zoFormatString(zoString *variable, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API const char *zoFormatStringEx(zoString *variable, const char *format, va_list args)
    ZO_PRINTF(2, 0);

/* ---- Object array ----------------------------------------------------- */

typedef struct ZoObArray ZoObArray;
struct ZoObArray {
  int32_t (*Add)(ZoObArray *array, void *element);
  int32_t (*InsertAt)(ZoObArray *array, void *element, int32_t position); /* from 1 */
  void **(*GetItems)(ZoObArray *array);
  void *(*GetAt)(ZoObArray *array, int32_t index);
  void *(*SetAt)(ZoObArray *array, void *element, int32_t index);
  void (*RemoveAll)(ZoObArray *array);
  void *(*RemoveAt)(ZoObArray *array, int32_t index);
  int32_t (*GetCount)(ZoObArray *array);
  void **items;
  int32_t capacity;
  int32_t count;
};

ZO_API int32_t zoInitObArray(ZoObArray *array, int32_t initialSize);
ZO_API ZoObArray *zoNewObArray(int32_t initialSize);
ZO_API void zoFreeObArray(ZoObArray **array);

/* ---- Object list ------------------------------------------------------ */

typedef struct ZoObListNode ZoObListNode;
struct ZoObListNode {
  void *data;
  ZoObListNode *prev;
  ZoObListNode *next;
};

/* Each argument points at a slot holding an element pointer, as for qsort. */
typedef int (*ZoObListCompare)(const void *left, const void *right);

typedef struct ZoObList ZoObList;
struct ZoObList {
  int32_t (*AddHead)(ZoObList *list, void *element);
  int32_t (*AddTail)(ZoObList *list, void *element);
  int32_t (*InsertAt)(ZoObList *list, void *element, int32_t position); /* from 1 */
  ZoObListNode *(*GetHead)(ZoObList *list);
  ZoObListNode *(*GetTail)(ZoObList *list);
  ZoObListNode *(*GetPrev)(ZoObList *list, ZoObListNode *node);
  ZoObListNode *(*GetNext)(ZoObList *list, ZoObListNode *node);
  void *(*GetData)(ZoObList *list, ZoObListNode *node);
  void *(*SetAt)(ZoObList *list, void *element, int32_t index);
  void (*RemoveAll)(ZoObList *list);
  void *(*RemoveAt)(ZoObList *list, int32_t index);
  void *(*Remove)(ZoObList *list, void *element);
  void *(*GetAt)(ZoObList *list, int32_t index);
  int32_t (*Sort)(ZoObList *list, ZoObListCompare compare);
  int32_t (*GetCount)(ZoObList *list);
  const char *(*SetName)(ZoObList *list, const char *name);
  const char *(*GetName)(ZoObList *list);
  ZoObListNode head; /* sentinels: never handed out */
  ZoObListNode tail;
  zoString name;
  int32_t count;
};

ZO_API int32_t zoInitObList(ZoObList *list);
ZO_API ZoObList *zoNewObList(void);
ZO_API void zoFreeObList(ZoObList **list);

/* ---- Profile object --------------------------------------------------- */

typedef struct ZoProfileEntry {
  zoString key;   /* NULL when empty */
  zoString value; /* NULL when empty */
} ZoProfileEntry;

#define ZO_MAX_PATH 260

typedef struct ZoProfile ZoProfile;
struct ZoProfile {
  int32_t (*GetKeyCount)(ZoProfile *profile, const char *section);
  ZoProfileEntry *(*GetKeyAt)(ZoProfile *profile, const char *section, int32_t index);
  const char *(*GetString)(ZoProfile *profile, const char *section, const char *key,
                           const char *defaultValue);
  int32_t (*SetString)(ZoProfile *profile, const char *section, const char *key, const char *value);
  ZoObList *sections;
  char fileName[ZO_MAX_PATH];
  int32_t modified;
};

ZO_API ZoProfile *zoNewProfile(const char *fileName);
ZO_API void zoFreeProfile(ZoProfile **profile);

/* ---- Profile file functions ------------------------------------------- */

/* buffer holds at least 255 bytes. */
ZO_API char *zoGetProfileStr(const char *fileName, const char *section, const char *key,
                             char *buffer, const char *defaultValue);
ZO_API int32_t zoGetProfileLong(const char *fileName, const char *section, const char *key,
                                int32_t defaultValue);
ZO_API int32_t zoSetProfileStr(const char *fileName, const char *section, const char *key,
                               const char *value);
ZO_API int32_t zoSetProfileLong(const char *fileName, const char *section, const char *key,
                                int32_t value);
/* 0 appended, -2 already there, -1 failure. */
ZO_API int32_t zoAddProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);
/* 0 deleted, -2 not found or no file, -1 failure. */
ZO_API int32_t zoDelProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);

/* ---- Hex and URL encoding --------------------------------------------- */

ZO_API char *zoChar2Hex(unsigned char byte, char *out);
ZO_API unsigned char zoHex2Char(const char *text);
/* destination holds 3 * strlen(source) + 1 bytes; "" input gives a constant "". */
ZO_API const char *zoEncodeUrl(const char *source, char *destination);
ZO_API const char *zoDecodeUrl(char *text);

/* ---- File system functions -------------------------------------------- */

ZO_API int32_t zoIsFileExist(const char *path);
ZO_API int32_t zoIsDirExist(const char *path);
ZO_API int32_t zoGetFileSize(const char *path);
ZO_API int32_t zoRemoveFiles(const char *directory, const char *pattern);
ZO_API int32_t zoCreateDirectory(const char *path);
ZO_API int32_t zoRemoveDirectory(const char *directory);
ZO_API int32_t zoRenameFile(const char *oldPath, const char *newPath, int32_t seconds);
ZO_API int32_t zoRemoveFile(const char *path, int32_t seconds);

/* ---- File object ------------------------------------------------------ */

typedef struct ZoFile ZoFile;
struct ZoFile {
  int32_t (*Open)(ZoFile *file, const char *name, const char *mode);
  int32_t (*Close)(ZoFile *file);
  int32_t (*Read)(ZoFile *file, void *buffer, int32_t count);
  char *(*Gets)(ZoFile *file, char *buffer, int32_t size);
  const char *(*ReadAll)(ZoFile *file);
  int32_t (*Puts)(ZoFile *file, const char *text);
  int32_t (*Write)(ZoFile *file, const void *data, int32_t count);
  int32_t (*PutLine)(ZoFile *file, const char *text);
  int32_t (*Printf)(ZoFile *file, const char *format, ...) ZO_PRINTF(2, 3);
  int32_t (*PutChar)(ZoFile *file, int32_t character);
  int32_t (*GetChar)(ZoFile *file);
  int32_t (*Find)(ZoFile *file, const char *text);
  int32_t (*Flush)(ZoFile *file);
  int32_t (*Seek)(ZoFile *file, int32_t offset, int32_t origin);
  int32_t (*SeekToBegin)(ZoFile *file);
  int32_t (*SeekToEnd)(ZoFile *file);
  int32_t (*GetSize)(ZoFile *file);
  int32_t (*Tell)(ZoFile *file);
  int32_t (*GetFileNo)(ZoFile *file);
  int32_t (*IsEOF)(ZoFile *file);
  FILE *stream;
  zoString readBuffer;
  char path[ZO_MAX_PATH];
  int32_t deleteOnClose;
};

ZO_API int32_t zoInitFile(ZoFile *file, const char *name, const char *mode);
ZO_API ZoFile *zoNewFile(const char *name, const char *mode);
ZO_API void zoFreeFile(ZoFile **file);

/* ---- File paths, tags and locks --------------------------------------- */

ZO_API char *zoURLToDosPath(const char *url, char *result);
ZO_API char *zoDosPathToURL(const char *path, char *result);
ZO_API char *zoAutoFileTag(const char *path, char *result);
/* Returns the descriptor holding the lock, or -1. */
ZO_API int32_t zoLockFile(const char *path, int32_t attempts);
ZO_API int32_t zoUnLockFile(int32_t descriptor);

/* ---- Copying and moving files ----------------------------------------- */

ZO_API int32_t zoCopyFile(const char *source, const char *target, int32_t keepExisting);
ZO_API int32_t zoMoveFile(const char *source, const char *target);

/* ---- Key encoding ----------------------------------------------------- */

/* 0, -1 empty text, -3 limit below the hex length. */
ZO_API int32_t zoEncKey(const char *text, char *output, uint32_t limit);
ZO_API int32_t zoDecKey(const char *hexText, char *output, int32_t limit);

/* ---- Trace and file log ----------------------------------------------- */

ZO_API void zoInitTrace(int32_t on);
ZO_API void zoTrace(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API void zoFileTrace(const char *path, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API void zoFileLog(const char *path, const char *format, ...) ZO_PRINTF(2, 3);

/* ---- System log ------------------------------------------------------- */

#define ZO_LOG_PID 1
#define ZO_LOG_DAEMON (3 << 3)

ZO_API void zoOpenLog(const char *identity, int32_t options, int32_t facility);
ZO_API void zoSysLog(int32_t priority, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API void zoCloseLog(void);

/* ---- Error strings ---------------------------------------------------- */

ZO_API const char *zoGetErrString(const char *fallback, int32_t useSockets);

/* ---- POSIX layer -------------------------------------------------------- */

#define ZO_LOCK_SH 1
#define ZO_LOCK_EX 2
#define ZO_LOCK_NB 4
#define ZO_LOCK_UN 8

typedef struct ZoDir ZoDir; /* opaque directory stream */

typedef struct ZoDirent {
  int32_t d_ino;     /* always 1 */
  int32_t d_off;     /* entries delivered so far, this one included */
  uint16_t d_reclen; /* length of d_name */
  char d_name[257];
} ZoDirent;

typedef struct ZoTimeval {
  int32_t tv_sec;
  int32_t tv_usec;
} ZoTimeval;

/* Note: tz_minuteswest holds seconds west of UTC, as it always has here. */
typedef struct ZoTimezone {
  int32_t tz_minuteswest;
  int32_t tz_dsttime;
} ZoTimezone;

ZO_API int32_t zoFlock(int32_t descriptor, int32_t operation);
ZO_API int32_t zoGetTimeOfDay(ZoTimeval *tv, ZoTimezone *tz);
ZO_API ZoDir *zoOpenDir(const char *path);
ZO_API ZoDirent *zoReadDir(ZoDir *dir);
ZO_API int32_t zoCloseDir(ZoDir *dir);
ZO_API int32_t zoKill(int32_t pid, int32_t signal);
ZO_API int32_t zoChangeDir(const char *path);

/* ---- System services -------------------------------------------------- */

ZO_API char *zoMakeUuid(char *buffer, int32_t length);
ZO_API char *zoGetCurrentTime(char *buffer, const char *format);
ZO_API char *zoGetTempName(const char *directory, const char *extension, char *output);
ZO_API int32_t zoGetIPAddress(char *output, int32_t length);
ZO_API int32_t zoSystem(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API int32_t zoShellExecute(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API int32_t zoSetCurrentDir(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* ZUDIRI_H */
