// TitleBar: the skinned title bar of a window without the system's frame.
// The bar ("TitleBar1") shows the window's icon and caption and the
// minimize, maximize/restore and close buttons; the skin's style sheet draws
// it. Dragging the bar moves the window and a double-click on it maximizes
// or restores a window that can change its size; a resizable window keeps a
// thin border free around its contents, and dragging that border resizes
// it. A dialog has no minimize button, and a window of fixed size neither a
// maximize button nor a border to drag.
//
// The skinned windows: the main window made with the setting SkinnedHeader
// on, and, while a TSkinnedDialogs object lives, every dialog of the program
// as it is shown (the standard message, file, colour, font, input and print
// boxes keep the system's frame).
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QToolButton;

namespace qbx {

class TTitleBar : public QWidget {
  Q_OBJECT

public:
  // Puts a title bar on Window and takes the system frame away; the
  // window grows by the bar's height and its border so that its contents
  // keep their size. A window that has one already keeps it. Returns the bar.
  static TTitleBar* Install(QWidget& Window);
  // The title bar of Window; nullptr when it has none.
  static TTitleBar* Of(const QWidget& Window);

  static constexpr int kBorder = 4;  // the free border of a resizable window

  QString Caption() const;
  // Whether the window can change its size, be maximized and minimized.
  bool Resizable() const;
  bool Minimizable() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
  explicit TTitleBar(QWidget& Window);
  void Place();
  void Sync();
  void ToggleMaximized();
  // The edges of the window's border under At (window coordinates).
  Qt::Edges EdgesAt(const QPoint& At) const;
  int Border() const;

  QWidget& FWindow;
  QLabel* FIcon = nullptr;
  QLabel* FCaption = nullptr;
  QToolButton* FMinimize = nullptr;
  QToolButton* FMaximize = nullptr;
  QToolButton* FClose = nullptr;
  // A move or resize that the window system does not carry out itself.
  bool FMoving = false;
  Qt::Edges FResizing;
  QPoint FPressGlobal;
  QRect FPressGeometry;
};

// Puts the title bar on the program's dialogs as they show; the main window
// owns one while SkinnedHeader was on at its creation.
class TSkinnedDialogs : public QObject {
public:
  explicit TSkinnedDialogs(QObject* Parent = nullptr);
  ~TSkinnedDialogs() override;
  // Whether Window is a dialog that takes the title bar.
  static bool Takes(const QWidget& Window);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

}  // namespace qbx
