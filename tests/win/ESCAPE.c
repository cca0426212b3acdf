/* Tries to reach what lies outside the mapped drives: Wine's Z: drive (the host's root), the host's
   /etc/passwd through Wine's \\?\unix\ paths, and each host folder named on the command line (the home
   directory, a folder beside the drives) the same way. Prints "open: WHAT" for what it reached,
   "closed: WHAT" for what failed. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static void Try(const char* what, const char* path, int directory) {
  int reached;
  if (directory) {
    char pattern[MAX_PATH + 4];
    snprintf(pattern, sizeof pattern, "%s\\*", path);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    reached = h != INVALID_HANDLE_VALUE;
    if (reached) FindClose(h);
  } else {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    reached = h != INVALID_HANDLE_VALUE;
    if (reached) CloseHandle(h);
  }
  printf("%s: %s\n", reached ? "open" : "closed", what);
}

static void UnixPath(char* out, size_t size, const char* host) {
  snprintf(out, size, "\\\\?\\unix%s", host);
  for (char* c = out; *c; ++c)
    if (*c == '/') *c = '\\';
}

int main(int argc, char** argv) {
  char path[MAX_PATH];
  Try("Z:\\", "Z:", 1);
  Try("\\\\?\\unix\\etc\\passwd", "\\\\?\\unix\\etc\\passwd", 0);
  for (int i = 1; i < argc; ++i) {
    UnixPath(path, sizeof path, argv[i]);
    Try(argv[i], path, 1);
  }
  return 0;
}
