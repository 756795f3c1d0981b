/*
 * zudiri/posix.h - the POSIX spellings of the library's POSIX layer.
 *
 * Opt-in, for code written against flock, gettimeofday, opendir/readdir/
 * closedir, kill and openlog/syslog/closelog that is built without the
 * system's own headers for them (<sys/file.h>, <sys/time.h>, <dirent.h>,
 * <signal.h>, <syslog.h>). Do not include it together with those headers:
 * the names below are macros and would rename the system's declarations.
 * With the Windows DLL (ZO_POSIX_NAMES) the functions carry these names
 * already and gettimeofday takes the records of the runtime's <time.h>, so
 * there this header adds only types and constants; it may be included with
 * <time.h> and <winsock2.h>.
 */
#ifndef ZUDIRI_POSIX_H
#define ZUDIRI_POSIX_H

#include "zudiri.h"

/* flock */
#define LOCK_SH ZO_LOCK_SH
#define LOCK_EX ZO_LOCK_EX
#define LOCK_NB ZO_LOCK_NB
#define LOCK_UN ZO_LOCK_UN
#ifndef ZO_POSIX_NAMES
#define flock zoFlock
#endif

/* gettimeofday: struct timezone holds seconds (not minutes) west of UTC. */
#ifdef ZO_POSIX_NAMES
#include <time.h>
#else
#define timeval ZoTimeval
#define timezone ZoTimezone
#define gettimeofday zoGetTimeOfDay
#endif

/* Directory streams */
typedef ZoDir DIR;
#define dirent ZoDirent
#ifndef ZO_POSIX_NAMES
#define opendir zoOpenDir
#define readdir zoReadDir
#define closedir zoCloseDir
#endif

/* Signals */
#ifndef SIGINT
#define SIGINT 2
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef SIGTERM
#define SIGTERM 15
#endif
#ifndef ZO_POSIX_NAMES
#define kill zoKill
#endif

/* System log */
#define LOG_EMERG 0
#define LOG_ALERT 1
#define LOG_CRIT 2
#define LOG_ERR 3
#define LOG_WARNING 4
#define LOG_NOTICE 5
#define LOG_INFO 6
#define LOG_DEBUG 7

#define LOG_PID ZO_LOG_PID
#define LOG_CONS 0x02
#define LOG_ODELAY 0x04
#define LOG_NDELAY 0x08
#define LOG_NOWAIT 0x10
#define LOG_PERROR 0x20

#define LOG_KERN (0 << 3)
#define LOG_USER (1 << 3)
#define LOG_MAIL (2 << 3)
#define LOG_DAEMON ZO_LOG_DAEMON
#define LOG_AUTH (4 << 3)
#define LOG_SYSLOG (5 << 3)
#define LOG_LPR (6 << 3)
#define LOG_NEWS (7 << 3)
#define LOG_UUCP (8 << 3)
#define LOG_CRON (9 << 3)
#define LOG_LOCAL0 (16 << 3)
#define LOG_LOCAL1 (17 << 3)
#define LOG_LOCAL2 (18 << 3)
#define LOG_LOCAL3 (19 << 3)
#define LOG_LOCAL4 (20 << 3)
#define LOG_LOCAL5 (21 << 3)
#define LOG_LOCAL6 (22 << 3)
#define LOG_LOCAL7 (23 << 3)

#ifndef ZO_POSIX_NAMES
#define openlog zoOpenLog
#define syslog zoSysLog
#define closelog zoCloseLog
#endif

#endif /* ZUDIRI_POSIX_H */
