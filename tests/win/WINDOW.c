/* A Windows program with a window: a white window with a line of text, which closes itself once
   E:\CLOSE.TXT is there, when Escape is pressed in it, or after a minute; exits with 3. */
#include <windows.h>

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  static int ticks;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT r = {20, 20, 300, 60};
      DrawTextA(dc, "Hallo aus Windows", -1, &r, DT_LEFT);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (GetFileAttributesA("E:\\CLOSE.TXT") != INVALID_FILE_ATTRIBUTES || ++ticks > 600)
        DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

int main(void) {
  WNDCLASSA c = {0};
  c.lpfnWndProc = Proc;
  c.hInstance = GetModuleHandleA(NULL);
  c.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  c.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  c.lpszClassName = "Fenster";
  RegisterClassA(&c);
  HWND window = CreateWindowA("Fenster", "Fenster von Windows", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320,
                              200, NULL, NULL, c.hInstance, NULL);
  SetTimer(window, 1, 100, NULL);
  MSG m;
  while (GetMessageA(&m, NULL, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return (int)m.wParam;
}
