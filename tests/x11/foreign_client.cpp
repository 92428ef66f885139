// A small foreign X application for the backend's tests. It has nothing to
// do with the layer: plain Xlib.
//
//   x11_foreign_client [--class C] [--name N] [--geometry WxH+X+Y] [--child]
//       A window with WM_CLASS (N, C), painted with a colour gradient. With
//       --child it holds a child window (no WM_CLASS) over its top-left
//       quarter. Prints "ready window=<hex> child=<hex>" once painted, then
//       one line per key and button event:
//         KeyPress keycode=38 keysym=a state=0x0 win=top
//         ButtonPress button=1 x=10 y=20 root_x=110 root_y=120 win=top
//       With --keep FILE it keeps the text typed into it (the characters of
//       its key presses) in FILE, written whole after each key: its document.
//       With --on-x "MS:V,MS:V..." each press of the key x starts a script:
//       the window is painted in variant V of its gradient MS ms after the
//       press, step by step; a press of button 3 paints variant 0 again and
//       stops the script. An application that catches up late.
//   x11_foreign_client --paste utf8|string
//       Prints "paste <text>" with the CLIPBOARD's text (hex bytes after
//       "hex "), or "paste-none", and ends.
//   x11_foreign_client --copy TEXT
//       Owns CLIPBOARD with TEXT as UTF8_STRING and STRING, prints "copied",
//       and serves requests until killed.
//   x11_foreign_client --copy-endless big|trickle|finite
//       Owns CLIPBOARD and answers every text request with an incremental
//       transfer that never ends: 256 KiB pieces as fast as they are taken
//       (big), or 16 bytes every 200 ms (trickle); finite ends after three
//       256 KiB pieces. Prints "copied".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
  std::string cls = "ForeignClass", name = "foreign";
  int x = 100, y = 100, w = 400, h = 300;
  bool child = false;
  std::string paste, copy;
  bool do_copy = false;
  std::string keep;
  std::string endless;
  std::vector<std::pair<long, int>> on_x;  // (ms after the press, variant)
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--class")
      o.cls = next();
    else if (a == "--name")
      o.name = next();
    else if (a == "--geometry")
      std::sscanf(next().c_str(), "%dx%d+%d+%d", &o.w, &o.h, &o.x, &o.y);
    else if (a == "--child")
      o.child = true;
    else if (a == "--paste")
      o.paste = next();
    else if (a == "--copy")
      o.copy = next(), o.do_copy = true;
    else if (a == "--keep")
      o.keep = next();
    else if (a == "--copy-endless")
      o.endless = next();
    else if (a == "--on-x")
      for (std::string steps = next() + ","; steps.find(',') != std::string::npos;
           steps.erase(0, steps.find(',') + 1)) {
        long ms = 0;
        int variant = 0;
        if (std::sscanf(steps.c_str(), "%ld:%d", &ms, &variant) == 2) o.on_x.emplace_back(ms, variant);
      }
  }
  return o;
}

// Every pel different in every channel across the window.
void paint(Display* d, Window w, int cw, int ch, int variant) {
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  XImage* img = XCreateImage(d, v, unsigned(DefaultDepth(d, DefaultScreen(d))), ZPixmap, 0, nullptr,
                             unsigned(cw), unsigned(ch), 32, 0);
  std::vector<char> data(size_t(img->bytes_per_line) * size_t(ch));
  img->data = data.data();
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      unsigned long r = unsigned(x * 7 + variant) & 0xFF, g = unsigned(y * 5) & 0xFF,
                    b = unsigned((x ^ y) + variant * 3) & 0xFF;
      XPutPixel(img, x, y, (r << 16) | (g << 8) | b);
    }
  GC gc = XCreateGC(d, w, 0, nullptr);
  XPutImage(d, w, gc, img, 0, 0, 0, 0, unsigned(cw), unsigned(ch));
  XFreeGC(d, gc);
  img->data = nullptr;
  XDestroyImage(img);
}

int paste(Display* d, const std::string& kind) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False);
  Atom target = kind == "string" ? XA_STRING : XInternAtom(d, "UTF8_STRING", False);
  Atom prop = XInternAtom(d, "FOREIGN_PASTE", False);
  XConvertSelection(d, clip, target, prop, w, CurrentTime);
  XFlush(d);
  for (int tries = 0; tries < 500; ++tries) {
    XEvent e;
    if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
      if (e.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* p = nullptr;
      XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &p);
      std::string text(reinterpret_cast<char*>(p), n);
      std::printf("paste %s\n", text.c_str());
      std::printf("hex");
      for (unsigned char c : text) std::printf(" %02x", c);
      std::printf("\n");
      char* tn = XGetAtomName(d, type);
      std::printf("type %s\n", tn);
      XFree(tn);
      if (p) XFree(p);
      return 0;
    }
    pollfd pf{ConnectionNumber(d), POLLIN, 0};
    poll(&pf, 1, 10);
  }
  std::printf("paste-none\n");
  return 0;
}

int copy(Display* d, const std::string& text) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom targets = XInternAtom(d, "TARGETS", False);
  XSetSelectionOwner(d, clip, w, CurrentTime);
  if (XGetSelectionOwner(d, clip) != w) return 1;
  std::printf("copied\n");
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionRequest) continue;
    XSelectionRequestEvent& r = e.xselectionrequest;
    XSelectionEvent s{};
    s.type = SelectionNotify;
    s.requestor = r.requestor;
    s.selection = r.selection;
    s.target = r.target;
    s.time = r.time;
    s.property = r.property;
    if (r.target == utf8 || r.target == XA_STRING) {
      XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    } else if (r.target == targets) {
      Atom t[] = {utf8, XA_STRING};
      XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(t), 2);
    } else {
      s.property = None;
    }
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&s));
    XFlush(d);
  }
}

// An owner that streams its text without end through the incremental
// protocol: each piece follows the requestor's deletion of the last one.
int copy_endless(Display* d, bool big, bool finite) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clip = XInternAtom(d, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom incr = XInternAtom(d, "INCR", False);
  XSetSelectionOwner(d, clip, w, CurrentTime);
  if (XGetSelectionOwner(d, clip) != w) return 1;
  std::printf("copied\n");
  const std::string piece(big ? 256 * 1024 : 16, 'z');
  Window to = None;
  Atom prop = None;
  int sent = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == SelectionRequest) {
      XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent s{};
      s.type = SelectionNotify;
      s.requestor = r.requestor;
      s.selection = r.selection;
      s.target = r.target;
      s.time = r.time;
      s.property = None;
      if (r.target == utf8 || r.target == XA_STRING) {
        to = r.requestor;
        prop = r.property;
        sent = 0;
        XSelectInput(d, to, PropertyChangeMask);
        long size = 1 << 20;
        XChangeProperty(d, to, prop, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
        s.property = prop;
      }
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&s));
      XFlush(d);
    } else if (e.type == PropertyNotify && e.xproperty.window == to && e.xproperty.atom == prop &&
               e.xproperty.state == PropertyDelete) {
      if (!big) {
        pollfd p{-1, 0, 0};
        poll(&p, 0, 200);
      }
      if (finite && sent > 3) continue;
      const int n = finite && sent == 3 ? 0 : int(piece.size());
      ++sent;
      XChangeProperty(d, to, prop, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(piece.data()), n);
      XFlush(d);
    }
  }
}

long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char* keysym_name(Display* d, unsigned keycode, unsigned state) {
  XKeyEvent k{};
  k.type = KeyPress;
  k.display = d;
  k.keycode = keycode;
  k.state = state;
  KeySym ks = NoSymbol;
  char buf[8];
  XLookupString(&k, buf, sizeof buf, &ks, nullptr);
  const char* n = XKeysymToString(ks);
  return n ? n : "NoSymbol";
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o = parse(argc, argv);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "foreign client: no display\n");
    return 2;
  }
  if (!o.paste.empty()) return paste(d, o.paste);
  if (o.do_copy) return copy(d, o.copy);
  if (!o.endless.empty()) return copy_endless(d, o.endless != "trickle", o.endless == "finite");

  constexpr long kEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                           ExposureMask | StructureNotifyMask;
  Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), o.x, o.y, unsigned(o.w), unsigned(o.h), 0, 0, 0);
  XSelectInput(d, top, kEvents);
  XClassHint ch{const_cast<char*>(o.name.c_str()), const_cast<char*>(o.cls.c_str())};
  XSetClassHint(d, top, &ch);
  XStoreName(d, top, o.name.c_str());
  XSizeHints* sh = XAllocSizeHints();
  sh->flags = USPosition | USSize;
  sh->x = o.x, sh->y = o.y, sh->width = o.w, sh->height = o.h;
  XSetWMNormalHints(d, top, sh);
  XFree(sh);
  Window kid = 0;
  if (o.child) {
    kid = XCreateSimpleWindow(d, top, 0, 0, unsigned(o.w / 2), unsigned(o.h / 2), 0, 0, 0);
    XSelectInput(d, kid, kEvents);
    XMapWindow(d, kid);
  }
  XMapWindow(d, top);
  bool ready = false;
  std::string typed;
  int variant = 0;  // what the window shows
  size_t next = o.on_x.size();
  long pressed_ms = 0;
  for (;;) {
    // The script's steps whose time has come; until the next one, events.
    if (next < o.on_x.size()) {
      const long wait = pressed_ms + o.on_x[next].first - now_ms();
      if (wait <= 0) {
        variant = o.on_x[next++].second;
        paint(d, top, o.w, o.h, variant);
        XSync(d, False);
        continue;
      }
      if (!XPending(d)) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, int(wait));
        continue;
      }
    }
    XEvent e;
    XNextEvent(d, &e);
    const char* which = e.xany.window == kid && kid ? "child" : "top";
    switch (e.type) {
      case Expose:
        if (e.xexpose.count != 0) break;
        if (e.xexpose.window == top) paint(d, top, o.w, o.h, variant);
        if (kid && e.xexpose.window == kid) paint(d, kid, o.w / 2, o.h / 2, 101);
        XSync(d, False);
        if (!ready && e.xexpose.window == top) {
          ready = true;
          std::printf("ready window=%lx child=%lx\n", top, kid);
        }
        break;
      case KeyPress:
      case KeyRelease:
        std::printf("%s keycode=%u keysym=%s state=0x%x win=%s\n",
                    e.type == KeyPress ? "KeyPress" : "KeyRelease", e.xkey.keycode,
                    keysym_name(d, e.xkey.keycode, e.xkey.state), e.xkey.state, which);
        if (e.type == KeyPress && !o.on_x.empty()) {
          const char* ks = keysym_name(d, e.xkey.keycode, e.xkey.state);
          if (std::strcmp(ks, "x") == 0) {
            pressed_ms = now_ms();
            next = 0;
          }
        }
        if (e.type == KeyPress && !o.keep.empty()) {
          char buf[8];
          KeySym ks = NoSymbol;
          int n = XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
          if (n == 1 && buf[0] >= ' ') {
            typed += buf[0];
            std::string tmp = o.keep + ".tmp";
            if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
              std::fwrite(typed.data(), 1, typed.size(), f);
              std::fclose(f);
              std::rename(tmp.c_str(), o.keep.c_str());
            }
          }
        }
        break;
      case ButtonPress:
      case ButtonRelease:
        if (e.type == ButtonPress && e.xbutton.button == 3 && !o.on_x.empty()) {
          next = o.on_x.size();
          variant = 0;
          paint(d, top, o.w, o.h, variant);
          XSync(d, False);
        }
        std::printf("%s button=%u x=%d y=%d root_x=%d root_y=%d win=%s\n",
                    e.type == ButtonPress ? "ButtonPress" : "ButtonRelease", e.xbutton.button, e.xbutton.x,
                    e.xbutton.y, e.xbutton.x_root, e.xbutton.y_root, which);
        break;
      default:
        break;
    }
  }
}
