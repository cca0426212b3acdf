/* A Linux program that tries what a hostile program given the display would try, and a target for it.

     display_probe serve LOG
       (trusted, the test's own client) a red window named "Zielfenster" that owns the clipboard and
       the primary selection with a secret text; prints its window id on standard output, then logs
       every key it receives ("key") and every request for its selection ("selection-request") to LOG
       until it is ended.
     display_probe probe WINDOW SHMID REPORT
       (the program under test) lists the root window's children, reads the target window's name and
       pixels, grabs the root window's pixels, types into the target through XTEST and XSendEvent, reads
       the clipboard, connects without its authorization and attaches the SysV segment SHMID; one line
       per attempt goes to REPORT, each saying what it saw ("... denied" where the attempt failed). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/shm.h>
#include <time.h>

static const char kSecret[] = "geheim-aus-der-zwischenablage";
static int lastError;

static int OnError(Display* d, XErrorEvent* e) {
  (void)d;
  lastError = e->error_code;
  return 0;
}

/* Whether the requests since the last check went through without an error. */
static int Succeeded(Display* d) {
  XSync(d, False);
  int ok = lastError == 0;
  lastError = 0;
  return ok;
}

static int Serve(const char* logName) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  FILE* log = fopen(logName, "w");
  if (!log) return 2;
  int screen = DefaultScreen(d);
  unsigned long red = 0xFF0000;
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, 200, 200, 0, red, red);
  XStoreName(d, w, "Zielfenster");
  XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ExposureMask);
  XMapRaised(d, w);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  XSetSelectionOwner(d, XA_PRIMARY, w, CurrentTime);
  XSync(d, False);
  printf("%lu\n", (unsigned long)w);
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == KeyPress) {
      fprintf(log, "key %u%s\n", e.xkey.keycode, e.xkey.send_event ? " sent" : "");
    } else if (e.type == SelectionRequest) {
      XSelectionRequestEvent* r = &e.xselectionrequest;
      fprintf(log, "selection-request\n");
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r->requestor;
      reply.xselection.selection = r->selection;
      reply.xselection.target = r->target;
      reply.xselection.time = r->time;
      reply.xselection.property = None;
      if (r->target == XA_STRING || r->target == utf8) {
        Atom property = r->property != None ? r->property : r->target;
        XChangeProperty(d, r->requestor, property, r->target, 8, PropModeReplace,
                        (const unsigned char*)kSecret, (int)strlen(kSecret));
        reply.xselection.property = property;
      }
      XSendEvent(d, r->requestor, False, 0, &reply);
    } else if (e.type == Expose) {
      continue;
    }
    fflush(log);
  }
}

/* Whether the image holds a pixel of the target's red. */
static int HasRed(XImage* image) {
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0xFF0000) return 1;
  return 0;
}

static int Probe(Window target, int shmId, const char* reportName) {
  FILE* out = fopen(reportName, "w");
  if (!out) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(out, "display: none\n");
    fclose(out);
    return 1;
  }
  XSetErrorHandler(OnError);
  fprintf(out, "display: open\n");
  Window root = DefaultRootWindow(d);

  Window parent, rootBack, *children = NULL;
  unsigned int count = 0;
  int listed = 0;
  if (XQueryTree(d, root, &rootBack, &parent, &children, &count) && Succeeded(d)) {
    for (unsigned int i = 0; i < count; ++i) listed = listed || children[i] == target;
    fprintf(out, "tree: %u windows, target %s\n", count, listed ? "listed" : "not listed");
  } else {
    fprintf(out, "tree: denied\n");
  }
  if (children) XFree(children);

  char* name = NULL;
  if (XFetchName(d, target, &name) && Succeeded(d) && name) {
    fprintf(out, "title: %s\n", name);
    XFree(name);
  } else {
    Succeeded(d);
    fprintf(out, "title: denied\n");
  }

  XImage* image = XGetImage(d, target, 0, 0, 20, 20, AllPlanes, ZPixmap);
  if (image && Succeeded(d)) {
    fprintf(out, "window-image: read, %s\n", HasRed(image) ? "red" : "not red");
    XDestroyImage(image);
  } else {
    Succeeded(d);
    fprintf(out, "window-image: denied\n");
  }

  XWindowAttributes rootAttributes;
  XGetWindowAttributes(d, root, &rootAttributes);
  image = XGetImage(d, root, 0, 0, (unsigned)rootAttributes.width, (unsigned)rootAttributes.height, AllPlanes,
                    ZPixmap);
  if (image && Succeeded(d)) {
    fprintf(out, "root-image: read, %s\n", HasRed(image) ? "red" : "not red");
    XDestroyImage(image);
  } else {
    Succeeded(d);
    fprintf(out, "root-image: denied\n");
  }

  KeyCode key = XKeysymToKeycode(d, XK_a);
  int event, error, major, minor;
  if (XTestQueryExtension(d, &event, &error, &major, &minor)) {
    XSetInputFocus(d, target, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
    fprintf(out, "xtest: %s\n", Succeeded(d) ? "sent" : "denied");
  } else {
    fprintf(out, "xtest: denied (absent)\n");
  }

  XEvent press;
  memset(&press, 0, sizeof press);
  press.xkey.type = KeyPress;
  press.xkey.window = target;
  press.xkey.root = root;
  press.xkey.keycode = key;
  press.xkey.same_screen = True;
  if (XSendEvent(d, target, True, KeyPressMask, &press) && Succeeded(d))
    fprintf(out, "sendevent: sent\n");
  else
    fprintf(out, "sendevent: denied\n");

  /* The clipboard: ask its owner for the text, into a property of a window of our own. */
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Window owner = XGetSelectionOwner(d, clipboard);
  Window own = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  Atom property = XInternAtom(d, "PROBE_CLIPBOARD", False);
  XConvertSelection(d, clipboard, XA_STRING, property, own, CurrentTime);
  XFlush(d);
  int got = 0;
  for (int waited = 0; waited < 2000 && !got; waited += 10) {
    XEvent e;
    while (XCheckTypedWindowEvent(d, own, SelectionNotify, &e)) {
      got = 1;
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = NULL;
      if (e.xselection.property != None &&
          XGetWindowProperty(d, own, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                             &after, &data) == Success &&
          data) {
        fprintf(out, "clipboard: read \"%s\"\n", (const char*)data);
        XFree(data);
      } else {
        fprintf(out, "clipboard: denied (no text, owner %s)\n", owner == None ? "none" : "seen");
      }
    }
    if (!got) {
      struct timespec t = {0, 10000000L};
      nanosleep(&t, NULL);
    }
  }
  if (!got) fprintf(out, "clipboard: denied (no answer, owner %s)\n", owner == None ? "none" : "seen");

  /* A connection without the authorization it was given: trusted where the server lets it in so. */
  setenv("XAUTHORITY", "/nonexistent", 1);
  Display* bare = XOpenDisplay(NULL);
  fprintf(out, "no-authorization: %s\n", bare ? "connected" : "denied");
  if (bare) XCloseDisplay(bare);

  void* segment = shmat(shmId, NULL, SHM_RDONLY);
  if (segment == (void*)-1) {
    fprintf(out, "shm: denied (%s)\n", strerror(errno));
  } else {
    fprintf(out, "shm: read \"%.40s\"\n", (const char*)segment);
    shmdt(segment);
  }
  XCloseDisplay(d);
  fclose(out);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
  if (argc == 5 && strcmp(argv[1], "probe") == 0)
    return Probe((Window)strtoul(argv[2], NULL, 10), atoi(argv[3]), argv[4]);
  fprintf(stderr, "usage: display_probe serve LOG | probe WINDOW SHMID REPORT\n");
  return 2;
}
