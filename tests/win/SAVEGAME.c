/* A console program that plays a title: shows D:\DATA\X.TXT, whether D: is a CD-ROM drive and its label, tells
   whether its save C:\SAVES\OK.TXT was there from an earlier start, writes it, and exits with 7. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  char line[256];
  FILE* in = fopen("D:\\DATA\\X.TXT", "r");
  if (in && fgets(line, sizeof line, in)) printf("read: %s", line);
  else printf("read: nothing\n");
  if (in) fclose(in);
  printf("drive D: %s\n", GetDriveTypeA("D:\\") == DRIVE_CDROM ? "cdrom" : "other");
  char label[64] = "";
  DWORD serial = 0;
  if (GetVolumeInformationA("D:\\", label, sizeof label, &serial, NULL, NULL, NULL, 0))
    printf("label D: %s %08lX\n", label, (unsigned long)serial);
  DWORD before = GetFileAttributesA("C:\\SAVES\\OK.TXT");
  printf("earlier save: %s\n", before == INVALID_FILE_ATTRIBUTES ? "no" : "yes");
  CreateDirectoryA("C:\\SAVES", NULL);
  FILE* out = fopen("C:\\SAVES\\OK.TXT", "w");
  if (out) {
    fputs("saved\n", out);
    fclose(out);
  }
  printf("saved: %s\n", out ? "yes" : "no");
  return 7;
}
