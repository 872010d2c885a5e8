// GlobalHotkey: grabbing a key on the X root window and seeing its presses.
#include "app/shell/GlobalHotkey.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace qbx {
namespace {

// The lock modifiers (Caps Lock, Num Lock) that must not stop the hotkey.
const uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Null when there is no application object or Qt runs on a platform other than xcb, so callers
// test the result before asking for a display or connection.
QNativeInterface::QX11Application* X11() {
  auto* app = qGuiApp;
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  return app->nativeInterface<QNativeInterface::QX11Application>();
}

}  // namespace

// Create this after the application object: the filter is installed only here, and Register does
// not add it. It stays in place between registrations and passes events on while FKeycode is 0.
TGlobalHotkey::TGlobalHotkey(QObject* Parent) : QObject(Parent) {
  if (qGuiApp) qGuiApp->installNativeEventFilter(this);
}

TGlobalHotkey::~TGlobalHotkey() {
  Unregister();
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

uint32_t TGlobalHotkey::KeysymOfVirtualKey(int32_t vk) {
  // Digits, letters, keypad digits and F1 to F24 run without gaps in both numberings, so an offset
  // is enough: 0x74 gives XK_F1 + 4, which is XK_F5. Letters map to the lower-case keysyms.
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    case 0xBA: return XK_semicolon;
    case 0xBB: return XK_equal;
    case 0xBC: return XK_comma;
    case 0xBD: return XK_minus;
    case 0xBE: return XK_period;
    case 0xBF: return XK_slash;
    case 0xC0: return XK_grave;
    case 0xDB: return XK_bracketleft;
    case 0xDC: return XK_backslash;
    case 0xDD: return XK_bracketright;
    case 0xDE: return XK_apostrophe;
    default: return 0;
  }
}

bool TGlobalHotkey::Register(int32_t VirtualKey, int32_t Shift) {
  // The old grab goes before the new values are checked, so a refused call leaves no hotkey
  // registered.
  Unregister();
  if (Shift < 0 || Shift > 7) return false;
  uint32_t keysym = KeysymOfVirtualKey(VirtualKey);
  auto* x11 = X11();
  if (!keysym || !x11 || !x11->display() || !x11->connection()) return false;
  // The keycode depends on the current keyboard mapping and is 0 when no key carries the keysym.
  KeyCode code = XKeysymToKeycode(x11->display(), keysym);
  if (!code) return false;
  uint16_t mods = 0;
  if (Shift & 1) mods |= XCB_MOD_MASK_SHIFT;
  if (Shift & 2) mods |= XCB_MOD_MASK_CONTROL;
  if (Shift & 4) mods |= XCB_MOD_MASK_1;
  xcb_connection_t* c = x11->connection();
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  bool ok = true;
  // X compares the modifiers of a grab exactly, so each lock state needs a grab of its own. With
  // Num Lock on, Ctrl arrives as CONTROL | MOD_2 and would miss a grab for CONTROL alone.
  for (uint16_t lock : kLockMasks) {
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(c, 1, root, mods | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The check waits for the server's answer, so a combination held by another client is known
    // here. The caller has to free the error.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      std::free(error);
      ok = false;
    }
  }
  if (!ok) {
    // Some of the grabs may have succeeded. Ungrabbing a combination this client does not hold has
    // no effect, so the whole set is released.
    for (uint16_t lock : kLockMasks) xcb_ungrab_key(c, code, root, mods | lock);
    xcb_flush(c);
    return false;
  }
  FKeycode = code;
  FModifiers = mods;
  return true;
}

void TGlobalHotkey::Unregister() {
  // X keycodes start at 8, which leaves 0 free to mean that nothing is grabbed.
  if (!FKeycode) return;
  if (auto* x11 = X11(); x11 && x11->connection()) {
    xcb_connection_t* c = x11->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (uint16_t lock : kLockMasks) xcb_ungrab_key(c, FKeycode, root, FModifiers | lock);
    xcb_flush(c);
  }
  FKeycode = 0;
  FModifiers = 0;
}

bool TGlobalHotkey::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
  if (!FKeycode || EventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(Message);
  // The top bit marks an event sent by another client and is not part of the type.
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  const uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  // Masking drops the lock bits: Ctrl with Num Lock has state 0x14, and 0x14 & 0x0D leaves 0x04,
  // equal to FModifiers for Ctrl.
  if (key->detail != FKeycode || (key->state & relevant) != FModifiers) return false;
  if (OnHotKey) OnHotKey();
  // True ends the handling of this event, so Qt does not also deliver the press to a widget.
  return true;
}

}  // namespace qbx
