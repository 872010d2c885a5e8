// GlobalHotkey: the program's one system-wide hotkey (id 1). The key is a
// virtual key code as the settings store it (192 is the key left of 1, "`"),
// with modifiers 0..7 (1 Shift, 2 Ctrl, 4 Alt, summed). It is grabbed on the
// X server's root window; without an X server (Wayland, offscreen) every
// registration is refused.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

namespace qbx {

class TGlobalHotkey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
public:
  explicit TGlobalHotkey(QObject* Parent = nullptr);
  ~TGlobalHotkey() override;

  // Grabs the key; false when the key has no X key, the modifiers lie outside
  // 0..7, there is no X server, or another program holds the combination.
  bool Register(int32_t VirtualKey, int32_t Shift);
  void Unregister();
  bool IsRegistered() const { return FKeycode != 0; }

  // The X keysym of a virtual key code; 0 when there is none.
  static uint32_t KeysymOfVirtualKey(int32_t VirtualKey);

  // Called when the hotkey is pressed.
  std::function<void()> OnHotKey;

  bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
  uint8_t FKeycode = 0;
  uint16_t FModifiers = 0;
};

}  // namespace qbx
