/* Writes one trace message; the test reads it from Wine's debugger channel
 * (WINEDEBUG=+debugstr). */
#include "zudiri.h"

int main(void) {
  zoInitTrace(1);
  zoTrace("zudiri trace %d", 42);
  return 0;
}
