/* Key encoding: a short secret kept in a settings file as hex, and read
 * back. It hides the secret from casual reading only: anyone who has the
 * library can decode it. Works in memory only. Returns 0 when every result
 * is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "cipher: unexpected result of %s\n", what);
  return 1;
}

int main(void) {
  const char *secret = "db-password"; /* 11 bytes: two 8-byte blocks */
  //! [zoEncKey]
  /* 16 hex digits for every 8 bytes begun (a multiple of 8 gains a block). */
  char hex[16 * (11 / 8 + 1) + 1]; /* 32 digits and a terminator */
  int32_t rc = zoEncKey(secret, hex, sizeof hex - 1);
  /* rc: 0; hex: 32 upper-case hex digits, the same for every run */
  //! [zoEncKey]
  if (rc != 0 || strlen(hex) != 32 || strspn(hex, "0123456789ABCDEF") != 32)
    return failed("zoEncKey");
  {
    char small[17];
    if (zoEncKey(secret, small, sizeof small - 1) != -3) return failed("zoEncKey limit");
  }

  {
    //! [zoDecKey]
    char text[64];
    if (zoDecKey(hex, text, sizeof text - 1) != 0) return failed("zoDecKey"); /* "db-password" */
    //! [zoDecKey]
    if (strcmp(text, secret) != 0) return failed("zoDecKey text");
    /* A text that zoEncKey did not make is refused, the buffer untouched. */
    strcpy(text, "kept");
    if (zoDecKey("0123456789ABCDEF", text, sizeof text - 1) != -1 || strcmp(text, "kept") != 0)
      return failed("zoDecKey of a foreign text");
  }
  printf("cipher: all results as expected\n");
  return 0;
}
