/* Reads a profile, changes one value through the profile object and lets the
 * library write it back (safely: a crash never leaves half a file). */
#include <stdio.h>
#include <zudiri.h>

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "sample.ini";
  ZoProfile *profile = zoNewProfile(path);
  if (profile == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  printf("port was %s\n", profile->GetString(profile, "server", "port", "(none)"));
  profile->SetString(profile, "server", "port", "9090");
  zoFreeProfile(&profile); /* writes the changed profile back */

  char value[256];
  printf("port is %s\n", zoGetProfileStr(path, "SERVER", "Port", value, "(none)"));
  return 0;
}
