/* Counts its starts in the registry (HKCU\Software\Lumiroad\Test, Starts): prints the count it found,
   writes it plus one, and with "wait" as its argument then waits for ever. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  HKEY key;
  DWORD starts = 0, size = sizeof starts;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Lumiroad\\Test", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                      NULL) != ERROR_SUCCESS)
    return 1;
  RegQueryValueExA(key, "Starts", NULL, NULL, (BYTE*)&starts, &size);
  printf("starts before: %lu\n", (unsigned long)starts);
  ++starts;
  RegSetValueExA(key, "Starts", 0, REG_DWORD, (const BYTE*)&starts, sizeof starts);
  RegCloseKey(key);
  printf("written\n");
  fflush(stdout);
  if (argc > 1 && strcmp(argv[1], "wait") == 0)
    for (;;) Sleep(1000);
  return 0;
}
