/* Compiled as C11 with -pedantic: the public header is plain C. */
#include "zudiri.h"

int zudiri_header_check(void) {
  zoString s = zoStringDup("x");
  int32_t n = zoStringLen(s);
  zoFreeString(&s);
  return (int)n;
}
