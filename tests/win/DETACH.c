/* Leaves a detached child running: starts itself again with "child" after its own arguments, as a
   detached process that never ends, and exits at once. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[2], "child") == 0) {
    for (;;) Sleep(1000);
  }
  char self[MAX_PATH], line[2 * MAX_PATH];
  GetModuleFileNameA(NULL, self, sizeof self);
  snprintf(line, sizeof line, "\"%s\" %s child", self, argc > 1 ? argv[1] : "-");
  STARTUPINFOA si = {sizeof si};
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(self, line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &si, &pi)) {
    printf("no child\n");
    return 1;
  }
  printf("child started\n");
  return 0;
}
