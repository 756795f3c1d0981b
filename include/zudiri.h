/**
 * @file zudiri.h
 * @brief The ZuDiri utility library, C interface
 *
 * Results: every function returns 0 for success and -1 for failure unless
 * its comment says otherwise. The zoIs... predicates answer 0 for "yes" and
 * -1 for "no": compare them with 0, never read them as truth values.
 * Positions are 0-based byte offsets, -1 for none; pointer results are NULL
 * for failure or for nothing found. Where a failure has a cause, errno holds
 * it and the function's comment lists the values; zoGetErrString turns it
 * into text.
 *
 * Memory: the strings the library hands out (::zoString) come from the C
 * runtime heap the library itself is linked with. Release them only with
 * zoFreeString, never with free(): on Windows the caller's C runtime may
 * keep a heap of its own. A string handed to the library for it to replace
 * or release (the old string of zoStringCat, zoStringCopy, zoDataCat,
 * zoReAllocString or zoFormatString) must likewise have come from the
 * library. Objects are ended with their zoFree... function, directory
 * streams with zoCloseDir. What the library only lends (a list's name, an
 * error text, the constant "" some functions return in place of a result)
 * stays the library's: neither change nor release it.
 *
 * Threads: the library starts no threads and takes no locks of its own.
 * Its functions may run on several threads at once on different data; an
 * object or a string must not be used by two threads at once.
 *
 * Text is 8-bit in the "C" locale: only the ASCII letters have a case.
 * The header compiles as C11 and as C++.
 */
#ifndef ZUDIRI_H
#define ZUDIRI_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

/**
 * @def ZO_API
 * @brief Marks a function the library exports
 *
 * On Windows the DLL's .def file exports the functions and callers import
 * them (`__declspec(dllimport)`); define `ZUDIRI_STATIC` before including
 * the header to link the static library instead. With GCC and Clang
 * elsewhere it gives the function default visibility; otherwise it is
 * empty.
 */
#if defined(_WIN32) && !defined(ZUDIRI_BUILDING) && !defined(ZUDIRI_STATIC)
#define ZO_API __declspec(dllimport)
#elif defined(_WIN32)
#define ZO_API
#elif defined(__GNUC__)
#define ZO_API __attribute__((visibility("default")))
#else
#define ZO_API
#endif

/**
 * @def ZO_CALL
 * @brief Calling convention of the exports with fixed arguments
 *
 * `__stdcall` on Windows (the callee removes the arguments; 32-bit exports
 * are decorated `_name@N`, while x64 has one convention and the 64-bit DLL
 * exports plain names), empty elsewhere, where the platform has one
 * convention. The printf-style exports (zoFormatString, zoSystem,
 * zoShellExecute, zoTrace, ...) carry no ZO_CALL and use the C convention.
 */
/**
 * @def ZO_SLOT
 * @brief Calling convention of the slots of an object record
 *
 * `__cdecl` on Windows, empty elsewhere. Every function pointer in
 * ::ZoObArray, ::ZoObList, ::ZoProfile and ::ZoFile, and the comparison
 * function ::ZoObListCompare, uses it; a function the caller stores in or
 * passes to such a slot must be declared with it.
 */
#if defined(_WIN32)
#define ZO_CALL __stdcall
#define ZO_SLOT __cdecl
#else
#define ZO_CALL
#define ZO_SLOT
#endif

/* ZO_POSIX_NAMES: on Windows, outside the library's own build and the
 * static library, the POSIX layer and the system log are exported under
 * their POSIX names (opendir, readdir, closedir, flock, kill, gettimeofday,
 * openlog, syslog, closelog), since the C runtime there has none of them;
 * these macros let code call them by either name. Elsewhere the zo names are
 * the only ones, and <zudiri/posix.h> supplies the POSIX spellings. */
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

/**
 * @def ZO_PRINTF
 * @brief Lets GCC and Clang check a printf-style format and its arguments
 *
 * `f` is the position of the format argument, `a` that of the first value
 * (0 for a `va_list` function). Empty with other compilers.
 */
#if defined(__GNUC__)
#define ZO_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZO_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Major version of the library this header belongs to. */
#define ZUDIRI_VERSION_MAJOR 1
/** Minor version of the library this header belongs to. */
#define ZUDIRI_VERSION_MINOR 0
/** Patch level of the library this header belongs to. */
#define ZUDIRI_VERSION_PATCH 0

/**
 * @brief A NUL-terminated 8-bit string on the library's heap
 *
 * Owned by whoever holds the pointer and released with zoFreeString (never
 * free()). Functions that replace a string take the address of the
 * caller's zoString, release the old string and store the new one there.
 * A NULL zoString is an empty string wherever the library reads one.
 */
typedef char *zoString;

/* ---- Sockets layer start and stop ---------------------------------- */

/**
 * @defgroup sockets Sockets layer start and stop
 *
 * A counted start and stop of the system's sockets layer (WinSock 1.1 on
 * Windows). The layer runs from the first counted start to the last
 * counted stop. Loading the library makes one start and unloading it the
 * matching stop, so callers need these functions only to be sure the layer
 * is up; they may add balanced pairs of their own. On other systems there
 * is no sockets layer to start and the functions only count.
 * @{
 */

/**
 * @brief Start the sockets layer, counted
 *
 * Raises the process-wide start count. The first counted start starts the
 * sockets layer (asking for WinSock 1.1 on Windows); later ones only count
 * and return 1. Every call, whatever it returned, must be matched by one
 * call of zoFreeWinSock: a failed start still raises the count.
 *
 * @par Windows
 * The layer is started with `WSAStartup(0x0101)`; a layer that grants a
 * major version other than 1 is stopped again and the call returns 0. The
 * library's own start runs when the DLL is loaded, and the load fails when
 * it returns 0.
 * @par Thread safety
 * The count is atomic, so calls from several threads count correctly. A
 * call that finds the count already raised returns 1 at once, even while
 * the first start is still under way on another thread; since the
 * library's load holds one count, that matters only after an unbalanced
 * zoFreeWinSock.
 *
 * @return 1 when the sockets layer is ready, 0 when it could not be started
 *         (always 1 on systems without a sockets layer to start).
 * @par Errors
 * errno is not set.
 * @par Example
 * @snippet services.c zoInitWinSock
 * @see zoFreeWinSock
 */
ZO_API int32_t ZO_CALL zoInitWinSock(void);

/**
 * @brief Stop the sockets layer, counted
 *
 * Lowers the start count raised by zoInitWinSock; the call that brings it
 * back to 0 stops the sockets layer (`WSACleanup` on Windows). Call it once
 * for every zoInitWinSock and never more often: the library's own start
 * keeps the layer running while it is loaded only as long as the calls are
 * balanced.
 *
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet services.c zoFreeWinSock
 * @see zoInitWinSock
 */
ZO_API void ZO_CALL zoFreeWinSock(void);

/** @} */

/* ---- String memory and basic queries ------------------------------- */

/**
 * @defgroup strings String memory and basic queries
 *
 * Heap strings (::zoString) and byte blocks: allocation, resizing,
 * duplication, appending, and the three small queries the rest of the
 * library calls first. An empty string is NULL or a string whose first byte
 * is NUL; nearly every function of the library treats the two alike. Every
 * string these functions return belongs to the caller, who releases it with
 * zoFreeString. Nothing here keeps state: the functions are safe on any
 * thread as long as no two threads work on the same string.
 * @{
 */

/**
 * @brief Allocate a zero-filled string of a given length
 *
 * Allocates `length + 1` bytes, all zero, so the result is a valid empty
 * string with room for `length` characters and their terminator.
 *
 * @param[in] length the number of characters the string must hold, its
 *            terminator not counted; 0 gives a one-byte block holding "".
 * @return the new string, released by the caller with zoFreeString; NULL
 *         when memory is short (or, on a 32-bit system, when `length + 1`
 *         does not fit the address space).
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoNewString
 * @see zoReAllocString, zoFreeString
 */
ZO_API zoString ZO_CALL zoNewString(uint32_t length);

/**
 * @brief Resize a string's block
 *
 * Resizes the block `*string` points to to `length + 1` bytes with the C
 * runtime's `realloc`, storing the new pointer in `*string`. The bytes up
 * to the smaller of the old and new sizes stay; added bytes are not
 * cleared, and a block made smaller keeps no terminator of its own, so the
 * caller writes one. A `*string` of NULL gets a fresh, uncleared block.
 *
 * When the block cannot be resized, the old block is released and
 * `*string` is set to NULL: the caller's text is gone.
 *
 * @param[in,out] string the address of the caller's string pointer; must not
 *                be NULL (the call then returns NULL and does nothing).
 *                `*string` may be NULL.
 * @param[in] length the new length, terminator not counted.
 * @return the resized block, also stored in `*string`; NULL on failure.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoReAllocString
 * @see zoNewString
 */
ZO_API zoString ZO_CALL zoReAllocString(zoString *string, uint32_t length);

/**
 * @brief Release a string and clear the caller's pointer
 *
 * Releases the string `*string` points to and sets `*string` to NULL, so a
 * second call on the same variable does nothing. Use it for every string
 * and byte block the library hands out; never pass those to free().
 *
 * @param[in,out] string the address of the caller's string pointer; NULL,
 *                and a `*string` of NULL, are allowed and do nothing.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoFreeString
 */
ZO_API void ZO_CALL zoFreeString(zoString *string);

/**
 * @brief Tell whether a string is empty (NULL or "")
 *
 * Reads at most the first byte. Note the sense of the result: 0 means
 * "empty", as for every zoIs... predicate.
 *
 * @param[in] string the string; NULL allowed.
 * @return 0 when `string` is NULL or its first byte is NUL, -1 when it holds
 *         at least one character.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoIsEmptyString
 */
ZO_API int32_t ZO_CALL zoIsEmptyString(const char *string);

/**
 * @brief Replace a NULL string by a fallback
 *
 * Only NULL is replaced: an empty string that is not NULL is returned as it
 * is.
 *
 * @param[in] string the string; NULL allowed.
 * @param[in] fallback what to answer for a NULL `string`; may be NULL.
 * @return `string` when it is not NULL, otherwise `fallback`. Nothing is
 *         copied: the result is one of the two arguments.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoSafeString
 */
ZO_API const char *ZO_CALL zoSafeString(const char *string, const char *fallback);

/**
 * @brief Length of a string, 0 for NULL
 *
 * @param[in] string the string; NULL allowed.
 * @return the number of bytes before the terminator; 0 for NULL or "".
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoStringLen
 */
ZO_API int32_t ZO_CALL zoStringLen(const char *string);

/**
 * @brief Replace a string by a copy of another
 *
 * Duplicates `source` with zoStringDup, releases the string `*string` held
 * and stores the copy in its place. The copy is made first, so `source`
 * may be `*string` itself or point into it. An empty `source` leaves
 * `*string` NULL; so does a failed copy, which has released the old
 * string all the same.
 *
 * @param[in,out] string the address of the caller's string pointer; NULL
 *                makes the call return NULL without doing anything.
 *                `*string` may be NULL.
 * @param[in] source the text to copy; NULL or "" allowed (the result is
 *            then NULL).
 * @return the new copy, also stored in `*string`; NULL when `source` is
 *         empty or memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoStringCopy
 * @see zoStringDup
 */
ZO_API zoString ZO_CALL zoStringCopy(zoString *string, const char *source);

/**
 * @brief Duplicate a string
 *
 * Makes a copy of exactly `strlen(source) + 1` bytes. An empty source never
 * becomes an empty heap string: the result is NULL.
 *
 * @param[in] source the text to copy; NULL or "" allowed.
 * @return the copy, released by the caller with zoFreeString; NULL when
 *         `source` is empty or memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoStringDup
 */
ZO_API zoString ZO_CALL zoStringDup(const char *source);

/**
 * @brief Duplicate a block of bytes, adding a NUL after it
 *
 * Copies `length` bytes of `data` into a new block of `length + 1` bytes
 * whose last byte is NUL, so a block without inner NUL bytes also reads as
 * a string. The data may hold NUL bytes, except in its first byte: a block
 * that starts with a NUL byte is refused. The library keeps no length with
 * the block; the caller keeps it.
 *
 * @param[in] data the bytes to copy; NULL allowed (the result is NULL).
 * @param[in] length the number of bytes to copy; 0 gives NULL.
 * @return the new block, released by the caller with zoFreeString; NULL when
 *         `length` is 0, `data` is NULL, the first data byte is 0, or memory
 *         is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoDataDup
 * @see zoDataCat
 */
ZO_API zoString ZO_CALL zoDataDup(const void *data, uint32_t length);

/**
 * @brief Append bytes to a byte block
 *
 * Makes a new zero-filled block of `blockLength + dataLength + 1` bytes,
 * copies the first `blockLength` bytes of `*block` into it and the
 * `dataLength` bytes of `data` after them, releases the old block and
 * stores the new one in `*block`. The data always starts at offset
 * `blockLength`: given a `*block` of NULL with a positive `blockLength`,
 * that many zero bytes stand in front of it. Negative lengths count as 0,
 * and so does `dataLength` when `data` is NULL.
 *
 * The old block is copied and released only when `blockLength` is above
 * 0; `*block` is replaced in every case, so release a block you pass with
 * length 0 yourself first, or it is lost.
 *
 * @param[in,out] block the address of the caller's block pointer; must not be
 *                NULL (the call then returns NULL). `*block` may be NULL.
 * @param[in] blockLength the number of bytes of `*block` to keep (the
 *            caller's own count; the block may hold NUL bytes).
 * @param[in] data the bytes to append; NULL allowed.
 * @param[in] dataLength the number of bytes of `data` to append.
 * @return the new block, also stored in `*block`; NULL on failure, when
 *         `*block` and its block are left as they were.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoDataCat
 * @see zoDataDup
 */
ZO_API zoString ZO_CALL zoDataCat(zoString *block, int32_t blockLength, const void *data,
                                  int32_t dataLength);

/** @} */

/* ---- Search, slicing and tokens ------------------------------------ */

/**
 * @defgroup search Search, slicing and tokens
 *
 * The read-side string operations. Searches return 0-based byte offsets,
 * -1 for none. Slices are fresh heap strings the caller releases with
 * zoFreeString; a slice out of range is "" (allocated), never NULL. Fields
 * and tagged text are copied into the caller's buffer within the size it
 * gives. The token functions cut the caller's own string in place and keep
 * no state between calls (unlike strtok), so they are safe on any thread.
 * Characters are bytes: a character argument counts only by its low 8 bits.
 * @{
 */

/**
 * @brief Find the first occurrence of a substring
 *
 * @param[in] string the text searched; NULL or "" allowed (result -1).
 * @param[in] substring the text looked for; NULL gives -1, "" is found at
 *            offset 0.
 * @return the offset of the first occurrence in `string`, or -1 when there is
 *         none.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoFindString
 */
ZO_API int32_t ZO_CALL zoFindString(const char *string, const char *substring);

/**
 * @brief Find the first character that belongs to a set
 *
 * @param[in] string the text searched; NULL or "" allowed (result -1).
 * @param[in] set the characters looked for; NULL or "" gives -1.
 * @return the offset of the first byte of `string` that occurs in `set`, or
 *         -1 when there is none.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoFindOneOf
 */
ZO_API int32_t ZO_CALL zoFindOneOf(const char *string, const char *set);

/**
 * @brief Find the last occurrence of a character
 *
 * @param[in] string the text searched; NULL or "" allowed (result -1).
 * @param[in] character the byte looked for (its low 8 bits). A NUL finds the
 *            terminator, so 0 gives the length of `string`.
 * @return the offset of the last occurrence, or -1 when there is none.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoReverseFindStr
 */
ZO_API int32_t ZO_CALL zoReverseFindStr(const char *string, int32_t character);

/**
 * @brief Find a pattern in a block of bytes
 *
 * Searches the first `length` bytes of `data`, which may hold NUL bytes,
 * for the bytes of `pattern` (a NUL-terminated string, so the pattern
 * itself cannot hold a NUL byte). Nothing past `length` is read.
 *
 * @param[in] data the block searched; NULL gives -1 (unless the pattern is
 *            empty).
 * @param[in] length the number of bytes of `data`; 0 or below gives -1
 *            (unless the pattern is empty).
 * @param[in] pattern the bytes looked for; NULL or "" is found at offset 0.
 * @return the offset of the first occurrence, or -1 when there is none.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoFindData
 */
ZO_API int32_t ZO_CALL zoFindData(const void *data, int32_t length, const char *pattern);

/**
 * @brief Copy the tail of a string from an offset
 *
 * A negative `start` counts as 0; a `start` at or past the end gives "".
 *
 * @param[in] string the source; NULL or "" allowed (the result is "").
 * @param[in] start the offset of the first byte to copy.
 * @return a new string, released by the caller with zoFreeString; NULL only
 *         when memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoMidString
 * @see zoMidString2
 */
ZO_API zoString ZO_CALL zoMidString(const char *string, int32_t start);

/**
 * @brief Copy a given number of bytes of a string from an offset
 *
 * `start` and `count` are clamped to the string: negative values count as
 * 0, a `start` past the end gives "", and a `count` that reaches past the
 * end stops there.
 *
 * @param[in] string the source; NULL or "" allowed (the result is "").
 * @param[in] start the offset of the first byte to copy.
 * @param[in] count the number of bytes to copy.
 * @return a new string, released by the caller with zoFreeString; NULL only
 *         when memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoMidString2
 */
ZO_API zoString ZO_CALL zoMidString2(const char *string, int32_t start, int32_t count);

/**
 * @brief Copy the first bytes of a string
 *
 * @param[in] string the source; NULL or "" allowed (the result is "").
 * @param[in] count the number of bytes to copy; a negative count gives "",
 *            one beyond the length gives the whole string.
 * @return a new string, released by the caller with zoFreeString; NULL only
 *         when memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoLeftString
 */
ZO_API zoString ZO_CALL zoLeftString(const char *string, int32_t count);

/**
 * @brief Copy the last bytes of a string
 *
 * @param[in] string the source; NULL or "" allowed (the result is "").
 * @param[in] count the number of bytes to copy; a negative count gives "",
 *            one beyond the length gives the whole string.
 * @return a new string, released by the caller with zoFreeString; NULL only
 *         when memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoRightString
 */
ZO_API zoString ZO_CALL zoRightString(const char *string, int32_t count);

/**
 * @brief Copy the n-th delimited field of a string into a buffer
 *
 * Fields are the pieces between any of the `delimiters` bytes; two
 * delimiters in a row enclose an empty field, which is copied as "". An
 * empty last field, after a trailing delimiter, counts as missing. A field
 * longer than the buffer is cut to `size - 1` bytes, without notice. On
 * failure the buffer is left as it was.
 *
 * @param[in] string the text; NULL or "" gives -1.
 * @param[out] buffer receives the field and a terminator; NULL gives -1.
 * @param[in] size the size of `buffer` in bytes, at least 1.
 * @param[in] index the 0-based number of the field; a negative index gives
 *            -1.
 * @param[in] delimiters the bytes that separate fields; NULL gives -1, ""
 *            makes the whole string field 0.
 * @return 0 when the field was copied, -1 when it does not exist or an
 *         argument is refused.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoSubString
 */
ZO_API int32_t ZO_CALL zoSubString(const char *string, char *buffer, int32_t size, int32_t index,
                                   const char *delimiters);

/**
 * @brief Copy the text between two tags into a buffer
 *
 * Zero-fills all `size` bytes of `buffer`, then copies the text after the
 * first `startTag` in `string`, at most `size - 1` bytes, and ends it at
 * the first `endTag` within what was copied. When `startTag` is NULL or
 * does not occur, the copy starts at the beginning of `string` and
 * `endTag` is not looked for, so the whole string (as far as it fits)
 * comes back. An `endTag` that does not occur within the copied bytes cuts
 * nothing.
 *
 * @param[in] string the text; NULL or "" gives "".
 * @param[out] buffer receives the text; NULL is returned as it is.
 * @param[in] size the size of `buffer` in bytes; below 1 leaves the buffer
 *            untouched.
 * @param[in] startTag the text that opens the wanted part; NULL allowed.
 * @param[in] endTag the text that closes it; NULL allowed (nothing is cut).
 * @return `buffer`, always.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoExtractStr
 */
ZO_API char *ZO_CALL zoExtractStr(const char *string, char *buffer, int32_t size,
                                  const char *startTag, const char *endTag);

/**
 * @brief Cut a string at the first occurrence of a separator string
 *
 * Writes a NUL over the first byte of the first occurrence of `separator`,
 * so `string` keeps the head, and returns the text after the separator.
 * When the separator does not occur the string is left unchanged.
 *
 * @param[in,out] string the text to cut, writable; NULL or "" gives NULL.
 * @param[in] separator the text to cut at; NULL or "" gives NULL.
 * @return a pointer into `string` just past the separator (possibly at its
 *         terminator), or NULL when nothing was cut.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoStrToken
 */
ZO_API char *ZO_CALL zoStrToken(char *string, const char *separator);

/**
 * @brief Cut a string at the first occurrence of a character
 *
 * Replaces the first `separator` byte by a NUL, so `string` keeps the head,
 * and returns the text after it. Repeated calls on the returned rest walk a
 * list such as "a,b,,c" field by field.
 *
 * @param[in,out] string the text to cut, writable; NULL or "" gives NULL.
 * @param[in] separator the byte to cut at (its low 8 bits); a NUL gives NULL.
 * @return a pointer into `string` just past the separator, or NULL when
 *         nothing was cut (`string` unchanged).
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoChrToken
 */
ZO_API char *ZO_CALL zoChrToken(char *string, int32_t separator);

/**
 * @brief Cut a string at the last occurrence of a character
 *
 * Replaces the last `separator` byte by a NUL, so `string` keeps the head,
 * and returns the text after it: "dir/sub/name" with '/' gives "name" and
 * leaves "dir/sub".
 *
 * @param[in,out] string the text to cut, writable; NULL or "" gives NULL.
 * @param[in] separator the byte to cut at (its low 8 bits); a NUL gives NULL.
 * @return a pointer into `string` just past the separator, or NULL when
 *         nothing was cut (`string` unchanged).
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoReverseChrToken
 */
ZO_API char *ZO_CALL zoReverseChrToken(char *string, int32_t separator);

/**
 * @brief Cut a string at the first of a set of characters
 *
 * Replaces the first byte that occurs in `separators` by a NUL, so `string`
 * keeps the head, and returns the text after it.
 *
 * @param[in,out] string the text to cut, writable; NULL or "" gives NULL.
 * @param[in] separators the bytes to cut at; NULL or "" gives NULL.
 * @return a pointer into `string` just past the separator, or NULL when
 *         nothing was cut (`string` unchanged).
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoStrTokenOneOf
 */
ZO_API char *ZO_CALL zoStrTokenOneOf(char *string, const char *separators);

/** @} */

/* ---- String editing ------------------------------------------------- */

/**
 * @defgroup editing String editing
 *
 * The write-side string operations. zoStringCat and zoStringCat2 join into
 * a fresh heap string that replaces the caller's (the old one is
 * released); trimming and case changes work in place on the caller's
 * writable string and return it; zoReplaceStr and zoReplaceCRLF write into
 * a caller's buffer whose size they are not told, so the caller provides
 * the room each one states. Case changes touch only the ASCII letters, and
 * trimming removes only ASCII blanks and control characters: bytes 0x80 and
 * above are text (for instance code page 949 characters) and stay.
 * @{
 */

/**
 * @brief Append a text to a heap string
 *
 * Joins `*string` and `append` into a new string, releases the old
 * `*string` and stores the new one there. `append` may point into
 * `*string`: it is read before the old string goes. Joining two empty
 * texts gives an allocated "" (not NULL). When memory is short, `*string`
 * is left as it was.
 *
 * @param[in,out] string the address of the caller's string pointer, which
 *                must hold NULL or a string of the library's heap; NULL is
 *                refused.
 * @param[in] append the text to add at the end; NULL or "" allowed.
 * @return the new string, also stored in `*string`; NULL on failure.
 * @par Errors
 * - @c EINVAL when `string` is NULL.
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoStringCat
 * @see zoStringCat2
 */
ZO_API zoString ZO_CALL zoStringCat(zoString *string, const char *append);

/**
 * @brief Prepend a text to a heap string
 *
 * Joins `prepend` and `*string`, in that order, into a new string that
 * replaces `*string` as zoStringCat does.
 *
 * @param[in,out] string the address of the caller's string pointer, which
 *                must hold NULL or a string of the library's heap; NULL is
 *                refused.
 * @param[in] prepend the text to put in front; NULL or "" allowed.
 * @return the new string, also stored in `*string`; NULL on failure, when
 *         `*string` is left as it was.
 * @par Errors
 * - @c EINVAL when `string` is NULL.
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet strings.c zoStringCat2
 * @see zoStringCat
 */
ZO_API zoString ZO_CALL zoStringCat2(zoString *string, const char *prepend);

/**
 * @brief Remove blanks and control characters from both ends, in place
 *
 * Removes the bytes 0x01 to 0x20 and 0x7F from both ends of `string`,
 * moving the rest to its start.
 *
 * @param[in,out] string the text, writable; NULL or "" is returned as it is.
 * @return `string`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoTrimString
 */
ZO_API char *ZO_CALL zoTrimString(char *string);

/**
 * @brief Remove blanks and control characters from the start, in place
 *
 * Removes the bytes 0x01 to 0x20 and 0x7F from the start of `string` and
 * moves the rest to its start.
 *
 * @param[in,out] string the text, writable; NULL or "" is returned as it is.
 * @return `string`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoTrimLeft
 */
ZO_API char *ZO_CALL zoTrimLeft(char *string);

/**
 * @brief Remove blanks and control characters from the end, in place
 *
 * Ends `string` before its trailing bytes 0x01 to 0x20 and 0x7F.
 *
 * @param[in,out] string the text, writable; NULL or "" is returned as it is.
 * @return `string`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoTrimRight
 */
ZO_API char *ZO_CALL zoTrimRight(char *string);

/**
 * @brief Turn the ASCII letters of a string to upper case, in place
 *
 * Only 'a' to 'z' change, whatever the locale.
 *
 * @param[in,out] string the text, writable; NULL or "" is returned as it is.
 * @return `string`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoUpperString
 */
ZO_API char *ZO_CALL zoUpperString(char *string);

/**
 * @brief Turn the ASCII letters of a string to lower case, in place
 *
 * Only 'A' to 'Z' change, whatever the locale.
 *
 * @param[in,out] string the text, writable; NULL or "" is returned as it is.
 * @return `string`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoLowerString
 */
ZO_API char *ZO_CALL zoLowerString(char *string);

/**
 * @brief Copy a text, replacing every occurrence of a search text
 *
 * Copies `source` into `output`, replacing each occurrence of `search`,
 * found from left to right without overlaps, by `replacement`. An empty
 * `search` replaces nothing: the source is copied as it is. The function is
 * not told the size of `output`.
 *
 * @param[in] source the text; NULL or "" gives "".
 * @param[out] output receives the result. It must hold
 *             `strlen(source) + n * (strlen(replacement) - strlen(search)) + 1`
 *             bytes for `n` occurrences, `strlen(source) + 1` when the
 *             replacement is not longer than the search text, and must not
 *             overlap `source`. NULL is returned as it is.
 * @param[in] search the text to replace; NULL or "" allowed.
 * @param[in] replacement what to put in its place; NULL or "" deletes the
 *            occurrences.
 * @return `output`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoReplaceStr
 */
ZO_API char *ZO_CALL zoReplaceStr(const char *source, char *output, const char *search,
                                  const char *replacement);

/**
 * @brief Copy a text, turning bare line feeds into CR LF
 *
 * Copies `source` into `output`, putting a CR in front of every LF that
 * does not already follow one. CR LF pairs and lone CRs stay as they are.
 *
 * @param[in] source the text; NULL or "" gives "".
 * @param[out] output receives the result; it must hold
 *             `2 * strlen(source) + 1` bytes (the function is not told its
 *             size) and must not overlap `source`. NULL is returned as it is.
 * @return `output`.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet strings.c zoReplaceCRLF
 */
ZO_API char *ZO_CALL zoReplaceCRLF(const char *source, char *output);

/** @} */

/* ---- String formatting ---------------------------------------------- */

/**
 * @defgroup formatting String formatting
 *
 * printf-style formatting into a fresh heap string of exactly the size the
 * text needs, stored in the caller's string variable (its old string is
 * released). There is no length limit below `INT_MAX` bytes. On failure the
 * functions answer a shared constant "" that must be neither changed nor
 * released, so their result can always be printed. The conversions are
 * those of the C runtime: glibc's on Linux, msvcrt's on Windows.
 * @{
 */

/**
 * @brief Format into a fresh string stored in a variable
 *
 * Formats `format` with the arguments into a new string, then releases the
 * string `*variable` held and stores the new one there. The old string is
 * released only after formatting, so the format and the arguments may
 * point into it. `%m` prints the text of errno as it was at the call.
 *
 * When the text cannot be made (memory is short, or the C library cannot
 * format it), the old string is released all the same, `*variable` is set
 * to NULL and the constant "" is returned.
 *
 * @par Windows
 * The C runtime's printf language applies: 64-bit values are `%I64d`, and
 * `%S` and `%C` take wide characters.
 * @par Thread safety
 * Safe; each thread keeps its own formatting room.
 *
 * @param[in,out] variable the address of the caller's string pointer, which
 *                must hold NULL or a string of the library's heap; NULL makes
 *                the call format nothing and return the constant "".
 * @param[in] format the printf format; NULL counts as "".
 * @param ... the arguments of format
 * @return the new string (also stored in `*variable`, released by the caller
 *         with zoFreeString), or the library's constant "" on failure.
 * @par Errors
 * - @c ENOMEM when memory is short.
 * - @c EOVERFLOW when the text would be `INT_MAX` bytes or longer, or the C
 *   library could not format it without naming a cause.
 * - @c EILSEQ or another cause the C library gives when it cannot format a
 *   value (a wide character with no multibyte form, for instance).
 * @par Example
 * @snippet strings.c zoFormatString
 * @see zoFormatStringEx
 */
ZO_API const char *zoFormatString(zoString *variable, const char *format, ...) ZO_PRINTF(2, 3);

/**
 * @brief Format a va_list into a fresh string stored in a variable
 *
 * What zoFormatString does, for a caller's own variadic function. `args` is
 * read through copies (`va_copy`), so the caller may use it again after the
 * call and must still `va_end` it.
 *
 * @param[in,out] variable the address of the caller's string pointer, which
 *                must hold NULL or a string of the library's heap; NULL makes
 *                the call format nothing and return the constant "".
 * @param[in] format the printf format; NULL counts as "".
 * @param[in] args the arguments of format, started by the caller with
 *            `va_start`.
 * @return the new string (also stored in `*variable`, released by the caller
 *         with zoFreeString), or the library's constant "" on failure, when
 *         `*variable` holds NULL.
 * @par Errors
 * - @c ENOMEM when memory is short.
 * - @c EOVERFLOW when the text would be `INT_MAX` bytes or longer, or the C
 *   library could not format it without naming a cause.
 * - @c EILSEQ or another cause the C library gives when it cannot format a
 *   value.
 * @par Example
 * @snippet strings.c zoFormatStringEx
 * @see zoFormatString
 */
ZO_API const char *ZO_CALL zoFormatStringEx(zoString *variable, const char *format, va_list args)
    ZO_PRINTF(2, 0);

/** @} */

/* ---- Object array ----------------------------------------------------- */

/**
 * @defgroup array Object array
 *
 * A growable array of element pointers. The record carries its operations
 * in slots: call them through the record, `array->Add(array, p)`. Make one
 * with zoNewObArray and end it with zoFreeObArray, or fill storage of your
 * own with zoInitObArray and end it with its RemoveAll slot. The array
 * never releases its elements: they stay the caller's, whatever their
 * kind. Indexes of GetAt, SetAt and RemoveAt count from 0; the position of
 * InsertAt counts from 1. An array must not be used by two threads at once.
 * @{
 */

/** @brief The object array record: its slots, then its state */
typedef struct ZoObArray ZoObArray;
/**
 * @brief The object array record: its slots, then its state
 *
 * @par Example
 * @snippet containers.c ZoObArray
 */
struct ZoObArray {
  /**
   * Appends `element` (any pointer, NULL included) after the last one.
   * Returns 0, or -1 when `array` is NULL, the array holds `INT32_MAX`
   * elements, or memory is short (the array is then unchanged).
   */
  int32_t(ZO_SLOT *Add)(ZoObArray *array, void *element);
  /**
   * Inserts `element` so that it stands at 1-based `position`, moving the
   * elements from there on one place up: 1 puts it first, `count + 1`
   * last. A position below 1 counts as 1, one beyond `count + 1` as
   * `count + 1`. Returns 0, or -1 as for Add.
   */
  int32_t(ZO_SLOT *InsertAt)(ZoObArray *array, void *element, int32_t position);
  /**
   * Returns the array's own block of element pointers (the `items` field):
   * `count` elements from index 0. The block stays the array's and is valid
   * until the next Add, InsertAt or RemoveAll. NULL for a NULL `array` or an
   * array emptied by RemoveAll.
   */
  void **(ZO_SLOT *GetItems)(ZoObArray *array);
  /**
   * Returns the element at 0-based `index`, or NULL when `index` is outside
   * 0 to `count - 1` or `array` is NULL (as for a stored NULL element).
   */
  void *(ZO_SLOT *GetAt)(ZoObArray *array, int32_t index);
  /**
   * Replaces the element at 0-based `index` by `element` and returns the
   * element it held, which the caller now handles. NULL, with nothing
   * changed, when `index` is outside 0 to `count - 1` (SetAt never grows
   * the array) or `array` is NULL.
   */
  void *(ZO_SLOT *SetAt)(ZoObArray *array, void *element, int32_t index);
  /**
   * Releases the block of element pointers and sets `items` to NULL and
   * `capacity` and `count` to 0. The elements themselves are not released.
   * The array stays usable: the next Add allocates a new block. NULL is
   * ignored.
   */
  void(ZO_SLOT *RemoveAll)(ZoObArray *array);
  /**
   * Takes the element at 0-based `index` out of the array, moving the later
   * ones one place down, and returns it (the caller releases it if needed).
   * NULL, with nothing changed, when `index` is out of range or `array` is
   * NULL. The capacity stays.
   */
  void *(ZO_SLOT *RemoveAt)(ZoObArray *array, int32_t index);
  /** Returns the number of elements; 0 for a NULL `array`. */
  int32_t(ZO_SLOT *GetCount)(ZoObArray *array);
  /**
   * The block of element pointers, `capacity` of them; elements 0 to
   * `count - 1` are in use, the rest read NULL until used. NULL after
   * RemoveAll. Read it, or use GetItems; change it only through the slots.
   */
  void **items;
  /**
   * The number of elements the block has room for: the initial size, then
   * raised to exactly the count an Add or InsertAt needs. Never below
   * `count`.
   */
  int32_t capacity;
  /** The number of elements in the array. */
  int32_t count;
};

/**
 * @brief Set up an object array in the caller's storage
 *
 * Fills the slots, allocates room for `initialSize` elements and sets
 * `count` to 0. Whatever the record held before is overwritten, not
 * released. An array set up this way is ended with `array->RemoveAll(array)`
 * (which releases its block); never pass it to zoFreeObArray, which would
 * release the record itself.
 *
 * @param[out] array the record to fill; NULL gives -1.
 * @param[in] initialSize the number of elements to make room for at once
 *            (the array grows beyond it as needed); 0 allowed, a negative
 *            size gives -1.
 * @return 0 on success; -1 when `array` is NULL, `initialSize` is negative
 *         or memory is short, when the slots are left unset and the record
 *         must not be used.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime); errno is not set
 *   otherwise.
 * @par Example
 * @snippet containers.c zoInitObArray
 * @see zoNewObArray
 */
ZO_API int32_t ZO_CALL zoInitObArray(ZoObArray *array, int32_t initialSize);

/**
 * @brief Make a new object array
 *
 * Allocates a record on the library's heap and sets it up as zoInitObArray
 * does.
 *
 * @param[in] initialSize the number of elements to make room for at once; 0
 *            allowed, a negative size gives NULL.
 * @return the new array, ended by the caller with zoFreeObArray; NULL when
 *         `initialSize` is negative or memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime); errno is not set
 *   otherwise.
 * @par Example
 * @snippet containers.c zoNewObArray
 */
ZO_API ZoObArray *ZO_CALL zoNewObArray(int32_t initialSize);

/**
 * @brief End an object array made by zoNewObArray
 *
 * Calls the array's RemoveAll slot, releases the record and sets `*array`
 * to NULL. The elements are not released: release them first if they are
 * yours to release.
 *
 * @param[in,out] array the address of the caller's array pointer; NULL, and a
 *                `*array` of NULL, are allowed and do nothing.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet containers.c zoFreeObArray
 */
ZO_API void ZO_CALL zoFreeObArray(ZoObArray **array);

/** @} */

/* ---- Object list ------------------------------------------------------ */

/**
 * @defgroup list Object list
 *
 * A doubly linked list of element pointers, with slots called through the
 * record (`list->AddTail(list, p)`), a name, and nodes the caller can walk
 * with GetHead/GetNext or GetTail/GetPrev. Make one with zoNewObList and
 * end it with zoFreeObList, or set up storage of your own with
 * zoInitObList. Unlike the array, the list owns its elements: RemoveAll and
 * zoFreeObList release each one with the library's free(), so store only
 * blocks of the library's heap (zoStringDup, zoNewString, ...) or NULL, or
 * take other elements out with RemoveAt or Remove first. Indexes count from
 * 0, the position of InsertAt from 1. Index operations walk the list from
 * its head. A list must not be used by two threads at once.
 * @{
 */

/** @brief A node of an object list */
typedef struct ZoObListNode ZoObListNode;
/**
 * @brief A node of an object list
 *
 * Handed out by the GetHead, GetTail, GetPrev and GetNext slots and valid
 * until its element is removed. Walk the list with those slots rather than
 * with `prev` and `next`, which lead to the list's sentinels at the ends.
 */
struct ZoObListNode {
  void *data;         /**< the element */
  ZoObListNode *prev; /**< the node before, or the head sentinel */
  ZoObListNode *next; /**< the node after, or the tail sentinel */
};

/**
 * @brief Comparison for the Sort slot of ::ZoObList
 *
 * Called as qsort calls its comparison: each argument points at a slot
 * holding an element pointer, so an element is `*(T *const *)left`. Returns
 * a negative value, 0 or a positive value as the left element sorts
 * before, with or after the right one. Declare it with ::ZO_SLOT.
 *
 * @par Example
 * @snippet containers.c ZoObListCompare
 */
typedef int(ZO_SLOT *ZoObListCompare)(const void *left, const void *right);

/** @brief The object list record: its slots, then its state */
typedef struct ZoObList ZoObList;
/**
 * @brief The object list record: its slots, then its state
 *
 * The record holds the two sentinel nodes its first and last nodes point
 * at, so a list that holds elements must never be moved or copied.
 *
 * @par Example
 * @snippet containers.c ZoObList
 */
struct ZoObList {
  /** Puts `element` first. Returns 0, or -1 when `list` is NULL or memory
   *  is short. */
  int32_t(ZO_SLOT *AddHead)(ZoObList *list, void *element);
  /** Puts `element` last. Returns 0, or -1 when `list` is NULL or memory is
   *  short. */
  int32_t(ZO_SLOT *AddTail)(ZoObList *list, void *element);
  /**
   * Inserts `element` so that it stands at 1-based `position` (0-based
   * index `position - 1`): 1 or below puts it first, `count + 1` or beyond
   * last. Returns 0, or -1 when `list` is NULL or memory is short.
   */
  int32_t(ZO_SLOT *InsertAt)(ZoObList *list, void *element, int32_t position);
  /** Returns the first node, or NULL when the list is empty or NULL. */
  ZoObListNode *(ZO_SLOT *GetHead)(ZoObList *list);
  /** Returns the last node, or NULL when the list is empty or NULL. */
  ZoObListNode *(ZO_SLOT *GetTail)(ZoObList *list);
  /**
   * Returns the node before `node` (a node of this list), or NULL at the
   * head or when `list` or `node` is NULL.
   */
  ZoObListNode *(ZO_SLOT *GetPrev)(ZoObList *list, ZoObListNode *node);
  /**
   * Returns the node after `node` (a node of this list), or NULL at the
   * tail or when `list` or `node` is NULL.
   */
  ZoObListNode *(ZO_SLOT *GetNext)(ZoObList *list, ZoObListNode *node);
  /** Returns the element of `node`, or NULL for a NULL `node`; `list` is not
   *  used. */
  void *(ZO_SLOT *GetData)(ZoObList *list, ZoObListNode *node);
  /**
   * Replaces the element at 0-based `index` by `element` and returns the
   * element it held, now the caller's. NULL, with nothing changed, when
   * `index` is out of range or `list` is NULL.
   */
  void *(ZO_SLOT *SetAt)(ZoObList *list, void *element, int32_t index);
  /**
   * Removes every node and releases every element with the library's
   * free() (NULL elements are skipped). The name stays. NULL is ignored.
   */
  void(ZO_SLOT *RemoveAll)(ZoObList *list);
  /**
   * Takes the node at 0-based `index` out of the list and returns its
   * element, which is not released (the caller handles it). NULL when
   * `index` is out of range or `list` is NULL.
   */
  void *(ZO_SLOT *RemoveAt)(ZoObList *list, int32_t index);
  /**
   * Takes out the first node whose element is the pointer `element`
   * (compared as a pointer, not by content) and returns `element`, not
   * released. NULL when no node holds it or `list` is NULL.
   */
  void *(ZO_SLOT *Remove)(ZoObList *list, void *element);
  /** Returns the element at 0-based `index`, or NULL when `index` is out of
   *  range or `list` is NULL. */
  void *(ZO_SLOT *GetAt)(ZoObList *list, int32_t index);
  /**
   * Sorts the elements with `compare` (qsort: not stable). The nodes stay in
   * place and receive the elements in their new order, so a node held
   * across the call then holds another element. Returns 0 (also for an
   * empty list), or -1 when `list` or `compare` is NULL or memory is short
   * (the order is then unchanged).
   */
  int32_t(ZO_SLOT *Sort)(ZoObList *list, ZoObListCompare compare);
  /** Returns the number of elements; 0 for a NULL `list`. */
  int32_t(ZO_SLOT *GetCount)(ZoObList *list);
  /**
   * Gives the list a copy of `name`, releasing the old name. Returns the
   * list's own copy (the list keeps it), or NULL when `name` is NULL or ""
   * (the list then has no name), memory is short (the old name is gone
   * too), or `list` is NULL.
   */
  const char *(ZO_SLOT *SetName)(ZoObList *list, const char *name);
  /**
   * Returns the list's name, which stays the list's and lives until the
   * next SetName or the list's end; the library's constant "" when it has
   * none or `list` is NULL.
   */
  const char *(ZO_SLOT *GetName)(ZoObList *list);
  /** The sentinel before the first node; never handed out by the slots. */
  ZoObListNode head;
  /** The sentinel after the last node; never handed out by the slots. */
  ZoObListNode tail;
  /** The list's name, owned by the list; NULL when it has none. */
  zoString name;
  /** The number of elements. */
  int32_t count;
};

/**
 * @brief Set up an object list in the caller's storage
 *
 * Fills the slots and makes the list empty, without a name. Whatever the
 * record held before is overwritten, not released. Since the record holds
 * the list's sentinels, it must stay where it is while the list holds
 * elements. End such a list with `list->RemoveAll(list)` and
 * `zoFreeString(&list->name)`; never pass it to zoFreeObList, which would
 * release the record itself.
 *
 * @param[out] list the record to fill; NULL gives -1.
 * @return 0 on success, -1 when `list` is NULL.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet containers.c zoInitObList
 * @see zoNewObList
 */
ZO_API int32_t ZO_CALL zoInitObList(ZoObList *list);

/**
 * @brief Make a new, empty object list
 *
 * @return the new list, ended by the caller with zoFreeObList; NULL when
 *         memory is short.
 * @par Errors
 * - @c ENOMEM when memory is short (set by the C runtime).
 * @par Example
 * @snippet containers.c zoNewObList
 */
ZO_API ZoObList *ZO_CALL zoNewObList(void);

/**
 * @brief End an object list made by zoNewObList
 *
 * Calls the list's RemoveAll slot, which releases every element with the
 * library's free(), releases the name and the record, and sets `*list` to
 * NULL. Take out first any element that is not a block of the library's
 * heap.
 *
 * @param[in,out] list the address of the caller's list pointer; NULL, and a
 *                `*list` of NULL, are allowed and do nothing.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet containers.c zoFreeObList
 */
ZO_API void ZO_CALL zoFreeObList(ZoObList **list);

/** @} */

/* ---- Profile object --------------------------------------------------- */

/** @defgroup profile_object Profile object
 * A whole profile (an INI file of "[section]" headers and "key=value"
 * lines) held in memory: zoNewProfile reads the file into a list of
 * sections, each a list of entries, and zoFreeProfile writes the object's
 * changes back. Section and key names match whole, ignoring the case of
 * ASCII letters only; the first section or key of a name wins. Lines are
 * read in pieces of 255 bytes: only a line's first 255 bytes count, and a
 * name or value the object would write must fit such a line. Everything the
 * object holds belongs to it and is released by zoFreeProfile. An object is
 * used by one thread at a time; different objects are independent.
 * @{ */

/** One "key=value" line of a profile object. The strings come from malloc
 * (zoString) and belong to the section list that holds the entry; a caller
 * who replaces one releases the old one with zoFreeString. */
typedef struct ZoProfileEntry {
  zoString key;   /**< The key, trimmed of blanks and control characters;
                       NULL when empty ("=value"). */
  zoString value; /**< The value, trimmed; NULL when empty ("key="). */
} ZoProfileEntry;

/** The size of the path fields ZoProfile::fileName and ZoFile::path and of
 * the result buffers of zoAutoFileTag and zoGetTempName, its NUL included.
 * Those functions refuse a path of 260 bytes or more (ENAMETOOLONG) on
 * every system. The other file functions take paths up to the system's own
 * limit (PATH_MAX, 4096 bytes with its NUL, on Linux; 260 on Windows). */
#define ZO_MAX_PATH 260

/** The profile object record (see zoNewProfile). */
typedef struct ZoProfile ZoProfile;

/** A profile held in memory. The slots are set by zoNewProfile and are
 * called as `profile->GetString(profile, ...)`. The lists may also be
 * read and changed directly through their own slots (entries and sections
 * added, removed, moved or sorted, keys, values and names replaced); set
 * ZoProfile::modified afterwards so that zoFreeProfile saves them. */
struct ZoProfile {
  /** @brief Counts the entries of a section
   *
   * Comment lines and lines without '=' are not entries; "key=" is.
   * @param[in] profile the object; NULL gives 0.
   * @param[in] section the section's name, matched whole ignoring ASCII
   *            case; NULL stands for "" (the section "[]").
   * @return the number of entries of the first section of that name, 0 when
   *         there is no such section.
   * @par Errors
   * None; errno is left unchanged.
   * @par Example
   * @snippet profiles.c GetKeyCount */
  int32_t(ZO_SLOT *GetKeyCount)(ZoProfile *profile, const char *section);
  /** @brief Returns an entry of a section by its place
   *
   * Entries are in file order, then those added since the load.
   * @param[in] profile the object; NULL gives NULL.
   * @param[in] section the section's name, matched whole ignoring ASCII
   *            case; NULL stands for "".
   * @param[in] index the entry's place, counted from 0.
   * @return the entry, which stays the object's (valid until it is removed
   *         or the object is released), or NULL when there is no such
   *         section or index is out of range.
   * @par Errors
   * None; errno is left unchanged.
   * @par Example
   * @snippet profiles.c GetKeyAt */
  ZoProfileEntry *(ZO_SLOT *GetKeyAt)(ZoProfile *profile, const char *section, int32_t index);
  /** @brief Returns the value of a key
   * @param[in] profile the object; NULL gives @p defaultValue.
   * @param[in] section the section's name, matched whole ignoring ASCII
   *            case; NULL stands for "".
   * @param[in] key the key, matched whole ignoring ASCII case; NULL stands
   *            for "".
   * @param[in] defaultValue returned as it is (the very pointer) when the
   *            section or key is missing or the value is empty; may be NULL.
   * @return the object's own value string, valid until the value is set
   *         again or the object is released (do not release it), or
   *         @p defaultValue.
   * @par Errors
   * None; errno is left unchanged.
   * @par Example
   * @snippet profiles.c GetString */
  const char *(ZO_SLOT *GetString)(ZoProfile *profile, const char *section, const char *key,
                                   const char *defaultValue);
  /** @brief Sets the value of a key in memory
   *
   * Replaces the value of the first entry of that key in the first section
   * of that name, else adds the entry at the end of the section, else adds
   * the section (with the name as given) at the end. Sets
   * ZoProfile::modified; the file changes only when zoFreeProfile saves.
   * Names and values that would not read back as given are refused: a
   * line break in any of them, a ']' in the section name, a key holding
   * '=' or starting with ';', '#' or '[', a section name longer than 251
   * bytes, or a key and value longer than 252 bytes together.
   * @param[in] profile the object; NULL is refused.
   * @param[in] section the section's name; NULL stands for "".
   * @param[in] key the key; NULL stands for "".
   * @param[in] value the new value, copied (it may be the object's own
   *            current value); NULL stands for "".
   * @return 0 on success, -1 on failure (nothing changed).
   * @par Errors
   * - @c EINVAL when @p profile is NULL or a name or the value is refused.
   * - @c ENOMEM when memory ran out.
   * @par Example
   * @snippet profiles.c SetString */
  int32_t(ZO_SLOT *SetString)(ZoProfile *profile, const char *section, const char *key,
                              const char *value);
  /** The sections in file order: a ZoObList whose elements are ZoObList
   * sections (ZoObList::name holds the section's name, NULL for "[]") whose
   * elements are ZoProfileEntry records. Lines before the first header,
   * comments (';' or '#' first) and lines without '=' are not held. Entries
   * and sections a caller adds come from malloc (the strings as zoString)
   * and then belong to the object. */
  ZoObList *sections;
  /** The path the profile was read from and is saved to, as given. */
  char fileName[ZO_MAX_PATH];
  /** 1 once SetString changed something, else 0. A caller who changes the
   * lists directly sets it to 1 to have them saved. */
  int32_t modified;
};

/** @brief Reads a profile file into a new profile object
 *
 * Reads the whole file: each "[name]" header starts a section (a header
 * without ']' names the section up to its line end), each "key=value" line
 * below it is an entry split at its first '=' with both sides trimmed.
 * A UTF-8 byte-order mark at the start is skipped. Only the first 255
 * bytes of a line are read; the rest of a longer line is ignored. The file
 * must exist: a profile object never creates one (use zoSetProfileStr for
 * that). Only regular files are read; a FIFO or a device is refused
 * without being opened for reading.
 * @param[in] fileName the profile's path, shorter than ZO_MAX_PATH bytes;
 *            NULL or "" is refused.
 * @return the new object, to be released with zoFreeProfile; NULL on
 *         failure.
 * @par Errors
 * - @c EINVAL when @p fileName is NULL or empty, or names a file that is not
 *   a regular file.
 * - @c ENAMETOOLONG when @p fileName has ZO_MAX_PATH bytes or more.
 * - @c ENOENT, @c EACCES, @c EISDIR and the other errors of opening and
 *   reading the file.
 * - @c ENOMEM when memory ran out.
 * @par Example
 * @snippet profiles.c zoNewProfile
 * @see zoFreeProfile, zoGetProfileStr */
ZO_API ZoProfile *ZO_CALL zoNewProfile(const char *fileName);

/** @brief Saves a changed profile object and releases it
 *
 * When ZoProfile::modified is set, first carries the object's own changes
 * since the load (values set, entries and sections added, removed, renamed
 * or reordered) into the file as it is now: every other line keeps its
 * bytes, spacing and line end, comments stay, and what other writers
 * changed in the file meanwhile is kept. New lines take the line end the
 * file already uses (the platform's, "\n" on Linux and "\r\n" on Windows,
 * for a file without one). A byte-order mark stays. Nothing is written
 * when nothing differs.
 *
 * The save replaces the file as a whole: the new text goes to a work file
 * beside it, reaches the disk, and is renamed over the file in one step,
 * so a crash or a full disk leaves the old file whole. Rewrites of one file
 * by this library (the profile file functions included, in any process)
 * wait for each other, for up to 10 seconds; readers are never blocked. A
 * file reached through a symbolic link is written through it (the link
 * stays); a directory or link owned by another user (not root) never leads
 * to a file that user does not own. The file keeps its permission bits,
 * owner, group, ACL and extended attributes where the caller may set them
 * (where the owner cannot be given back, the setuid and setgid bits go).
 * Then everything the object holds is released and @p *profile set to NULL.
 * @par Windows
 * The new file gets the old one's access list and, where the system allows,
 * its owner; the rename waits a while for readers that hold the file open.
 * @param[in,out] profile the address of the object; NULL, or a NULL object,
 *                does nothing.
 * @par Errors
 * Without ZoProfile::modified errno is left unchanged. With it, errno is
 * 0 when the file took the changes (or nothing needed writing), else:
 * - @c EINVAL when a name or value set directly in the lists would not read
 *   back as it is (the file is left alone).
 * - @c ETIMEDOUT when another rewrite held the file for 10 seconds.
 * - @c ENOENT when the file or its folder is gone.
 * - @c EPERM when a link or directory of another user leads to the file.
 * - @c EACCES, @c ENOSPC, @c EIO and the other errors of writing the work
 *   file.
 * @par Example
 * @snippet profiles.c zoFreeProfile */
ZO_API void ZO_CALL zoFreeProfile(ZoProfile **profile);

/** @} */

/* ---- Profile file functions ------------------------------------------- */

/** @defgroup profile_file Profile file functions
 * One value or one line of a profile file read or changed per call, with
 * nothing kept in memory between calls. Names match as the profile object
 * matches them: whole, ignoring ASCII case, in the first section of that
 * name only. A line counts by its first 255 bytes, so a value read has at
 * most 254 characters and a line written must fit 255 bytes with its line
 * end. Every change rewrites the file as zoFreeProfile does (a work file
 * renamed over it in one step, other lines byte for byte as they were,
 * writers waiting up to 10 seconds for each other, modes, owner and ACL
 * kept, links written through only where no other user could steer them).
 * The functions may be called from any thread.
 * @{ */

/** @brief Reads a string value from a profile file
 *
 * Copies @p defaultValue into @p buffer, then looks for the key's line in
 * the first section named @p section, reading no further than that line;
 * when found, its value (trimmed of blanks and control characters,
 * possibly empty) replaces the default in @p buffer. The search ends at
 * the next header, and at a line holding the key alone without '=' (the
 * default then stays). No failure is reported: a missing or unreadable
 * file, section or key gives the default.
 * @param[in] fileName the profile's path; NULL, "" or a path of the
 *            system's limit or longer gives the default.
 * @param[in] section the section's name; NULL gives the default.
 * @param[in] key the key; NULL gives the default.
 * @param[out] buffer receives the text; at least 255 bytes, and at least
 *             strlen(@p defaultValue) + 1. NULL is refused.
 * @param[in] defaultValue copied into @p buffer first (it may lie inside
 *            @p buffer); with NULL, @p buffer is left as it was unless the
 *            key is found.
 * @return @p buffer, or NULL when @p buffer is NULL.
 * @par Errors
 * - @c EINVAL when @p buffer is NULL.
 *
 * Otherwise errno may be changed by the attempt to open the file, and says
 * nothing about the result.
 * @par Example
 * @snippet profiles.c zoGetProfileStr
 * @see zoGetProfileLong, ZoProfile::GetString */
ZO_API char *ZO_CALL zoGetProfileStr(const char *fileName, const char *section, const char *key,
                                     char *buffer, const char *defaultValue);

/** @brief Reads a number from a profile file
 *
 * Finds the key as zoGetProfileStr does and reads its value as a decimal
 * number with an optional sign: leading blanks are skipped, reading stops
 * at the first character that is not a digit, text with no digits (an
 * empty value included) reads as 0, and a number beyond the 32-bit range
 * reads as INT32_MAX or INT32_MIN.
 * @param[in] fileName the profile's path; NULL, "" or an over-long path
 *            gives the default.
 * @param[in] section the section's name; NULL gives the default.
 * @param[in] key the key; NULL gives the default.
 * @param[in] defaultValue returned when the file, section or key is missing.
 * @return the number, or @p defaultValue.
 * @par Errors
 * No failure is reported; errno may be changed by the attempt to open the
 * file and says nothing about the result.
 * @par Example
 * @snippet profiles.c zoGetProfileLong */
ZO_API int32_t ZO_CALL zoGetProfileLong(const char *fileName, const char *section, const char *key,
                                        int32_t defaultValue);

/** @brief Writes a string value into a profile file
 *
 * Writes the line "key=value" (no blanks around '='): in place of the first
 * line of that key in the first section of that name (the rest of that
 * line goes, its line end stays), else after the section's last line that
 * is not blank, else in a new section "[section]" at the end of the file,
 * after an empty line. A missing file is created (its folder must exist).
 * Every other line keeps its bytes; new lines take the line end the file
 * uses (the platform's for a new file). The file is replaced in one step
 * under the rewrite lock, as zoFreeProfile describes, waiting up to 10
 * seconds for another writer. Refused, with the file untouched: a line
 * break in any argument, a ']' in @p section, a key holding '=' or
 * starting with ';', '#' or '[', a section longer than 251 bytes, a key
 * and value longer than 252 bytes together.
 * @par Windows
 * The path must stay within 251 bytes.
 * @param[in] fileName the profile's path, below the system's path limit;
 *            NULL or "" is refused.
 * @param[in] section the section's name; NULL is refused.
 * @param[in] key the key; NULL is refused.
 * @param[in] value the value; NULL is refused, "" writes "key=".
 * @return 0 on success, -1 on failure (the file is as it was).
 * @par Errors
 * - @c EINVAL when an argument is NULL or empty where refused, or a name or
 *   the value is refused; also when the path names a file that is not a
 *   regular file.
 * - @c ENAMETOOLONG when the path is too long.
 * - @c ETIMEDOUT when another rewrite held the file for 10 seconds.
 * - @c EISDIR when the path names a directory.
 * - @c ENOENT when the folder is missing or the path is a dangling link.
 * - @c EPERM when a link or directory of another user leads to the file.
 * - @c EACCES, @c ENOSPC, @c EIO and the other errors of reading the file
 *   and writing its replacement.
 * @par Example
 * @snippet profiles.c zoSetProfileStr
 * @see zoSetProfileLong, ZoProfile::SetString */
ZO_API int32_t ZO_CALL zoSetProfileStr(const char *fileName, const char *section, const char *key,
                                       const char *value);

/** @brief Writes a number into a profile file
 *
 * Writes @p value in decimal as zoSetProfileStr writes a string, with the
 * same rules and limits.
 * @param[in] fileName the profile's path; NULL or "" is refused.
 * @param[in] section the section's name; NULL is refused.
 * @param[in] key the key; NULL is refused.
 * @param[in] value the number.
 * @return 0 on success, -1 on failure (the file is as it was).
 * @par Errors
 * As zoSetProfileStr.
 * @par Example
 * @snippet profiles.c zoSetProfileLong */
ZO_API int32_t ZO_CALL zoSetProfileLong(const char *fileName, const char *section, const char *key,
                                        int32_t value);

/** @brief Appends a line to a file unless it is already there
 *
 * Formats one line and appends it (with the file's line end; the last
 * line gets one first if it had none) unless a line equal to it is already
 * in the file: equal ignoring ASCII case and the line end, blanks counting.
 * Sections play no part: the file is a plain list of lines. A missing file
 * is created (its folder must exist). The file is replaced in one step
 * under the rewrite lock, as zoFreeProfile describes.
 * @param[in] fileName the file's path, below the system's path limit; NULL
 *            or "" is refused.
 * @param[in] format a printf format for the line; NULL is refused. The
 *            line must hold at most 255 bytes and no line break.
 * @param ... the arguments of @p format.
 * @return 0 when the line was appended, -2 when it was already there (the
 *         file is left alone), -1 on failure.
 * @retval -2 errno is EEXIST.
 * @par Errors
 * - @c EEXIST when the line was already there (result -2).
 * - @c EINVAL when @p fileName or @p format is NULL or empty, the line is
 *   longer than 255 bytes, holds a line break or cannot be formatted, or
 *   the path names a file that is not a regular file.
 * - @c ENAMETOOLONG, @c ETIMEDOUT, @c EISDIR, @c ENOENT, @c EPERM,
 *   @c EACCES, @c ENOSPC, @c EIO as for zoSetProfileStr.
 * @par Example
 * @snippet profiles.c zoAddProfileStr
 * @see zoDelProfileStr */
ZO_API int32_t zoAddProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);

/** @brief Deletes a line from a file
 *
 * Formats one line and deletes the first line of the file equal to it
 * (ignoring ASCII case and the line end, blanks counting), with its line
 * end. When no line matches, the file is left exactly as it was (not even
 * rewritten). The file is replaced in one step under the rewrite lock, as
 * zoFreeProfile describes.
 * @par Windows
 * The path must stay within 251 bytes.
 * @param[in] fileName the file's path; NULL or "" is refused.
 * @param[in] format a printf format for the line; NULL is refused. The
 *            line must hold at most 255 bytes and no line break.
 * @param ... the arguments of @p format.
 * @return 0 when a line was deleted, -2 when none matched or there is no
 *         such file (or folder), -1 on failure.
 * @retval -2 errno is ENOENT.
 * @par Errors
 * - @c ENOENT when no line matched or there is no file (result -2).
 * - @c EINVAL, @c ENAMETOOLONG, @c ETIMEDOUT, @c EISDIR, @c EPERM,
 *   @c EACCES, @c ENOSPC, @c EIO as for zoAddProfileStr.
 * @par Example
 * @snippet profiles.c zoDelProfileStr */
ZO_API int32_t zoDelProfileStr(const char *fileName, const char *format, ...) ZO_PRINTF(2, 3);

/** @} */

/* ---- Hex and URL encoding --------------------------------------------- */

/**
 * @defgroup encoding Hex and URL encoding
 *
 * Two hex digits for a byte and back, and the escaping of text for a URL
 * query ("a b" becomes "a+b", other bytes but ASCII letters and digits
 * become %XX). Everything works in the caller's buffers or in place and
 * nothing is allocated; the caller provides the room each function states.
 * Hex digits are written in upper case and read in either case. Text is
 * taken as code page 949: a byte of 0x80 or above starts a two-byte
 * character, whose second byte is escaped with it. Safe on any thread.
 * @{
 */

/**
 * @brief Write a byte as two upper-case hex digits
 *
 * @param[in] byte the byte.
 * @param[out] out receives the two digits and a terminator: 3 bytes. NULL
 *             is refused.
 * @return `out`, or NULL when `out` is NULL.
 * @par Errors
 * - @c EINVAL when `out` is NULL; otherwise errno is left unchanged.
 * @par Example
 * @snippet encoding.c zoChar2Hex
 */
ZO_API char *ZO_CALL zoChar2Hex(unsigned char byte, char *out);

/**
 * @brief Read a byte from two hex digits
 *
 * Reads the first two characters of `text`, in either case. They are not
 * checked: a character that is not a hex digit gives whatever the
 * arithmetic makes of it ("g1" gives 0x01), so check the digits first when
 * the text is not trusted. Nothing past a terminator is read: in "" the
 * terminator stands for both characters.
 *
 * @param[in] text two characters; NULL is refused.
 * @return the byte the two digits spell; 0 when `text` is NULL.
 * @par Errors
 * - @c EINVAL when `text` is NULL; otherwise errno is left unchanged.
 * @par Example
 * @snippet encoding.c zoHex2Char
 */
ZO_API unsigned char ZO_CALL zoHex2Char(const char *text);

/**
 * @brief Escape a text for a URL
 *
 * Copies `source` into `destination`: ASCII letters and digits stay, a
 * blank becomes '+', and every other byte becomes '%' and two upper-case
 * hex digits. A byte of 0x80 or above is escaped together with the byte
 * after it, whatever that byte is ("\xB0" "A" gives "%B0%41"); at the very
 * end it is escaped alone.
 *
 * @param[in] source the text; NULL or "" gives the constant "".
 * @param[out] destination receives the escaped text; it must hold
 *             `3 * strlen(source) + 1` bytes (the function is not told its
 *             size) and must not overlap `source`. Not touched for an empty
 *             source. NULL is refused.
 * @return `destination`; for an empty source, the library's constant "",
 *         which must be neither changed nor released; NULL when
 *         `destination` is NULL and the source is not empty.
 * @par Errors
 * - @c EINVAL when `destination` is NULL; otherwise errno is left
 *   unchanged.
 * @par Example
 * @snippet encoding.c zoEncodeUrl
 * @see zoDecodeUrl
 */
ZO_API const char *ZO_CALL zoEncodeUrl(const char *source, char *destination);

/**
 * @brief Undo URL escapes, in place
 *
 * Turns '+' into a blank and each '%' with the two characters after it into
 * the byte they spell (read as zoHex2Char reads them, unchecked). A '%'
 * with fewer than two characters after it, and what follows it, stay as
 * they are. An escape of a NUL byte ("%00") ends the text there.
 *
 * @param[in,out] text the escaped text, writable; NULL or "" gives the
 *                constant "".
 * @return `text`, decoded; for an empty text, the library's constant "",
 *         which must be neither changed nor released.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet encoding.c zoDecodeUrl
 * @see zoEncodeUrl
 */
ZO_API const char *ZO_CALL zoDecodeUrl(char *text);

/** @} */

/* ---- File system functions -------------------------------------------- */

/** @defgroup filesystem File system functions
 * Tests of existence and size, directories made with their parents or
 * removed with everything inside, and renames and removals that wait while
 * a file is busy. The predicates answer 0 for "yes" and -1 for "no" (errno
 * then tells why). Paths may reach the system's own limit (below PATH_MAX,
 * 4096 bytes, on Linux; 260 bytes on Windows); NULL or "" is refused with
 * ENOENT except where said otherwise. Every function may be called from
 * any thread; none changes the process's current directory.
 * @{ */

/** @brief Tells whether anything exists at a path
 *
 * Anything counts: a file, a directory, a device. A symbolic link counts
 * by what it leads to, so a dangling link answers "no".
 * @param[in] path the path; NULL or "" answers "no".
 * @return 0 when something exists there ("yes"), -1 otherwise ("no").
 * @par Errors
 * - @c ENOENT when nothing is there or @p path is NULL or empty.
 * - @c ENAMETOOLONG when @p path reaches the system's path limit.
 * - @c ENOTDIR, @c EACCES, @c ELOOP as the system reports them.
 * @par Example
 * @snippet files.c zoIsFileExist
 * @see zoIsDirExist */
ZO_API int32_t ZO_CALL zoIsFileExist(const char *path);

/** @brief Tells whether a path names a directory
 *
 * A symbolic link counts by what it leads to.
 * @param[in] path the path; NULL or "" answers "no".
 * @return 0 when @p path is a directory ("yes"), -1 otherwise ("no").
 * @par Errors
 * - @c ENOTDIR when something other than a directory is there.
 * - @c ENOENT, @c ENAMETOOLONG, @c EACCES, @c ELOOP as for zoIsFileExist.
 * @par Example
 * @snippet files.c zoIsDirExist */
ZO_API int32_t ZO_CALL zoIsDirExist(const char *path);

/** @brief Returns the size of a file
 *
 * The size the system reports, following a final symbolic link; for a
 * directory, whatever the system reports for it. A size beyond INT32_MAX
 * reads as INT32_MAX, so "has it grown past N" stays right for huge files.
 * @param[in] path the file's path; NULL or "" is refused.
 * @return the size in bytes, or -1 on failure.
 * @par Errors
 * - @c ENOENT, @c ENAMETOOLONG, @c ENOTDIR, @c EACCES, @c ELOOP as for
 *   zoIsFileExist.
 * @par Example
 * @snippet files.c zoGetFileSize */
ZO_API int32_t ZO_CALL zoGetFileSize(const char *path);

/** @brief Removes the files of a directory by extension, or everything in it
 *
 * With @p pattern "*", removes everything inside @p directory, however
 * deep, leaving the directory itself: symbolic links inside are removed as
 * links and never followed (only @p directory itself may be a link), and
 * nothing on another mounted file system is touched. Any other
 * @p pattern is an extension without its dot (not a wildcard: "*.log"
 * matches nothing): the entries directly in @p directory whose name ends
 * in "." followed by exactly @p pattern (case counts) are removed;
 * subdirectories are never entered, and a matching directory stops the
 * call with -1. A missing @p directory, or a path to a file, has nothing to
 * remove (0). An entry that cannot be removed for a cause waiting may cure
 * (it is busy) is tried again every 100 ms for up to 10 seconds.
 * @par Windows
 * The entries' paths are joined, so an entry whose path would reach 260
 * bytes cannot be removed (-1).
 * @param[in] directory the directory; NULL or "" is refused.
 * @param[in] pattern "*" or an extension; NULL is refused.
 * @return 0 when everything that matched was removed, -1 otherwise (what
 *         was removed before the failure stays removed).
 * @par Errors
 * - @c EINVAL when @p pattern is NULL.
 * - @c ENOENT when @p directory is NULL or empty.
 * - @c ENAMETOOLONG when @p directory reaches the path limit.
 * - @c EISDIR when a directory matches the extension.
 * - @c EXDEV when a mount point inside was left with what holds it.
 * - @c EACCES, @c EPERM, @c EBUSY, @c EROFS and the other errors of
 *   removing an entry.
 * - @c ENOMEM when memory ran out.
 * @par Example
 * @snippet files.c zoRemoveFiles
 * @see zoRemoveDirectory */
ZO_API int32_t ZO_CALL zoRemoveFiles(const char *directory, const char *pattern);

/** @brief Creates a directory and every missing parent
 *
 * Walks @p path one folder at a time, creating each that is missing; '/'
 * and '\\' both separate folders, runs of them count as one, and a leading
 * one starts from the root. A folder that exists already (or that another
 * process makes meanwhile) is fine. New folders get the permission bits
 * 0777 less the process's creation mask.
 * @param[in] path the directory; NULL or "" does nothing and succeeds.
 * @return 0 when the whole path exists as directories, -1 otherwise (the
 *         folders made before the failure stay).
 * @par Errors
 * - @c ENAMETOOLONG when @p path reaches the system's path limit.
 * - @c ENOTDIR when a part of the path is a file.
 * - @c EACCES, @c EROFS, @c ENOSPC and the other errors of making a folder.
 * @par Example
 * @snippet files.c zoCreateDirectory */
ZO_API int32_t ZO_CALL zoCreateDirectory(const char *path);

/** @brief Removes a directory with everything inside it
 *
 * Removes what zoRemoveFiles(@p directory, "*") removes, then the directory
 * itself. Trailing separators are ignored. A symbolic link is refused, not
 * followed; links inside are removed as links. Busy entries are tried
 * again for up to 10 seconds each.
 * @param[in] directory the directory; NULL or "" is refused.
 * @return 0 when the directory is gone, -1 otherwise.
 * @par Errors
 * - @c ENOENT when there is no such directory, or @p directory is NULL or
 *   empty.
 * - @c ENOTDIR when @p directory is a file or a symbolic link.
 * - @c ENAMETOOLONG when @p directory reaches the path limit.
 * - @c EXDEV when a mount point inside kept the tree.
 * - @c EACCES, @c EPERM, @c EBUSY, @c ENOTEMPTY and the other errors of
 *   removing an entry.
 * - @c ENOMEM when memory ran out.
 * @par Example
 * @snippet files.c zoRemoveDirectory */
ZO_API int32_t ZO_CALL zoRemoveDirectory(const char *directory);

/** @brief Renames a file or directory, never replacing, waiting while busy
 *
 * Renames @p oldPath to @p newPath, which must not exist: an existing
 * @p newPath is never replaced. A failure that waiting may cure (the new
 * name is taken, a file is busy) is retried every 100 ms, @p seconds x 10
 * attempts in all, so the call may wait for another process to remove or
 * release a file. A failure no waiting can change ends the call at once.
 * @param[in] oldPath the current name; NULL or "" is refused.
 * @param[in] newPath the new name, on the same file system; NULL or "" is
 *            refused.
 * @param[in] seconds how long to keep trying; below 1 nothing is tried.
 * @return 0 on success, -1 on failure.
 * @par Errors
 * - @c EINVAL when @p seconds is below 1.
 * - @c EEXIST when @p newPath still existed when the time ran out.
 * - @c ENOENT when @p oldPath or the folder of @p newPath is missing, or
 *   either is NULL or empty.
 * - @c EXDEV when the names are on different file systems.
 * - @c ENAMETOOLONG, @c EACCES, @c EPERM, @c EISDIR, @c ENOTDIR, @c ELOOP,
 *   @c EROFS as the system reports them (at once, without waiting).
 * - @c EBUSY and other passing causes when the time ran out.
 * @par Example
 * @snippet files.c zoRenameFile
 * @see zoMoveFile */
ZO_API int32_t ZO_CALL zoRenameFile(const char *oldPath, const char *newPath, int32_t seconds);

/** @brief Removes a file, waiting while it is busy
 *
 * Removes one file (a symbolic link is removed itself, not what it names;
 * a directory is refused). A failure that waiting may cure is retried every
 * 100 ms, @p seconds x 10 attempts in all; one no waiting can change (no
 * such file, no permission, a directory) ends the call at once.
 * @par Windows
 * A file another program holds open is busy, and waited for.
 * @param[in] path the file; NULL or "" is refused.
 * @param[in] seconds how long to keep trying; below 1 nothing is tried.
 * @return 0 on success, -1 on failure.
 * @par Errors
 * - @c EINVAL when @p seconds is below 1.
 * - @c ENOENT when there is no such file, or @p path is NULL or empty.
 * - @c EISDIR (Linux) or @c EPERM / @c EACCES when @p path is a directory.
 * - @c ENAMETOOLONG, @c EACCES, @c EPERM, @c ENOTDIR, @c ELOOP, @c EROFS
 *   as the system reports them.
 * - @c EBUSY and other passing causes when the time ran out.
 * @par Example
 * @snippet files.c zoRemoveFile */
ZO_API int32_t ZO_CALL zoRemoveFile(const char *path, int32_t seconds);

/** @} */

/* ---- File object ------------------------------------------------------ */

/** @defgroup file_object File object
 * A C stream behind a table of operations. zoNewFile makes an object on the
 * heap (released with zoFreeFile); zoInitFile fills a record the caller
 * owns (closed with its Close slot). The slots are called as
 * `file->Read(file, ...)` and reach one another through the table (Read
 * asks IsEOF, ReadAll asks GetSize, SeekToBegin asks Seek), so a caller who
 * replaces a slot changes what is built on it. Slots called on an object
 * that is not open fail with EBADF. Names are below ZO_MAX_PATH bytes.
 * Counts and positions are 32-bit. One object is used by one thread at a
 * time; distinct objects are independent.
 * @{ */

/** The file object record (see zoNewFile). */
typedef struct ZoFile ZoFile;

/** A file object. All slots take the object as their first argument and
 * must not be given NULL. */
struct ZoFile {
  /** @brief Opens a file into the object
   *
   * Closes the file the object has open first (without removing it even
   * when ZoFile::deleteOnClose is set, and keeping the read buffer), then
   * opens @p name as fopen does with @p mode; the descriptor is not
   * inherited by programs the process starts. An open that fails for a
   * cause waiting may cure (a file busy or locked, too many files open) is
   * tried again every 100 ms, 100 times (about 10 seconds); one that fails
   * because the file is missing, access is refused, the name is a
   * directory or cannot be followed, or the mode is invalid gives up at
   * once.
   * @param[in] file the object.
   * @param[in] name the file's path, below ZO_MAX_PATH bytes; NULL or "" is
   *            refused.
   * @param[in] mode an fopen mode ("rb", "w+b", "a", ...); NULL or "" is
   *            refused. Binary modes ("b") read and write bytes as they are.
   * @return 0 on success (ZoFile::path then holds @p name), -1 on failure
   *         (ZoFile::stream is then NULL and ZoFile::path unchanged).
   * @par Errors
   * - @c ENOENT when @p name is NULL or empty or the file (or folder) is
   *   missing.
   * - @c EINVAL when @p mode is NULL, empty or not a valid mode.
   * - @c ENAMETOOLONG when @p name has ZO_MAX_PATH bytes or more.
   * - @c EACCES, @c EISDIR, @c ELOOP, @c ENOTDIR at once; @c EMFILE and
   *   other passing causes after about 10 seconds of retries.
   * - @c EBADF when @p file is NULL.
   * @par Example
   * @snippet file_object.c Open */
  int32_t(ZO_SLOT *Open)(ZoFile *file, const char *name, const char *mode);
  /** @brief Closes the object's file
   *
   * Closes the stream, removes the file when ZoFile::deleteOnClose is set
   * (waiting up to 10 seconds while it is busy), and releases the read
   * buffer of ReadAll. The object stays usable for another Open. The close
   * writes what the stream still buffers; when that fails the data is lost
   * and the result says so, the object being closed all the same.
   * @param[in] file the object; NULL does nothing.
   * @return 0, or -1 when the close could not write buffered data (or
   *         otherwise failed).
   * @par Errors
   * - @c ENOSPC, @c EIO and the other errors of writing the buffered data.
   *
   * errno is not set on success.
   * @par Example
   * @snippet file_object.c Close */
  int32_t(ZO_SLOT *Close)(ZoFile *file);
  /** @brief Reads bytes
   *
   * Reads up to @p count bytes from the current position. Once a read has
   * reached the end of the file (IsEOF answers 1), the next read fails
   * with -1 until a Seek.
   * @param[in] file the object.
   * @param[out] buffer receives the bytes; at least @p count bytes. NULL is
   *             refused.
   * @param[in] count how many bytes to read; negative is refused.
   * @return the number of bytes read (less than @p count at the end or on
   *         an error), or -1 when the file is not open, already at its end,
   *         or an argument is refused.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p buffer is NULL or @p count is negative.
   *
   * errno is not set when the end was already reached.
   * @par Example
   * @snippet file_object.c Read */
  int32_t(ZO_SLOT *Read)(ZoFile *file, void *buffer, int32_t count);
  /** @brief Reads a line
   *
   * As fgets: reads up to and including the next '\\n', at most
   * @p size - 1 bytes, and terminates the text.
   * @param[in] file the object.
   * @param[out] buffer receives the line; @p size bytes. NULL is refused.
   * @param[in] size the size of @p buffer; must be above 0.
   * @return @p buffer, or NULL at the end of the file, on a read error or
   *         when refused.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p buffer is NULL or @p size is not above 0.
   *
   * errno is not set at the end of the file.
   * @par Example
   * @snippet file_object.c Gets */
  char *(ZO_SLOT *Gets)(ZoFile *file, char *buffer, int32_t size);
  /** @brief Reads the rest of the file into the object's buffer
   *
   * Asks the GetSize slot for the file's size, makes ZoFile::readBuffer a
   * fresh zero-filled string of that size (releasing the old one) and reads
   * into it from the current position. A read from a later position, or
   * a short one, gives a shorter text (read everything from the start with
   * SeekToBegin first). The text ends at its first NUL byte, so binary
   * data is better read with Read.
   * @param[in] file the object.
   * @return ZoFile::readBuffer, which the object owns (valid until the next
   *         ReadAll or Close), or NULL when the file is empty (the old
   *         buffer then stays), its size is unknown, memory ran out or the
   *         file is not open.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EOVERFLOW when the file holds more than INT32_MAX bytes.
   * - @c ENOMEM when memory ran out.
   *
   * errno is not set for an empty file.
   * @par Example
   * @snippet file_object.c ReadAll */
  const char *(ZO_SLOT *ReadAll)(ZoFile *file);
  /** @brief Writes a text
   * @param[in] file the object.
   * @param[in] text the text, without its NUL; NULL or "" writes nothing.
   * @return the number of bytes written (fewer than the text's length on a
   *         write error), or -1 when the file is not open.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - The errors of fwrite on a short count.
   * @par Example
   * @snippet file_object.c Puts */
  int32_t(ZO_SLOT *Puts)(ZoFile *file, const char *text);
  /** @brief Writes bytes
   * @param[in] file the object.
   * @param[in] data the bytes; may be NULL only when @p count is 0.
   * @param[in] count how many bytes; negative is refused.
   * @return the number of bytes written (fewer on a write error), or -1.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p count is negative or @p data is NULL with a count.
   * @par Example
   * @snippet file_object.c Write */
  int32_t(ZO_SLOT *Write)(ZoFile *file, const void *data, int32_t count);
  /** @brief Writes a text as a line
   *
   * Writes the text through the Puts slot, then "\r\n" (these two bytes
   * whatever the mode and the system) unless the text already ends in
   * '\\n'.
   * @param[in] file the object.
   * @param[in] text the text; NULL or "" writes the line end alone.
   * @return the number of bytes written, line end included, or -1 when the
   *         file is not open. A failure to write the line end is not
   *         reported: the result is then the text's count alone.
   * @par Errors
   * - @c EBADF when the file is not open.
   * @par Example
   * @snippet file_object.c PutLine */
  int32_t(ZO_SLOT *PutLine)(ZoFile *file, const char *text);
  /** @brief Writes formatted text
   * @param[in] file the object.
   * @param[in] format a printf format; NULL is refused.
   * @param ... the arguments of @p format.
   * @return the number of bytes written, or a negative value on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p format is NULL.
   * - The errors of vfprintf.
   * @par Example
   * @snippet file_object.c Printf */
  int32_t(ZO_SLOT *Printf)(ZoFile *file, const char *format, ...) ZO_PRINTF(2, 3);
  /** @brief Writes one byte
   * @param[in] file the object.
   * @param[in] character the byte, converted to unsigned char.
   * @return the byte written (0 to 255), or -1 on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - The errors of fputc.
   * @par Example
   * @snippet file_object.c PutChar */
  int32_t(ZO_SLOT *PutChar)(ZoFile *file, int32_t character);
  /** @brief Reads one byte
   * @param[in] file the object.
   * @return the byte (0 to 255), or -1 at the end of the file, on a read
   *         error or when the file is not open.
   * @par Errors
   * - @c EBADF when the file is not open.
   *
   * errno is not set at the end of the file.
   * @par Example
   * @snippet file_object.c GetChar */
  int32_t(ZO_SLOT *GetChar)(ZoFile *file);
  /** @brief Finds a text ahead of the current position
   *
   * Searches from the current position to the end for @p text, ignoring
   * the case of ASCII letters, and returns where it starts. The position is
   * left where it was (and the end-of-file state cleared). Uses the
   * GetChar, Read, Tell and Seek slots.
   * @param[in] file the object.
   * @param[in] text the text, 1 to 257 bytes; NULL or "" is refused.
   * @return the match's distance from the current position (0 when it
   *         starts there), or -1 when the text does not occur, or on
   *         failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p text is NULL, empty or longer than 257 bytes.
   *
   * errno is not set when the text does not occur.
   * @par Example
   * @snippet file_object.c Find */
  int32_t(ZO_SLOT *Find)(ZoFile *file, const char *text);
  /** @brief Writes buffered data to the system
   * @param[in] file the object.
   * @return 0 on success, -1 on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c ENOSPC, @c EIO and the other errors of fflush.
   * @par Example
   * @snippet file_object.c Flush */
  int32_t(ZO_SLOT *Flush)(ZoFile *file);
  /** @brief Moves the position
   *
   * As fseek; clears the end-of-file state.
   * @param[in] file the object.
   * @param[in] offset the distance in bytes from @p origin.
   * @param[in] origin SEEK_SET (0), SEEK_CUR (1) or SEEK_END (2).
   * @return 0 on success, -1 on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EINVAL when @p origin is not valid or the position would be
   *   negative.
   * @par Example
   * @snippet file_object.c Seek */
  int32_t(ZO_SLOT *Seek)(ZoFile *file, int32_t offset, int32_t origin);
  /** @brief Moves the position to the start of the file
   *
   * Calls the Seek slot with 0 and SEEK_SET.
   * @param[in] file the object.
   * @return 0 on success, -1 on failure.
   * @par Errors
   * As Seek.
   * @par Example
   * @snippet file_object.c SeekToBegin */
  int32_t(ZO_SLOT *SeekToBegin)(ZoFile *file);
  /** @brief Moves the position to the end of the file
   *
   * Calls the Seek slot with 0 and SEEK_END.
   * @param[in] file the object.
   * @return 0 on success, -1 on failure.
   * @par Errors
   * As Seek.
   * @par Example
   * @snippet file_object.c SeekToEnd */
  int32_t(ZO_SLOT *SeekToEnd)(ZoFile *file);
  /** @brief Returns the size of the file
   *
   * The size the system knows through the descriptor (GetFileNo slot):
   * data still in the stream's buffer is not counted until Flush.
   * @param[in] file the object.
   * @return the size in bytes, or -1 on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EOVERFLOW when the file holds more than INT32_MAX bytes.
   * @par Example
   * @snippet file_object.c GetSize */
  int32_t(ZO_SLOT *GetSize)(ZoFile *file);
  /** @brief Returns the current position
   * @param[in] file the object.
   * @return the position in bytes from the start, or -1 on failure.
   * @par Errors
   * - @c EBADF when the file is not open.
   * - @c EOVERFLOW when the position is beyond INT32_MAX.
   * - The errors of ftell.
   * @par Example
   * @snippet file_object.c Tell */
  int32_t(ZO_SLOT *Tell)(ZoFile *file);
  /** @brief Returns the descriptor beneath the stream
   * @param[in] file the object.
   * @return the descriptor (owned by the stream: do not close it), or -1.
   * @par Errors
   * - @c EBADF when the file is not open.
   * @par Example
   * @snippet file_object.c GetFileNo */
  int32_t(ZO_SLOT *GetFileNo)(ZoFile *file);
  /** @brief Tells whether a read has reached the end of the file
   *
   * Unlike the library's predicates this answers 1 for "yes". The state
   * is set by the read that reached the end, not by the position alone,
   * and cleared by Seek.
   * @param[in] file the object.
   * @return 1 at the end, 0 otherwise (also when the file is not open).
   * @par Errors
   * None; errno is left unchanged.
   * @par Example
   * @snippet file_object.c IsEOF */
  int32_t(ZO_SLOT *IsEOF)(ZoFile *file);
  /** The open stream, or NULL while no file is open. The object owns it. */
  FILE *stream;
  /** The text of the last ReadAll (a zoString the object releases), or
   * NULL. */
  zoString readBuffer;
  /** The name of the file last opened, as given. */
  char path[ZO_MAX_PATH];
  /** Set to non-zero to have Close (and zoFreeFile) remove the file;
   * 0 after zoInitFile. */
  int32_t deleteOnClose;
};

/** @brief Fills a caller's file object record and opens a file into it
 *
 * Sets every slot, clears ZoFile::stream, ZoFile::readBuffer and
 * ZoFile::deleteOnClose, then opens @p name through the Open slot (with its
 * retries). The record stays the caller's; close it with its Close slot,
 * never with zoFreeFile unless it came from malloc.
 * @param[out] file the record to fill; NULL is refused.
 * @param[in] name the file's path, below ZO_MAX_PATH bytes; NULL or "" is
 *            refused and leaves the record untouched.
 * @param[in] mode an fopen mode; NULL or "" is refused.
 * @return 0 on success, -1 on failure (the slots are set even when the
 *         open failed, unless @p file or @p name was refused).
 * @par Errors
 * - @c EINVAL when @p file is NULL, or as Open for @p mode.
 * - @c ENOENT when @p name is NULL or empty.
 * - The errors of the Open slot.
 * @par Example
 * @snippet file_object.c zoInitFile */
ZO_API int32_t ZO_CALL zoInitFile(ZoFile *file, const char *name, const char *mode);

/** @brief Makes a new file object and opens a file into it
 *
 * As zoInitFile on a zero-filled record from the heap.
 * @param[in] name the file's path, below ZO_MAX_PATH bytes; NULL or "" is
 *            refused.
 * @param[in] mode an fopen mode; NULL or "" is refused.
 * @return the object, to be released with zoFreeFile, or NULL on failure.
 * @par Errors
 * - @c ENOMEM when memory ran out.
 * - The errors of zoInitFile.
 * @par Example
 * @snippet file_object.c zoNewFile */
ZO_API ZoFile *ZO_CALL zoNewFile(const char *name, const char *mode);

/** @brief Closes and releases a file object
 *
 * Calls the object's Close slot (removing the file when
 * ZoFile::deleteOnClose is set), frees the object and sets @p *file to
 * NULL.
 * @param[in,out] file the address of an object from zoNewFile; NULL, or a
 *                NULL object, does nothing.
 * @par Errors
 * errno is not set.
 * @par Example
 * @snippet file_object.c zoFreeFile */
ZO_API void ZO_CALL zoFreeFile(ZoFile **file);

/** @} */

/* ---- File paths, tags and locks --------------------------------------- */

/** @defgroup paths_locks File paths, tags and locks
 * Conversions between paths and "file://" URLs, a free numbered name for a
 * file that exists already, and named locks that processes (and threads)
 * take on a lock file to work on something one at a time. The results go
 * to buffers the caller provides; their sizes are given with each
 * function. The functions may be called from any thread.
 * @{ */

/** @brief Converts a file URL into a path
 *
 * Drops the scheme ("file://") and the host: a URL on this machine (host
 * empty or "localhost", any case) gives an absolute path unless its path
 * starts with a drive ("C|" or "C:"); any other host is dropped with its
 * "/", leaving a relative path. '|' becomes ':' and '/' the system's
 * separator ('\\' on Windows). No %-escapes are decoded. Note that text
 * without "://" is read the same way: everything up to its first '/' is
 * taken for a host and dropped ("dir/a.txt" gives "a.txt").
 * @param[in] url the URL; NULL stands for "".
 * @param[out] result receives the path; at least strlen(@p url) + 2 bytes.
 *             NULL is refused.
 * @return @p result, or NULL when @p result is NULL.
 * @par Errors
 * - @c EINVAL when @p result is NULL.
 * @par Example
 * @snippet paths_locks.c zoURLToDosPath
 * @see zoDosPathToURL */
ZO_API char *ZO_CALL zoURLToDosPath(const char *url, char *result);

/** @brief Converts a path into a file URL
 *
 * Writes "file://localhost/" followed by the path with ':' made '|' and
 * '\\' made '/'; one leading '/' of the path is dropped, the prefix already
 * ending in it. Relative paths are not made absolute, and no character is
 * %-escaped.
 * @param[in] path the path; NULL stands for "".
 * @param[out] result receives the URL; at least strlen(@p path) + 18 bytes.
 *             NULL is refused.
 * @return @p result, or NULL when @p result is NULL.
 * @par Errors
 * - @c EINVAL when @p result is NULL.
 * @par Example
 * @snippet paths_locks.c zoDosPathToURL */
ZO_API char *ZO_CALL zoDosPathToURL(const char *path, char *result);

/** @brief Finds a free numbered name for a file
 *
 * When nothing exists at @p path (a dangling link counts as something),
 * copies @p path. Otherwise writes the first name "base-n.ext" that is
 * free, n counting from 1: "base" and "ext" are split at the last '.' of
 * the last component, and a name without one gets the extension "tmp"
 * ("notes" gives "notes-1.tmp"). Nothing is created, so another process
 * may take the name before the caller does.
 * @param[in] path the wanted name, below ZO_MAX_PATH bytes; NULL stands for
 *            "" (copied as it is).
 * @param[out] result receives the name; ZO_MAX_PATH bytes. NULL is refused.
 * @return @p result, or NULL on failure.
 * @par Errors
 * - @c EINVAL when @p result is NULL.
 * - @c ENAMETOOLONG when @p path has ZO_MAX_PATH bytes or more, or no
 *   numbered name below ZO_MAX_PATH bytes is free.
 * - @c ENOMEM when memory ran out.
 * @par Example
 * @snippet paths_locks.c zoAutoFileTag */
ZO_API char *ZO_CALL zoAutoFileTag(const char *path, char *result);

/** @brief Takes a named lock
 *
 * Opens (creating it when missing, permission bits 0666 less the creation
 * mask) the file @p path and takes the exclusive lock on its first 30
 * bytes, the same lock zoFlock takes and that zoFileTrace and zoFileLog
 * take while they append to a file. The lock belongs to the open file: a
 * second zoLockFile of the same file, even in the same process or thread,
 * waits like any other. While the lock is busy the call tries again for
 * @p attempts seconds in all (pausing at most 10 ms between tries); the
 * lock file itself stays after zoUnLockFile. A lock whose holder dies is
 * released by the system.
 * @par Windows
 * The lock is the system's byte-range lock (LockFile), which also keeps
 * other handles from reading or writing those 30 bytes while it is held.
 * @param[in] path the lock file, below the system's path limit; NULL or ""
 *            is refused.
 * @param[in] attempts how many seconds to keep trying; below 1 the file is
 *            only created and the call fails.
 * @return the descriptor that holds the lock (0 or more), to be handed to
 *         zoUnLockFile; -1 on failure.
 * @par Errors
 * - @c ENOENT when @p path is NULL or empty, or its folder is missing.
 * - @c ENAMETOOLONG when @p path reaches the path limit.
 * - @c EINVAL when @p attempts is below 1.
 * - @c EACCES when the lock was still busy when the time ran out.
 * - @c EISDIR and the other errors of opening the file.
 * @par Example
 * @snippet paths_locks.c zoLockFile
 * @see zoUnLockFile */
ZO_API int32_t ZO_CALL zoLockFile(const char *path, int32_t attempts);

/** @brief Releases a named lock
 *
 * Releases the lock zoLockFile took and closes its descriptor.
 * @param[in] descriptor the result of zoLockFile; a negative one does
 *            nothing.
 * @return 0, always.
 * @par Errors
 * errno may be changed by the release; failures are not reported.
 * @par Example
 * @snippet paths_locks.c zoUnLockFile */
ZO_API int32_t ZO_CALL zoUnLockFile(int32_t descriptor);

/** @} */

/* ---- Copying and moving files ----------------------------------------- */

/** @defgroup copy Copying and moving files
 * Copies and moves of single files that never cost the old target or the
 * source: a copy is written to a work file beside the target, flushed to
 * the disk and renamed over the target in one step only once every byte is
 * there, so a failed copy (a full disk, a read error, a crash) leaves the
 * old target as it was. Paths may reach the system's own limit. The
 * functions may be called from any thread.
 * @{ */

/** @brief Copies a file, replacing the target in one step
 *
 * The target is checked first, before anything is read: a symbolic link is
 * written through (the link stays and the file it names gets the copy),
 * but a dangling link, a directory or a special file is refused, and a
 * directory or link owned by another user (not root) never leads to a file
 * that user does not own. The source is then opened, waiting up to 10
 * seconds while it is busy, and may be anything that reads to an end (a
 * pipe, a device). An existing target keeps its permission bits, owner,
 * group, ACL and extended attributes where the caller may set them; a new
 * target gets the source's permission bits less the process's creation
 * mask. Copying a file onto itself leaves it as it was. Work files that
 * copies killed midway left in the target's folder are removed.
 * @par Windows
 * An existing target keeps its access list and, where allowed, its owner.
 * @param[in] source the file to copy; NULL or "" is refused.
 * @param[in] target the new file, below the system's path limit; NULL or
 *            "" is refused.
 * @param[in] keepExisting non-zero to fail (EEXIST) instead of replacing
 *            an existing target, even one that appears during the copy; 0
 *            to replace it.
 * @return 0 on success, -1 on failure (the target is as it was, and no
 *         work file stays).
 * @par Errors
 * - @c ENOENT when @p source or @p target is NULL or empty, the source or
 *   the target's folder is missing, or the target is a dangling link.
 * - @c EEXIST when @p keepExisting is set and the target exists.
 * - @c ENAMETOOLONG when @p target reaches the path limit.
 * - @c EISDIR when either is a directory.
 * - @c EINVAL when the target is not a regular file.
 * - @c EPERM when a link or directory of another user leads to the target.
 * - @c EACCES, @c ENOSPC, @c EFBIG, @c EIO and the other errors of reading
 *   the source and writing the work file.
 * @par Example
 * @snippet files.c zoCopyFile
 * @see zoMoveFile */
ZO_API int32_t ZO_CALL zoCopyFile(const char *source, const char *target, int32_t keepExisting);

/** @brief Moves a file, replacing the target
 *
 * When source and target are on one file system and the source is a
 * regular file, renames it over the target in one step (there are never
 * two copies, nor none); a target that is a symbolic link is written
 * through as zoCopyFile writes it. Otherwise (another file system, a
 * source that is a link or another kind of file) copies it as
 * zoCopyFile(@p source, @p target, 0) does and then removes the source,
 * waiting up to 10 seconds while it is busy. Two names of one file
 * (through links, or the same name) are refused, since the move would
 * lose it.
 * @param[in] source the file to move; NULL or "" is refused.
 * @param[in] target the new name; NULL or "" is refused.
 * @return 0 on success, -1 on failure. A failure to remove the source
 *         after a copy also gives -1: the target then holds the copy and
 *         the source stays.
 * @par Errors
 * - @c EINVAL when both name the same file.
 * - @c ENOENT when the source is missing or a name is NULL or empty.
 * - The errors of zoCopyFile and zoRemoveFile.
 * @par Example
 * @snippet files.c zoMoveFile */
ZO_API int32_t ZO_CALL zoMoveFile(const char *source, const char *target);

/** @} */

/* ---- Key encoding ----------------------------------------------------- */

/**
 * @defgroup cipher Key encoding
 *
 * Turns a short text, such as a key or a password kept in a settings file,
 * into upper-case hex and back, with a DES-family block cipher under a key
 * built into the library (ECB, 8-byte blocks, 16 hex digits a block). This
 * hides a text from casual reading only: anyone who has the library can
 * decode it, equal texts give equal hex, and equal 8-byte blocks give equal
 * hex blocks. Texts of up to 2039 bytes are encoded; hex texts of up to 8192
 * digits are decoded. Nothing is allocated, no errno is set, and the
 * functions are safe on any thread.
 * @{
 */

/**
 * @brief Encode a text as hex under the built-in key
 *
 * Pads the text (its terminator not included) to a whole number of 8-byte
 * blocks, the last block ending with the count of text bytes in it (so a
 * text whose length is a multiple of 8 gains a whole block), enciphers it
 * and writes the result as upper-case hex: `16 * (strlen(text) / 8 + 1)`
 * digits and a terminator. The result is always the same for the same text.
 *
 * @param[in] text the text, 1 to 2039 bytes; NULL or "" gives -1.
 * @param[out] output receives the hex digits and a terminator: it must hold
 *             `limit + 1` bytes. Not touched on failure. NULL is refused.
 * @param[in] limit the number of hex digits `output` may take, its
 *            terminator not counted.
 * @return 0 when the text was encoded; -1 when `text` is empty or longer
 *         than 2039 bytes, or `output` is NULL; -3 when `limit` is below
 *         the hex length.
 * @par Errors
 * errno is not set.
 * @par Example
 * @snippet cipher.c zoEncKey
 * @see zoDecKey
 */
ZO_API int32_t ZO_CALL zoEncKey(const char *text, char *output, uint32_t limit);

/**
 * @brief Decode hex made by zoEncKey
 *
 * Reads the hex digits two by two (either case; an odd last digit is
 * ignored), deciphers them and writes the text with a terminator. The text
 * may hold NUL bytes if the encoded one did. A single digit has nothing to
 * decode: the call returns 0 and leaves `output` as it was.
 *
 * @param[in] hexText the hex text, at most 8192 digits; NULL or "" gives -1.
 * @param[out] output receives the text and a terminator: it must hold
 *             `limit + 1` bytes. Not touched on failure. NULL is refused.
 * @param[in] limit the number of text bytes `output` may take, its
 *            terminator not counted.
 * @return 0 when the text was decoded; -1 when `output` is NULL, when
 *         `hexText` is empty or longer than 8192 digits, holds a character that is not a hex digit,
 * is not a whole number of 16-digit blocks, does not end in a valid padding block (the text was not
 * made by zoEncKey), or decodes to more than `limit` bytes, or when `limit` is negative.
 * @par Errors
 * errno is not set.
 * @par Example
 * @snippet cipher.c zoDecKey
 * @see zoEncKey
 */
ZO_API int32_t ZO_CALL zoDecKey(const char *hexText, char *output, int32_t limit);

/** @} */

/* ---- Trace and file log ----------------------------------------------- */

/** @defgroup trace Trace and file log
 * Debugging output and appended log files. zoTrace hands a message to a
 * listener (a debugger, or the zu tool's trace view) and costs almost
 * nothing while no one listens; zoFileTrace and zoFileLog append to a file,
 * zoFileLog with a time stamp and a size limit. They report no failure:
 * output that cannot be delivered is dropped, and errno may be changed.
 * One process-wide switch, zoInitTrace, turns all three on and off. Writers
 * of one file, in any thread or process, take turns through the lock on
 * its first 30 bytes (the lock of zoLockFile and zoFlock), so lines never
 * mix. Every function may be called from any thread.
 * @{ */

/** @brief Turns tracing and file logging on or off
 *
 * Sets the process-wide switch that zoTrace, zoFileTrace and zoFileLog
 * obey; it is on when the library is loaded. While it is off they format
 * nothing and open no file.
 * @param[in] on non-zero to turn them on, 0 to turn them off.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet logging.c zoInitTrace */
ZO_API void ZO_CALL zoInitTrace(int32_t on);

/** @brief Sends a trace message to a listener
 *
 * Formats the text and sends it, as it is (no line end is added), as one
 * message to the trace channel, only when someone listens there; otherwise
 * nothing is formatted or sent. On Linux the channel is a local datagram
 * socket: $XDG_RUNTIME_DIR/zudiri-trace.sock, or without that variable
 * zudiri-trace-UID.sock (UID being the user's id) in $TMPDIR (else
 * /tmp). A message goes only to a socket owned by the caller's own user,
 * and never waits: it is dropped when the listener is behind. An empty
 * text is not sent. Nothing is written to any file.
 * @par Windows
 * The text goes to the debugger channel (OutputDebugString), which a
 * debugger or a trace viewer reads.
 * @param[in] format a printf format; NULL does nothing.
 * @param ... the arguments of @p format.
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoTrace */
ZO_API void zoTrace(const char *format, ...) ZO_PRINTF(1, 2);

/** @brief Appends text to a trace file
 *
 * Formats the text and appends it to @p path, creating the file when
 * missing (permission bits 0666 less the creation mask; the folder must
 * exist). No time stamp and no line end are added. Line ends follow the
 * file's first line: where it ends in "\r\n", each "\n" of the text is
 * written as "\r\n" (a "\r\n" already there stays); where it ends in "\n"
 * the text goes as it is; a new or empty file gets the platform's ("\n" on
 * Linux, "\r\n" on Windows). The append takes the lock on the file's first
 * 30 bytes, waiting about 9 seconds at most and then writing all the same;
 * a caller that holds that lock itself (zoLockFile on the same file) makes
 * every call wait that long. Only a regular file is written: a FIFO or a
 * device is never opened for writing, and a link or directory of another
 * user (not root) never leads to a file that user does not own. A trace
 * file has no size limit.
 * @param[in] path the file; NULL or "" does nothing.
 * @param[in] format a printf format; NULL does nothing.
 * @param ... the arguments of @p format.
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoFileTrace */
ZO_API void zoFileTrace(const char *path, const char *format, ...) ZO_PRINTF(2, 3);

/** @brief Appends a time-stamped line to a log file
 *
 * As zoFileTrace, with the local time "YYYY/MM/DD HH:MM:SS: " before the
 * text. The caller ends the text with "\n" to make it a line. A file of
 * 10,485,760 bytes (10 MiB) or more is emptied first, under the lock, so
 * the log starts over with this line and never loses part of another
 * writer's line.
 * @param[in] path the file; NULL or "" does nothing.
 * @param[in] format a printf format; NULL does nothing.
 * @param ... the arguments of @p format.
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoFileLog */
ZO_API void zoFileLog(const char *path, const char *format, ...) ZO_PRINTF(2, 3);

/** @} */

/* ---- System log ------------------------------------------------------- */

/** @defgroup syslog System log
 * Events for the system's log: the local syslog daemon on Linux (through
 * /dev/log), the event log on Windows. zoOpenLog sets the identity the
 * events carry; without it zoSysLog uses a default one. Events that cannot
 * be delivered (no daemon running) are dropped without a word, so the
 * calls never fail and never block for long. The log's state is
 * process-wide and guarded by a lock: any thread may call these.
 * @par Windows
 * Programs that link the DLL call these functions by their POSIX names
 * openlog, syslog and closelog, to which the header maps the zo names.
 * @{ */

/** zoOpenLog option: the tag of each event gets the process id,
 * "identity[pid]". */
#define ZO_LOG_PID 1
/** zoOpenLog facility: system daemons (syslog's LOG_DAEMON, 3 << 3). */
#define ZO_LOG_DAEMON (3 << 3)

/** @brief Opens the system log with an identity
 *
 * Closes the log if it is open, then opens it for events tagged
 * @p identity (with "[pid]" after it when @p options has ZO_LOG_PID; at
 * most 1023 bytes in all). Where no daemon listens yet, each event looks
 * for it again.
 * @par Windows
 * Registers the event source @p identity; @p facility is ignored.
 * @param[in] identity the program's name in the log; NULL or "" leaves the
 *            log closed (zoSysLog then uses its default identity).
 * @param[in] options ZO_LOG_PID or 0; other bits are ignored.
 * @param[in] facility a syslog facility (a multiple of 8 up to 23 << 3,
 *            such as ZO_LOG_DAEMON); any other value means "user" (1 << 3).
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoOpenLog
 * @see zoSysLog, zoCloseLog */
ZO_API void ZO_CALL zoOpenLog(const char *identity, int32_t options, int32_t facility);

/** @brief Sends an event to the system log
 *
 * Formats the message (at most 1023 characters; the rest is cut) and
 * sends it as one event: severity "error" for @p priority 1, "information"
 * for 6 and "warning" for any other value. The event identifier 2000 and
 * @p priority as the event's category travel with it (on Linux as the
 * structured data [zudiri@32473 eventId="2000" category="<priority>"] at
 * the start of the text). When the log is not open, the event is sent
 * under the identity "zo-zevoru" with the process id and the daemon
 * facility, and the log is closed again. A send waits at most one second;
 * an event that cannot be delivered is dropped.
 * @par Windows
 * The event is reported to the event log with type error, information or
 * warning, @p priority as its category, identifier 2000, and the tag and
 * message as its two strings.
 * @param[in] priority 1 (error), 6 (information) or another value
 *            (warning); also sent as the category.
 * @param[in] format a printf format; NULL does nothing.
 * @param ... the arguments of @p format.
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoSysLog */
ZO_API void zoSysLog(int32_t priority, const char *format, ...) ZO_PRINTF(2, 3);

/** @brief Closes the system log
 *
 * Closes what zoOpenLog opened and forgets the identity; later events use
 * the default identity until zoOpenLog is called again. Closing a closed
 * log does nothing.
 * @par Errors
 * No failure is reported; errno may be changed.
 * @par Example
 * @snippet logging.c zoCloseLog */
ZO_API void ZO_CALL zoCloseLog(void);

/** @} */

/* ---- Error strings ---------------------------------------------------- */

/**
 * @defgroup errors Error strings
 *
 * Text for the cause of the last failure: errno, or the sockets layer's
 * last error. For the common causes the library has texts of its own, in
 * Korean and in code page 949 (not UTF-8), as the programs it serves show
 * them; for the others it gives the caller's fallback or the C library's
 * text. The text returned is lent: never change or release it.
 * @{
 */

/**
 * @brief Text for errno or for the sockets layer's last error
 *
 * Takes the error code from errno, or with `useSockets` from the sockets
 * layer, and answers, in this order: the library's own text for the code
 * when it has one; `fallback` when it is not NULL; "No error" for code 0;
 * the C library's text for the code; "Unknown error".
 *
 * The library has texts for EPERM, ENOENT, EINTR, EIO, ENXIO, E2BIG, EBADF,
 * ECHILD, ENOMEM, EACCES, EFAULT, EBUSY, EEXIST, ENODEV, ENOTDIR, EISDIR,
 * EINVAL, ENFILE, EMFILE, EFBIG, ENOSPC, EROFS, EMLINK, EPIPE, ENAMETOOLONG
 * and ENOTEMPTY, and for the WinSock codes 10004 to 10065 of the common
 * socket failures (not 10035, "would block", nor 10036, 10042, 10046,
 * 10059 and 10062). Those texts are returned whatever `fallback` is.
 *
 * On Linux the sockets layer reports through errno: with `useSockets` the
 * errno value is taken as its WinSock code where there is one
 * (ECONNREFUSED as 10061, for instance) and as itself otherwise.
 *
 * @par Windows
 * With `useSockets` the code is `WSAGetLastError()`. The C library's texts
 * are msvcrt's, known for the codes 1 to 42.
 * @par Thread safety
 * Safe: a C library text is copied into a buffer of the calling thread,
 * which the next call on that thread overwrites.
 *
 * @param[in] fallback the text to answer when the library has none of its
 *            own for the code; NULL to get the C library's text.
 * @param[in] useSockets non-zero to describe the sockets layer's last error,
 *            0 to describe errno.
 * @return the text, never NULL: a constant of the library, `fallback`, or
 *         the calling thread's buffer, valid until its next call. Never
 *         change or release it.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet logging.c zoGetErrString
 */
ZO_API const char *ZO_CALL zoGetErrString(const char *fallback, int32_t useSockets);

/** @} */

/* ---- POSIX layer -------------------------------------------------------- */

/**
 * @defgroup posix POSIX layer
 *
 * A small POSIX layer, so that code written for Unix builds against the
 * library on every system: advisory locks (zoFlock), the time of day,
 * directory streams, signals, and a change of directory that takes either
 * path separator. Include <zudiri/posix.h> to call them by their POSIX
 * names (flock, gettimeofday, opendir, readdir, closedir, kill, DIR,
 * struct dirent, LOCK_EX, ...); with the Windows DLL those are the names
 * the functions are exported under. Records and streams are the caller's
 * to pass back; a directory stream ends with zoCloseDir.
 * @{
 */

/** zoFlock operation: a shared lock (taken as exclusive; see zoFlock). */
#define ZO_LOCK_SH 1
/** zoFlock operation: an exclusive lock. */
#define ZO_LOCK_EX 2
/** zoFlock flag, or'ed with ZO_LOCK_SH or ZO_LOCK_EX: one attempt, no wait. */
#define ZO_LOCK_NB 4
/** zoFlock operation: release the lock. */
#define ZO_LOCK_UN 8

/**
 * @brief An open directory stream (opaque)
 *
 * Made by zoOpenDir, read with zoReadDir, ended with zoCloseDir.
 */
typedef struct ZoDir ZoDir;

/** @brief One entry of a directory stream, as zoReadDir delivers it */
typedef struct ZoDirent {
  /** Always 1: the layer has no file serial numbers. */
  int32_t d_ino;
  /** The number of entries the stream has delivered, this one included. */
  int32_t d_off;
  /** The length of `d_name`, its terminator not counted. */
  uint16_t d_reclen;
  /** The entry's name, NUL-terminated; a name of more than 256 bytes is cut
   *  to 256. */
  char d_name[257];
} ZoDirent;

/** @brief A point in time, as zoGetTimeOfDay gives it */
typedef struct ZoTimeval {
  /** Seconds since 1970-01-01 00:00:00 UTC (32 bits: wraps in 2038). */
  int32_t tv_sec;
  /** Microseconds within that second, 0 to 999999. */
  int32_t tv_usec;
} ZoTimeval;

/** @brief The local time zone, as zoGetTimeOfDay gives it */
typedef struct ZoTimezone {
  /** Despite its name: the SECONDS west of UTC (-3600 one hour east), as
   *  it has always held in this library. */
  int32_t tz_minuteswest;
  /** 1 when the zone has daylight-saving time, else 0. */
  int32_t tz_dsttime;
} ZoTimezone;

/**
 * @brief Take or release an advisory lock on an open file
 *
 * Locks the 30 bytes from the descriptor's current position (which is not
 * moved; the file need not be that long): the range the named locks of
 * zoLockFile and the library's log writers use when the position is at 0.
 * The lock belongs to the open file, not the process, so a second
 * descriptor of the same process is kept out like any other, and closing
 * the descriptor releases it.
 *
 * ZO_LOCK_SH and ZO_LOCK_EX both take an exclusive lock, except that on
 * Linux a descriptor opened read-only can only take a shared one: such
 * read-only holders share the lock and keep out every writable descriptor.
 * Without ZO_LOCK_NB the call waits while another holder has the bytes,
 * trying again within milliseconds of their release, for up to 9 seconds.
 *
 * @par Windows
 * The bytes are locked with `LockFile`, always exclusively. Releasing
 * bytes that are not locked fails with EACCES (on Linux it succeeds).
 *
 * @param[in] descriptor an open file descriptor.
 * @param[in] operation ZO_LOCK_SH or ZO_LOCK_EX, each optionally or'ed with
 *            ZO_LOCK_NB, or ZO_LOCK_UN; any other value is refused.
 * @return 0 when the lock was taken or released, -1 on failure.
 * @par Errors
 * - @c EACCES when another holder has the bytes and ZO_LOCK_NB was given.
 * - @c EDEADLOCK when the bytes stayed held for the whole wait.
 * - @c EBADF when `descriptor` is not open.
 * - @c EINVAL when `operation` is none of the values above.
 * @par Example
 * @snippet posix.c zoFlock
 */
ZO_API int32_t ZO_CALL zoFlock(int32_t descriptor, int32_t operation);
#if defined(ZO_POSIX_NAMES)
/* The runtime's <time.h> (or <winsock2.h>) defines these records. */
struct timeval;
struct timezone;
ZO_API int32_t ZO_CALL gettimeofday(struct timeval *tv, struct timezone *tz);
#else
/**
 * @brief The current time and the local time zone
 *
 * The zone is read again at each call, honouring the TZ variable.
 *
 * @par Windows
 * With the DLL this function is exported as `gettimeofday` and takes the
 * runtime's `struct timeval` and `struct timezone`, laid out as
 * ::ZoTimeval and ::ZoTimezone.
 *
 * @param[out] tv receives the time since 1970 in seconds and microseconds;
 *             NULL allowed.
 * @param[out] tz receives the zone's offset, in seconds west of UTC, and its
 *             daylight-saving flag; NULL allowed.
 * @return 0, always.
 * @par Errors
 * None; errno is not set.
 * @par Example
 * @snippet posix.c zoGetTimeOfDay
 */
ZO_API int32_t ZO_CALL zoGetTimeOfDay(ZoTimeval *tv, ZoTimezone *tz);
#endif

/**
 * @brief Open a directory for reading its entries
 *
 * One trailing '/' or '\\' is dropped; what is left empty names the root
 * "/". A path that does not exist or is not a directory gives a stream
 * without entries rather than NULL: its first zoReadDir returns NULL.
 * A symbolic link to a directory is followed.
 *
 * @param[in] path the directory; NULL is refused.
 * @return the stream, ended by the caller with zoCloseDir; NULL on failure.
 * @par Errors
 * - @c EINVAL when `path` is NULL.
 * - @c EACCES when the directory may not be read.
 * - @c ENAMETOOLONG, @c ELOOP, @c EMFILE, @c ENOMEM and the other causes
 *   the system gives for a directory it cannot open.
 * @par Example
 * @snippet posix.c zoOpenDir
 */
ZO_API ZoDir *ZO_CALL zoOpenDir(const char *path);

/**
 * @brief Read the next entry of a directory stream
 *
 * Delivers the entries in the order the system lists them, "." and ".."
 * included. The record returned belongs to the stream and is overwritten by
 * the next call; it lives until zoCloseDir. Once the stream has ended it
 * stays ended.
 *
 * The end of the stream and a failure both give NULL; the end leaves errno
 * as it was, so set errno to 0 before the call to tell them apart.
 *
 * @param[in] dir a stream from zoOpenDir; NULL is refused.
 * @return the next entry, or NULL at the end or on failure.
 * @par Errors
 * - @c EBADF when `dir` is NULL.
 * - @c EIO and the other causes the system gives for a directory it cannot
 *   read; errno is left unchanged at the end of the stream.
 * @par Example
 * @snippet posix.c zoReadDir
 */
ZO_API ZoDirent *ZO_CALL zoReadDir(ZoDir *dir);

/**
 * @brief End a directory stream
 *
 * @param[in] dir a stream from zoOpenDir, not used again afterwards; NULL
 *            allowed.
 * @return 0, always.
 * @par Errors
 * None; errno is left unchanged.
 * @par Example
 * @snippet posix.c zoCloseDir
 */
ZO_API int32_t ZO_CALL zoCloseDir(ZoDir *dir);

/**
 * @brief Ask a process to stop, or send it a signal
 *
 * For signal 2 (SIGINT) or 15 (SIGTERM), a process that made its stop
 * event, named after its own process id ("zoevent" and the id), is asked
 * to stop by setting that event, and is not signalled. Otherwise the
 * signal is sent; signal 0 only tests that the process exists and may be
 * signalled. A process id of 0 or below is refused, so process groups and
 * "every process" are never reached.
 *
 * On Linux the stop event is the named semaphore "/zoevent<pid>", which is
 * posted.
 *
 * @par Windows
 * The stop event is the named event "zoevent<pid>". Windows has no
 * signals: any other signal but 0 ends the process with `TerminateProcess`,
 * the signal number being its exit code.
 *
 * @param[in] pid the process id, above 0.
 * @param[in] signal the signal number, or 0 to test the process.
 * @return 0 when the event was set or the signal sent (or, for 0, the
 *         process exists), -1 otherwise.
 * @par Errors
 * None; errno is left unchanged, on failure too, as callers of this
 * POSIX-shaped call have always relied on: the result alone tells a
 * failure (a pid of 0 or below, no such process, no permission).
 * @par Example
 * @snippet posix.c zoKill
 */
ZO_API int32_t ZO_CALL zoKill(int32_t pid, int32_t signal);

/**
 * @brief Change the process's current directory
 *
 * Takes '\\' and '/' alike as separators. The current directory belongs to
 * the process: the change applies to all of its threads.
 *
 * @par Windows
 * A path that starts with a drive letter ("D:" or "D:\\work") makes that
 * drive current too; a failed change leaves the process on its former
 * drive and directory. Paths of 260 bytes or more are refused.
 *
 * @param[in] path the new current directory, absolute or relative; NULL
 *            or "" is refused. Below `PATH_MAX` bytes on Linux.
 * @return 0 on success, -1 on failure.
 * @par Errors
 * - @c ENOENT when `path` is NULL, "", or does not exist.
 * - @c ENAMETOOLONG when `path` is at or beyond the system's path limit.
 * - @c ENOTDIR, @c EACCES and the other causes the system gives for a
 *   directory it cannot enter.
 * @par Example
 * @snippet posix.c zoChangeDir
 * @see zoSetCurrentDir
 */
ZO_API int32_t ZO_CALL zoChangeDir(const char *path);

/** @} */

/* ---- System services -------------------------------------------------- */

/**
 * @defgroup services System services
 *
 * What programs ask of the system: unique identifiers, the local time as
 * text, names for temporary files, the host's address, running a command
 * and waiting for it or starting a program detached, and changing into the
 * product's home directory, named by the environment variable ZOHOME.
 * Results go into the caller's buffers, whose sizes each function states.
 * Commands are formatted into a 1024-byte buffer: a longer one is refused,
 * never cut.
 * @{
 */

/**
 * @brief Make an identifier unique to this call
 *
 * Writes exactly `length` characters and a terminator. The identifier is
 * lower-case hex: 8 digits from the time and a counter, raised so that no
 * two identifiers of the process share them however fast or from however
 * many threads they are made; 8 digits that tell this machine from others
 * (a non-loopback IPv4 address of the host, else a hash of the machine's
 * id, looked up once and kept); and 4 to 8 digits from the process id mixed
 * with a random value drawn by each process. That is 20 to 24 characters:
 * a shorter `length` cuts the identifier, a longer one fills the rest with
 * decimal digits ('0' to '8'). 24 is what zoGetTempName uses.
 *
 * @par Thread safety
 * Safe: the counter and the kept values are atomic. The first call may wait
 * for the host name's look-up.
 *
 * @param[out] buffer receives the identifier; it must hold `length + 1`
 *             bytes. NULL is returned as it is.
 * @param[in] length the number of characters wanted; a negative length
 *            leaves `buffer` untouched.
 * @return `buffer`.
 * @par Errors
 * None is reported; the look-up of the machine's identity may change errno.
 * @par Example
 * @snippet services.c zoMakeUuid
 */
ZO_API char *ZO_CALL zoMakeUuid(char *buffer, int32_t length);

/**
 * @brief The local time now, as text in a given format
 *
 * Formats the current local time (honouring TZ) with `strftime` into at
 * most 28 bytes of `buffer`, terminator included. "%Y/%m/%d %H:%M:%S" gives
 * the library's time stamp, such as "2024/05/01 13:45:00". A result of more
 * than 27 characters is refused rather than cut: the buffer then holds "".
 *
 * @param[out] buffer receives the text; it must hold at least 28 bytes. NULL
 *             is returned as it is.
 * @param[in] format a `strftime` format; NULL gives "".
 * @return `buffer`, holding the text, or "" when `format` is NULL, the
 *         result does not fit 28 bytes or the local time is unknown.
 * @par Errors
 * None is reported; errno is not set.
 * @par Example
 * @snippet services.c zoGetCurrentTime
 */
ZO_API char *ZO_CALL zoGetCurrentTime(char *buffer, const char *format);

/**
 * @brief Make a name for a temporary file
 *
 * Builds `directory`, a separator unless `directory` already ends with one,
 * a 24-character identifier from zoMakeUuid, a dot and `extension`. The
 * file is neither created nor checked for: the identifier makes the name
 * unique in practice. The separator added is '/' ('\\' on Windows); a
 * directory that ends with '/' (or, on Windows, '\\') gets none.
 *
 * @par Windows
 * The default folder is the one `GetTempPathA` gives.
 *
 * @param[in] directory the folder, at most 258 bytes; NULL or "" for the
 *            system's temporary folder (TMPDIR, else /tmp).
 * @param[in] extension the extension, without its dot; NULL or "" gives
 *            "tmp".
 * @param[out] output receives the name; it must hold ::ZO_MAX_PATH (260)
 *             bytes. NULL is returned as it is.
 * @return `output`, holding the name; NULL when the name would reach 260
 *         bytes or the temporary folder is unknown, when `output` holds "".
 * @par Errors
 * - @c ENAMETOOLONG when the name, its terminator counted, would not fit
 *   260 bytes, or the directory is longer than 258 bytes.
 * @par Example
 * @snippet services.c zoGetTempName
 */
ZO_API char *ZO_CALL zoGetTempName(const char *directory, const char *extension, char *output);

/**
 * @brief The host's IPv4 address as dotted text
 *
 * Resolves the host's own name and gives the first IPv4 address it has,
 * such as "192.168.1.20". That may be a loopback address (Debian maps the
 * host name to 127.0.1.1). The look-up may wait for the resolver.
 *
 * The text is copied as `strncpy` copies: `length` bytes are written, the
 * rest after the text filled with NUL bytes. An address that does not fit
 * `length` with its terminator is refused, never cut: give 16 bytes.
 *
 * @par Windows
 * The look-up goes through the sockets layer (`gethostbyname`), which the
 * library starts when it is loaded.
 *
 * @param[out] output receives the text; NULL is refused.
 * @param[in] length the size of `output`, 16 bytes for any address; 0 or
 *            below is refused.
 * @return 0 on success, -1 on failure (`output` then untouched).
 * @par Errors
 * - @c EINVAL when `output` is NULL or `length` is 0 or below.
 * - @c ERANGE when the address and its terminator need more than `length`
 *   bytes.
 * - @c EHOSTUNREACH when the host's name has no IPv4 address.
 * - The cause of a failed `gethostname` or resolver call otherwise.
 * @par Example
 * @snippet services.c zoGetIPAddress
 */
ZO_API int32_t ZO_CALL zoGetIPAddress(char *output, int32_t length);

/**
 * @brief Run a formatted command through the shell and wait for it
 *
 * Formats the command with `printf` rules, runs it with the C library's
 * `system()` (`/bin/sh -c` on Linux) and waits for it to end. A command of
 * 1024 bytes or more is refused, never cut. The command line goes to the
 * shell as it is: never put untrusted text in it.
 *
 * @par Windows
 * The command interpreter named by COMSPEC runs it, and the result is what
 * `system()` returns: the interpreter's exit code.
 * @par Thread safety
 * The calling thread waits for the command; the C library's `system()`
 * ignores SIGINT and SIGQUIT in the calling process while it waits.
 *
 * @param[in] format the command's printf format; NULL is refused.
 * @param ... the arguments of format
 * @return the command's exit status (0 to 255, 127 when the shell could not
 *         run it), 128 plus the signal number when a signal ended it, or -1
 *         when the command was refused or no shell could be started.
 * @par Errors
 * - @c E2BIG when the command is 1024 bytes or longer, cannot be
 *   formatted, or `format` is NULL.
 * - @c ENOENT when no shell is available.
 * - The cause of a failed `fork` or `wait` (@c EAGAIN, @c ENOMEM, ...).
 * @par Example
 * @snippet services.c zoSystem
 * @see zoShellExecute
 */
ZO_API int32_t zoSystem(const char *format, ...) ZO_PRINTF(1, 2);

/**
 * @brief Start a program detached, without waiting for it
 *
 * Formats the command line with `printf` rules (1024 bytes or more are
 * refused) and splits it into words at blanks; double quotes group blanks
 * into a word and are dropped. There is no other shell syntax: no
 * variables, redirections or backslash escapes. The first word names the
 * program: a name holding '/' is taken as it is, any other is looked for
 * along PATH. The program starts in a session of its own, with its
 * standard streams on the null device, no other descriptors inherited,
 * every signal at its default, and it is never the caller's child to reap.
 *
 * @par Windows
 * The program is started with `CreateProcessA`, without a window, detached
 * and in a new process group, without standard handles. A name holding
 * '\\', '/' or ':' is taken as it is; any other is looked for with
 * `SearchPathA`, adding ".exe".
 *
 * @param[in] format the command line's printf format; NULL is refused.
 * @param ... the arguments of format
 * @return the started program's process id, or -1 when it could not be
 *         started.
 * @par Errors
 * - @c E2BIG when the command line is 1024 bytes or longer, cannot be
 *   formatted, or `format` is NULL.
 * - @c ENOENT when the command line is empty or the program is not found.
 * - @c EACCES when the program found may not be run.
 * - @c ENOEXEC and the other causes of a failed start of the program.
 * - @c EAGAIN or @c ENOMEM when no process could be made.
 * @par Example
 * @snippet services.c zoShellExecute
 * @see zoSystem
 */
ZO_API int32_t zoShellExecute(const char *format, ...) ZO_PRINTF(1, 2);

/**
 * @brief Change into a directory of the product's home
 *
 * Changes the process's current directory to the directory the
 * environment variable ZOHOME names, then to `path` from there: a
 * relative `path` is taken from the home directory, an absolute one as it
 * is. When ZOHOME is not set nothing changes. When the change into `path`
 * fails, the process stays in the home directory. The change applies to
 * all threads of the process.
 *
 * @param[in] path the directory to enter; NULL or "" fails with ENOENT,
 *            after the change into the home directory.
 * @return 0 on success, -1 on failure.
 * @par Errors
 * - @c ENOENT when ZOHOME is not set, or `path` or the home directory is
 *   missing, NULL or "".
 * - @c ENAMETOOLONG, @c ENOTDIR, @c EACCES as for zoChangeDir.
 * @par Example
 * @snippet services.c zoSetCurrentDir
 * @see zoChangeDir
 */
ZO_API int32_t ZO_CALL zoSetCurrentDir(const char *path);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* ZUDIRI_H */
