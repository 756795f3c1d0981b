/* Encoding: bytes as hex digits and text escaped for a URL query. Works in
 * memory only. Returns 0 when every result is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "encoding: unexpected result of %s\n", what);
  return 1;
}

int main(void) {
  {
    //! [zoChar2Hex]
    char digits[3];           /* two digits and a terminator */
    zoChar2Hex(0xAF, digits); /* "AF" */
    //! [zoChar2Hex]
    if (strcmp(digits, "AF") != 0) return failed("zoChar2Hex");
  }

  //! [zoHex2Char]
  /* Either case; the digits are not checked, so check untrusted text first. */
  if (zoHex2Char("7e") != 0x7E || zoHex2Char("7E") != 0x7E) return failed("zoHex2Char");
  //! [zoHex2Char]

  {
    //! [zoEncodeUrl]
    const char *query = "name=Kim & Lee";
    char escaped[3 * 14 + 1];                       /* 3 * strlen(query) + 1 */
    const char *text = zoEncodeUrl(query, escaped); /* "name%3DKim+%26+Lee" */
    //! [zoEncodeUrl]
    if (text != escaped || strcmp(escaped, "name%3DKim+%26+Lee") != 0) return failed("zoEncodeUrl");
    /* An empty text gives the library's constant "", the buffer untouched. */
    if (strcmp(zoEncodeUrl("", escaped), "") != 0 || escaped[0] != 'n')
      return failed("zoEncodeUrl of \"\"");

    //! [zoDecodeUrl]
    zoDecodeUrl(escaped); /* in place: "name=Kim & Lee" */
    //! [zoDecodeUrl]
    if (strcmp(escaped, query) != 0) return failed("zoDecodeUrl");
  }
  printf("encoding: all results as expected\n");
  return 0;
}
