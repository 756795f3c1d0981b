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

/* On Windows the DLL's .def file exports the functions; callers import them
 * (define ZUDIRI_STATIC to link the static library instead). */
#if defined(_WIN32) && !defined(ZUDIRI_BUILDING) && !defined(ZUDIRI_STATIC)
#define ZO_API __declspec(dllimport)
#elif defined(_WIN32)
#define ZO_API
#elif defined(__GNUC__)
#define ZO_API __attribute__((visibility("default")))
#else
#define ZO_API
#endif

/* Calling conventions on Windows: the exports with fixed arguments are
 * __stdcall (exported as _name@N), the variadic ones and every slot of an
 * object record __cdecl. Elsewhere the platform's one convention. */
#if defined(_WIN32)
#define ZO_CALL __stdcall
#define ZO_SLOT __cdecl
#else
#define ZO_CALL
#define ZO_SLOT
#endif

/* On Windows the POSIX layer and the system log keep their POSIX names:
 * a DLL's exports never replace the C runtime's, which has none of them. */
#if defined(_WIN32) && !defined(ZUDIRI_BUILDING) && !defined(ZUDIRI_STATIC)
#define ZO_POSIX_NAMES 1
#define zoOpenLog openlog
#define zoSysLog syslog
#define zoCloseLog closelog
#define zoFlock flock
#define zoOpenDir opendir
#define zoReadDir readdir
#define zoCloseDir closedir
#define zoKill kill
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
ZO_API int32_t ZO_CALL zoInitWinSock(void);
ZO_API void ZO_CALL zoFreeWinSock(void);

/* ---- String memory and basic queries ------------------------------- */

ZO_API zoString ZO_CALL zoNewString(uint32_t length);
ZO_API zoString ZO_CALL zoReAllocString(zoString *string, uint32_t length);
ZO_API void ZO_CALL zoFreeString(zoString *string);
ZO_API int32_t ZO_CALL zoIsEmptyString(const char *string);
ZO_API const char *ZO_CALL zoSafeString(const char *string, const char *fallback);
ZO_API int32_t ZO_CALL zoStringLen(const char *string);
ZO_API zoString ZO_CALL zoStringCopy(zoString *string, const char *source);
ZO_API zoString ZO_CALL zoStringDup(const char *source);
ZO_API zoString ZO_CALL zoDataDup(const void *data, uint32_t length);
ZO_API zoString ZO_CALL zoDataCat(zoString *block, int32_t blockLength, const void *data,
                                  int32_t dataLength);

/* ---- Search, slicing and tokens ------------------------------------ */

ZO_API int32_t ZO_CALL zoFindString(const char *string, const char *substring);
ZO_API int32_t ZO_CALL zoFindOneOf(const char *string, const char *set);
ZO_API int32_t ZO_CALL zoReverseFindStr(const char *string, int32_t character);
ZO_API int32_t ZO_CALL zoFindData(const void *data, int32_t length, const char *pattern);
ZO_API zoString ZO_CALL zoMidString(const char *string, int32_t start);
ZO_API zoString ZO_CALL zoMidString2(const char *string, int32_t start, int32_t count);
ZO_API zoString ZO_CALL zoLeftString(const char *string, int32_t count);
ZO_API zoString ZO_CALL zoRightString(const char *string, int32_t count);
ZO_API int32_t ZO_CALL zoSubString(const char *string, char *buffer, int32_t size, int32_t index,
                                   const char *delimiters);
ZO_API char *ZO_CALL zoExtractStr(const char *string, char *buffer, int32_t size,
                                  const char *startTag, const char *endTag);
ZO_API char *ZO_CALL zoStrToken(char *string, const char *separator);
ZO_API char *ZO_CALL zoChrToken(char *string, int32_t separator);
ZO_API char *ZO_CALL zoReverseChrToken(char *string, int32_t separator);
ZO_API char *ZO_CALL zoStrTokenOneOf(char *string, const char *separators);

/* ---- String editing ------------------------------------------------- */

ZO_API zoString ZO_CALL zoStringCat(zoString *string, const char *append);
ZO_API zoString ZO_CALL zoStringCat2(zoString *string, const char *prepend);
ZO_API char *ZO_CALL zoTrimString(char *string);
ZO_API char *ZO_CALL zoTrimLeft(char *string);
ZO_API char *ZO_CALL zoTrimRight(char *string);
ZO_API char *ZO_CALL zoUpperString(char *string);
ZO_API char *ZO_CALL zoLowerString(char *string);
ZO_API char *ZO_CALL zoReplaceStr(const char *source, char *output, const char *search,
                                  const char *replacement);
ZO_API char *ZO_CALL zoReplaceCRLF(const char *source, char *output);

/* ---- String formatting ---------------------------------------------- */

/* Formats into a fresh string stored in *variable (its old string is
 * released). Returns that string, or a shared constant "" when memory is
 * short; the constant must be neither changed nor released. */
ZO_API const char *zoFormatString(zoString *variable, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API const char *ZO_CALL zoFormatStringEx(zoString *variable, const char *format, va_list args)
    ZO_PRINTF(2, 0);

/* ---- Object array ----------------------------------------------------- */

typedef struct ZoObArray ZoObArray;
struct ZoObArray {
  int32_t(ZO_SLOT *Add)(ZoObArray *array, void *element);
  int32_t(ZO_SLOT *InsertAt)(ZoObArray *array, void *element, int32_t position); /* from 1 */
  void **(ZO_SLOT *GetItems)(ZoObArray *array);
  void *(ZO_SLOT *GetAt)(ZoObArray *array, int32_t index);
  void *(ZO_SLOT *SetAt)(ZoObArray *array, void *element, int32_t index);
  void(ZO_SLOT *RemoveAll)(ZoObArray *array);
  void *(ZO_SLOT *RemoveAt)(ZoObArray *array, int32_t index);
  int32_t(ZO_SLOT *GetCount)(ZoObArray *array);
  void **items;
  int32_t capacity;
  int32_t count;
};

ZO_API int32_t ZO_CALL zoInitObArray(ZoObArray *array, int32_t initialSize);
ZO_API ZoObArray *ZO_CALL zoNewObArray(int32_t initialSize);
ZO_API void ZO_CALL zoFreeObArray(ZoObArray **array);

/* ---- Object list ------------------------------------------------------ */

typedef struct ZoObListNode ZoObListNode;
struct ZoObListNode {
  void *data;
  ZoObListNode *prev;
  ZoObListNode *next;
};

/* Each argument points at a slot holding an element pointer, as for qsort. */
typedef int(ZO_SLOT *ZoObListCompare)(const void *left, const void *right);

typedef struct ZoObList ZoObList;
struct ZoObList {
  int32_t(ZO_SLOT *AddHead)(ZoObList *list, void *element);
  int32_t(ZO_SLOT *AddTail)(ZoObList *list, void *element);
  int32_t(ZO_SLOT *InsertAt)(ZoObList *list, void *element, int32_t position); /* from 1 */
  ZoObListNode *(ZO_SLOT *GetHead)(ZoObList *list);
  ZoObListNode *(ZO_SLOT *GetTail)(ZoObList *list);
  ZoObListNode *(ZO_SLOT *GetPrev)(ZoObList *list, ZoObListNode *node);
  ZoObListNode *(ZO_SLOT *GetNext)(ZoObList *list, ZoObListNode *node);
  void *(ZO_SLOT *GetData)(ZoObList *list, ZoObListNode *node);
  void *(ZO_SLOT *SetAt)(ZoObList *list, void *element, int32_t index);
  void(ZO_SLOT *RemoveAll)(ZoObList *list);
  void *(ZO_SLOT *RemoveAt)(ZoObList *list, int32_t index);
  void *(ZO_SLOT *Remove)(ZoObList *list, void *element);
  void *(ZO_SLOT *GetAt)(ZoObList *list, int32_t index);
  int32_t(ZO_SLOT *Sort)(ZoObList *list, ZoObListCompare compare);
  int32_t(ZO_SLOT *GetCount)(ZoObList *list);
  const char *(ZO_SLOT *SetName)(ZoObList *list, const char *name);
  const char *(ZO_SLOT *GetName)(ZoObList *list);
  ZoObListNode head; /* sentinels: never handed out */
  ZoObListNode tail;
  zoString name;
  int32_t count;
};

ZO_API int32_t ZO_CALL zoInitObList(ZoObList *list);
ZO_API ZoObList *ZO_CALL zoNewObList(void);
ZO_API void ZO_CALL zoFreeObList(ZoObList **list);

/* ---- Profile object --------------------------------------------------- */

typedef struct ZoProfileEntry {
  zoString key;   /* NULL when empty */
  zoString value; /* NULL when empty */
} ZoProfileEntry;

/* The size of the path fields of ZoProfile and ZoFile, and of the result
 * buffers of zoAutoFileTag and zoGetTempName: those refuse a path of 260
 * bytes or more (ENAMETOOLONG) on every system. Elsewhere a path may reach
 * the system's own limit (PATH_MAX on Linux; 260 on Windows). */
#define ZO_MAX_PATH 260

typedef struct ZoProfile ZoProfile;
struct ZoProfile {
  int32_t(ZO_SLOT *GetKeyCount)(ZoProfile *profile, const char *section);
  ZoProfileEntry *(ZO_SLOT *GetKeyAt)(ZoProfile *profile, const char *section, int32_t index);
  const char *(ZO_SLOT *GetString)(ZoProfile *profile, const char *section, const char *key,
                                   const char *defaultValue);
  int32_t(ZO_SLOT *SetString)(ZoProfile *profile, const char *section, const char *key,
                              const char *value);
  ZoObList *sections;
  char fileName[ZO_MAX_PATH];
  int32_t modified;
};

ZO_API ZoProfile *ZO_CALL zoNewProfile(const char *fileName);
/* When modified is set, first carries the object's own changes since the
 * load into the file as it is now, leaving every other line and what other
 * writers changed meanwhile, and leaves errno 0 when the file took them (or
 * nothing needed writing) or the cause when it could not. Without
 * modified, errno is left alone. */
ZO_API void ZO_CALL zoFreeProfile(ZoProfile **profile);

/* ---- Profile file functions ------------------------------------------- */

/* buffer holds at least 255 bytes. */
ZO_API char *ZO_CALL zoGetProfileStr(const char *fileName, const char *section, const char *key,
                                     char *buffer, const char *defaultValue);
ZO_API int32_t ZO_CALL zoGetProfileLong(const char *fileName, const char *section, const char *key,
                                        int32_t defaultValue);
ZO_API int32_t ZO_CALL zoSetProfileStr(const char *fileName, const char *section, const char *key,
                                       const char *value);
ZO_API int32_t ZO_CALL zoSetProfileLong(const char *fileName, const char *section, const char *key,
                                        int32_t value);
/* 0 appended, -2 already there, -1 failure. */
ZO_API int32_t zoAddProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);
/* 0 deleted, -2 not found or no file, -1 failure. */
ZO_API int32_t zoDelProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);

/* ---- Hex and URL encoding --------------------------------------------- */

ZO_API char *ZO_CALL zoChar2Hex(unsigned char byte, char *out);
ZO_API unsigned char ZO_CALL zoHex2Char(const char *text);
/* destination holds 3 * strlen(source) + 1 bytes; "" input gives a constant "". */
ZO_API const char *ZO_CALL zoEncodeUrl(const char *source, char *destination);
ZO_API const char *ZO_CALL zoDecodeUrl(char *text);

/* ---- File system functions -------------------------------------------- */

ZO_API int32_t ZO_CALL zoIsFileExist(const char *path);
ZO_API int32_t ZO_CALL zoIsDirExist(const char *path);
ZO_API int32_t ZO_CALL zoGetFileSize(const char *path);
ZO_API int32_t ZO_CALL zoRemoveFiles(const char *directory, const char *pattern);
ZO_API int32_t ZO_CALL zoCreateDirectory(const char *path);
ZO_API int32_t ZO_CALL zoRemoveDirectory(const char *directory);
ZO_API int32_t ZO_CALL zoRenameFile(const char *oldPath, const char *newPath, int32_t seconds);
ZO_API int32_t ZO_CALL zoRemoveFile(const char *path, int32_t seconds);

/* ---- File object ------------------------------------------------------ */

typedef struct ZoFile ZoFile;
struct ZoFile {
  int32_t(ZO_SLOT *Open)(ZoFile *file, const char *name, const char *mode);
  int32_t(ZO_SLOT *Close)(ZoFile *file);
  int32_t(ZO_SLOT *Read)(ZoFile *file, void *buffer, int32_t count);
  char *(ZO_SLOT *Gets)(ZoFile *file, char *buffer, int32_t size);
  const char *(ZO_SLOT *ReadAll)(ZoFile *file);
  int32_t(ZO_SLOT *Puts)(ZoFile *file, const char *text);
  int32_t(ZO_SLOT *Write)(ZoFile *file, const void *data, int32_t count);
  int32_t(ZO_SLOT *PutLine)(ZoFile *file, const char *text);
  int32_t(ZO_SLOT *Printf)(ZoFile *file, const char *format, ...) ZO_PRINTF(2, 3);
  int32_t(ZO_SLOT *PutChar)(ZoFile *file, int32_t character);
  int32_t(ZO_SLOT *GetChar)(ZoFile *file);
  int32_t(ZO_SLOT *Find)(ZoFile *file, const char *text);
  int32_t(ZO_SLOT *Flush)(ZoFile *file);
  int32_t(ZO_SLOT *Seek)(ZoFile *file, int32_t offset, int32_t origin);
  int32_t(ZO_SLOT *SeekToBegin)(ZoFile *file);
  int32_t(ZO_SLOT *SeekToEnd)(ZoFile *file);
  int32_t(ZO_SLOT *GetSize)(ZoFile *file);
  int32_t(ZO_SLOT *Tell)(ZoFile *file);
  int32_t(ZO_SLOT *GetFileNo)(ZoFile *file);
  int32_t(ZO_SLOT *IsEOF)(ZoFile *file);
  FILE *stream;
  zoString readBuffer;
  char path[ZO_MAX_PATH];
  int32_t deleteOnClose;
};

ZO_API int32_t ZO_CALL zoInitFile(ZoFile *file, const char *name, const char *mode);
ZO_API ZoFile *ZO_CALL zoNewFile(const char *name, const char *mode);
ZO_API void ZO_CALL zoFreeFile(ZoFile **file);

/* ---- File paths, tags and locks --------------------------------------- */

ZO_API char *ZO_CALL zoURLToDosPath(const char *url, char *result);
ZO_API char *ZO_CALL zoDosPathToURL(const char *path, char *result);
ZO_API char *ZO_CALL zoAutoFileTag(const char *path, char *result);
/* Returns the descriptor holding the lock, or -1. */
ZO_API int32_t ZO_CALL zoLockFile(const char *path, int32_t attempts);
ZO_API int32_t ZO_CALL zoUnLockFile(int32_t descriptor);

/* ---- Copying and moving files ----------------------------------------- */

ZO_API int32_t ZO_CALL zoCopyFile(const char *source, const char *target, int32_t keepExisting);
ZO_API int32_t ZO_CALL zoMoveFile(const char *source, const char *target);

/* ---- Key encoding ----------------------------------------------------- */

/* 0, -1 empty text, -3 limit below the hex length. */
ZO_API int32_t ZO_CALL zoEncKey(const char *text, char *output, uint32_t limit);
ZO_API int32_t ZO_CALL zoDecKey(const char *hexText, char *output, int32_t limit);

/* ---- Trace and file log ----------------------------------------------- */

ZO_API void ZO_CALL zoInitTrace(int32_t on);
ZO_API void zoTrace(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API void zoFileTrace(const char *path, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API void zoFileLog(const char *path, const char *format, ...) ZO_PRINTF(2, 3);

/* ---- System log ------------------------------------------------------- */

#define ZO_LOG_PID 1
#define ZO_LOG_DAEMON (3 << 3)

ZO_API void ZO_CALL zoOpenLog(const char *identity, int32_t options, int32_t facility);
ZO_API void zoSysLog(int32_t priority, const char *format, ...) ZO_PRINTF(2, 3);
ZO_API void ZO_CALL zoCloseLog(void);

/* ---- Error strings ---------------------------------------------------- */

ZO_API const char *ZO_CALL zoGetErrString(const char *fallback, int32_t useSockets);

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

ZO_API int32_t ZO_CALL zoFlock(int32_t descriptor, int32_t operation);
#if defined(ZO_POSIX_NAMES)
/* The runtime's <time.h> (or <winsock2.h>) defines these records. */
struct timeval;
struct timezone;
ZO_API int32_t ZO_CALL gettimeofday(struct timeval *tv, struct timezone *tz);
#else
ZO_API int32_t ZO_CALL zoGetTimeOfDay(ZoTimeval *tv, ZoTimezone *tz);
#endif
ZO_API ZoDir *ZO_CALL zoOpenDir(const char *path);
ZO_API ZoDirent *ZO_CALL zoReadDir(ZoDir *dir);
ZO_API int32_t ZO_CALL zoCloseDir(ZoDir *dir);
ZO_API int32_t ZO_CALL zoKill(int32_t pid, int32_t signal);
ZO_API int32_t ZO_CALL zoChangeDir(const char *path);

/* ---- System services -------------------------------------------------- */

ZO_API char *ZO_CALL zoMakeUuid(char *buffer, int32_t length);
ZO_API char *ZO_CALL zoGetCurrentTime(char *buffer, const char *format);
ZO_API char *ZO_CALL zoGetTempName(const char *directory, const char *extension, char *output);
ZO_API int32_t ZO_CALL zoGetIPAddress(char *output, int32_t length);
ZO_API int32_t zoSystem(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API int32_t zoShellExecute(const char *format, ...) ZO_PRINTF(1, 2);
ZO_API int32_t ZO_CALL zoSetCurrentDir(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* ZUDIRI_H */
