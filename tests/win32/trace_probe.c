/* Writes one trace message and one system-log event; the tests read them
 * from Wine's debugger channels (WINEDEBUG=+debugstr, +eventlog). */
#include "zudiri.h"

int main(void) {
  zoInitTrace(1);
  zoTrace("zudiri trace %d", 42);
  openlog("zudiri-probe", 0, 0);
  syslog(1, "zudiri event %d", 7);
  closelog();
  return 0;
}
