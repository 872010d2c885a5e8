// TitleBar: the bar's widgets, the window's margins that make its room, and
// moving and resizing a frameless window.
#include "app/shell/TitleBar.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace qbx {
namespace {

// The margins the window had before the bar took its room.
constexpr const char* kMarginsProperty = "QbxOwnMargins";

// Runs at the install and again at each show. Both branches act only when the flag is missing, so
// repeated calls change nothing.
void MakeFrameless(QWidget& Window) {
  // A window the system has made keeps its native window: its flags change
  // there, which neither hides it nor ends a modal loop it runs.
  if (QWindow* handle = Window.windowHandle()) {
    if (!(handle->flags() & Qt::FramelessWindowHint)) handle->setFlags(handle->flags() | Qt::FramelessWindowHint);
  } else if (!(Window.windowFlags() & Qt::FramelessWindowHint)) {
    Window.setWindowFlag(Qt::FramelessWindowHint, true);
  }
}

}  // namespace

// Only direct children are searched, so a bar belonging to a window nested inside this one is not
// mistaken for its own.
TTitleBar* TTitleBar::Of(const QWidget& Window) {
  return Window.findChild<TTitleBar*>("TitleBar1", Qt::FindDirectChildrenOnly);
}

// May be called repeatedly: a window that has a bar gets the same one back. The window's own
// margins must be stored before Place runs, because Place adds the bar's room to the stored value.
// The bar is a child of the window and is deleted with it.
TTitleBar* TTitleBar::Install(QWidget& Window) {
  if (TTitleBar* bar = Of(Window)) return bar;
  const bool fixed = Window.minimumSize() == Window.maximumSize();
  Window.setProperty(kMarginsProperty, QVariant::fromValue(Window.contentsMargins()));
  MakeFrameless(Window);
  auto* bar = new TTitleBar(Window);
  bar->Sync();
  bar->Place();
  // A window of fixed size grows by the bar, or its contents would not fit.
  if (fixed) {
    // The difference is just the room the bar took. With a bar 26 high and the border of 1 for a
    // fixed window, the margins grow by 1, 27, 1 and 1, so 300 x 200 becomes 302 x 228.
    const QMargins m = Window.contentsMargins() - Window.property(kMarginsProperty).value<QMargins>();
    Window.setFixedSize(Window.width() + m.left() + m.right(), Window.height() + m.top() + m.bottom());
    // The first Place used the old width; this one stretches the bar over the enlarged window.
    bar->Place();
  }
  return bar;
}

TTitleBar::TTitleBar(QWidget& Window) : QWidget(&Window), FWindow(Window) {
  setObjectName("TitleBar1");
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Highlight);
  setForegroundRole(QPalette::HighlightedText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 2, 2);
  row->setSpacing(2);
  FIcon = new QLabel(this);
  FIcon->setObjectName("TitleBar1Icon");
  FCaption = new QLabel(this);
  FCaption->setObjectName("TitleBar1Caption");
  FCaption->setForegroundRole(QPalette::HighlightedText);
  QFont bold = FCaption->font();
  bold.setBold(true);
  FCaption->setFont(bold);
  row->addWidget(FIcon);
  // The stretch gives the caption all spare width, which pushes the buttons to the right end.
  row->addWidget(FCaption, 1);
  auto button = [&](const char* Name, QStyle::StandardPixmap Pixmap) {
    auto* b = new QToolButton(this);
    b->setObjectName(Name);
    b->setAutoRaise(true);
    // Clicking a bar button leaves the keyboard focus with the window's contents.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(style()->standardIcon(Pixmap, nullptr, this));
    row->addWidget(b);
    return b;
  };
  FMinimize = button("TitleBar1Minimize", QStyle::SP_TitleBarMinButton);
  FMaximize = button("TitleBar1Maximize", QStyle::SP_TitleBarMaxButton);
  FClose = button("TitleBar1Close", QStyle::SP_TitleBarCloseButton);
  connect(FMinimize, &QToolButton::clicked, this, [this] { FWindow.showMinimized(); });
  connect(FMaximize, &QToolButton::clicked, this, [this] { ToggleMaximized(); });
  connect(FClose, &QToolButton::clicked, this, [this] { FWindow.close(); });
  // A font height of 16 gives 26; heights up to 12 give the minimum of 22.
  setFixedHeight(std::max(22, fontMetrics().height() + 10));
  // Without tracking, moves arrive only while a button is down, and the resize cursors would not
  // appear on hovering.
  FWindow.setMouseTracking(true);
  FWindow.installEventFilter(this);
  // A child created for a window that is already visible stays hidden until it is shown, and
  // TSkinnedDialogs installs bars during the show.
  show();
}

QString TTitleBar::Caption() const { return FCaption->text(); }

// A window fixed in one direction only still counts as resizable; the size limits applied during
// the drag hold the fixed direction.
bool TTitleBar::Resizable() const { return FWindow.minimumSize() != FWindow.maximumSize(); }

bool TTitleBar::Minimizable() const { return !qobject_cast<const QDialog*>(&FWindow); }

// A maximized or full-screen window has no border, which also makes EdgesAt report no edges there.
int TTitleBar::Border() const {
  if (FWindow.isMaximized() || FWindow.isFullScreen()) return 0;
  return Resizable() ? kBorder : 1;
}

// Margins are worked out from the stored own margins, not the current ones, so repeated calls do
// not add up. They are set only when they differ, which lets the calls made from resize and layout
// events settle. Raising keeps the bar above siblings created after it.
void TTitleBar::Place() {
  const QMargins own = FWindow.property(kMarginsProperty).value<QMargins>();
  const int b = Border();
  const QMargins wanted = own + QMargins(b, b + height(), b, b);
  if (FWindow.contentsMargins() != wanted) FWindow.setContentsMargins(wanted);
  setGeometry(b, b, FWindow.width() - 2 * b, height());
  raise();
}

void TTitleBar::Sync() {
  QString caption = FWindow.windowTitle();
  // "[*]" is Qt's placeholder for the modified mark, which the raw title still contains.
  caption.remove(QStringLiteral("[*]"));
  FCaption->setText(caption);
  const QIcon icon = FWindow.windowIcon();
  FIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
  FIcon->setVisible(!icon.isNull());
  FMinimize->setVisible(Minimizable());
  FMaximize->setVisible(Resizable());
  FMaximize->setIcon(style()->standardIcon(FWindow.isMaximized() ? QStyle::SP_TitleBarNormalButton
                                                                 : QStyle::SP_TitleBarMaxButton,
                                           nullptr, this));
}

// Serves the button and the double click. The button is hidden on a fixed window, but the double
// click still arrives, hence the test. The button's icon follows through the state change event,
// which runs Sync.
void TTitleBar::ToggleMaximized() {
  if (!Resizable()) return;
  if (FWindow.isMaximized()) FWindow.showNormal();
  else FWindow.showMaximized();
}

// At is relative to the window. The result is empty, one edge, or two adjoining edges for a
// corner.
Qt::Edges TTitleBar::EdgesAt(const QPoint& At) const {
  Qt::Edges edges;
  const int b = Border();
  if (b < kBorder || !Resizable()) return edges;
  // The corners reach a little further along the edges.
  const int corner = 2 * kBorder;
  if (At.x() < b) edges |= Qt::LeftEdge;
  if (At.x() >= FWindow.width() - b) edges |= Qt::RightEdge;
  if (At.y() < b) edges |= Qt::TopEdge;
  if (At.y() >= FWindow.height() - b) edges |= Qt::BottomEdge;
  // A point on one edge near its end gains the adjoining edge: x = 0 with y = 2 * kBorder - 1
  // gives left and top.
  if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    if (At.y() < corner) edges |= Qt::TopEdge;
    if (At.y() >= FWindow.height() - corner) edges |= Qt::BottomEdge;
  }
  if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    if (At.x() < corner) edges |= Qt::LeftEdge;
    if (At.x() >= FWindow.width() - corner) edges |= Qt::RightEdge;
  }
  return edges;
}

// Follows the window's events without taking them, except those of a resize done here, which
// return true and do not reach the window.
bool TTitleBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != &FWindow) return false;
  switch (Event->type()) {
    case QEvent::Show:
      // Repeated at each show, so flags set on the window after the install do not bring the frame
      // back.
      MakeFrameless(FWindow);
      Sync();
      Place();
      break;
    case QEvent::Resize:
    case QEvent::LayoutRequest: Place(); break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange: Sync(); break;
    case QEvent::WindowStateChange:
      Sync();
      Place();
      break;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (FResizing) {
        // The offset is measured from the press, not from the last move, so clamping leaves no
        // drift and returning to the start restores the old geometry.
        const QPoint d = e->globalPosition().toPoint() - FPressGlobal;
        QRect r = FPressGeometry;
        if (FResizing & Qt::LeftEdge) r.setLeft(r.left() + d.x());
        if (FResizing & Qt::RightEdge) r.setRight(r.right() + d.x());
        if (FResizing & Qt::TopEdge) r.setTop(r.top() + d.y());
        if (FResizing & Qt::BottomEdge) r.setBottom(r.bottom() + d.y());
        // The size stays within the window's limits, the far edge in place.
        const QSize size = r.size().expandedTo(FWindow.minimumSize()).boundedTo(FWindow.maximumSize());
        // QRect's right is left + width - 1, hence the + 1. With a span of 100 to 399, a minimum
        // width of 200 and a drag of 150 to the right, left becomes 250 and the width 150; the
        // width is raised to 200 and left set to 200, while right stays 399.
        if (FResizing & Qt::LeftEdge) r.setLeft(r.right() - size.width() + 1);
        else r.setWidth(size.width());
        if (FResizing & Qt::TopEdge) r.setTop(r.bottom() - size.height() + 1);
        else r.setHeight(size.height());
        FWindow.setGeometry(r);
        return true;
      }
      const Qt::Edges edges = EdgesAt(e->position().toPoint());
      // The corner pairs are compared first, because a corner would also satisfy the single-edge
      // tests below.
      if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        FWindow.setCursor(Qt::SizeFDiagCursor);
      else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        FWindow.setCursor(Qt::SizeBDiagCursor);
      else if (edges & (Qt::LeftEdge | Qt::RightEdge)) FWindow.setCursor(Qt::SizeHorCursor);
      else if (edges & (Qt::TopEdge | Qt::BottomEdge)) FWindow.setCursor(Qt::SizeVerCursor);
      else FWindow.unsetCursor();
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      const Qt::Edges edges = EdgesAt(e->position().toPoint());
      if (e->button() != Qt::LeftButton || !edges) break;
      // The window system resizes where it can; otherwise the window follows the mouse.
      if (FWindow.windowHandle() && FWindow.windowHandle()->startSystemResize(edges)) return true;
      // Reached only when the system did not take over the resize. A non-empty FResizing turns the
      // following moves into resizing until a release clears it.
      FResizing = edges;
      FPressGlobal = e->globalPosition().toPoint();
      FPressGeometry = FWindow.geometry();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (FResizing) {
        FResizing = {};
        return true;
      }
      break;
    default: break;
  }
  return false;
}

// The window system is asked to move the window first; FMoving is set only when it declines, so
// mouseMoveEvent does nothing of its own during a system move. A maximized window is not moved by
// hand.
void TTitleBar::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
  if (FWindow.windowHandle() && FWindow.windowHandle()->startSystemMove()) return;
  if (FWindow.isMaximized()) return;
  FMoving = true;
  FPressGlobal = Event->globalPosition().toPoint();
  // move() places the frame's corner, so the frame geometry is kept here, whereas the resize keeps
  // geometry() to match setGeometry().
  FPressGeometry = FWindow.frameGeometry();
}

void TTitleBar::mouseMoveEvent(QMouseEvent* Event) {
  if (!FMoving) return QWidget::mouseMoveEvent(Event);
  FWindow.move(FPressGeometry.topLeft() + (Event->globalPosition().toPoint() - FPressGlobal));
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* Event) {
  FMoving = false;
  QWidget::mouseReleaseEvent(Event);
}

void TTitleBar::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) ToggleMaximized();
}

// A filter on the application sees the events of all its widgets, so dialogs need no call of their
// own; the QApplication must exist by now.
TSkinnedDialogs::TSkinnedDialogs(QObject* Parent) : QObject(Parent) { qApp->installEventFilter(this); }

TSkinnedDialogs::~TSkinnedDialogs() { qApp->removeEventFilter(this); }

// A dialog embedded in another widget is not a window and gets no bar. The casts also match
// derived classes, so a QPrintDialog is left out through QAbstractPrintDialog.
bool TSkinnedDialogs::Takes(const QWidget& Window) {
  if (!Window.isWindow() || !qobject_cast<const QDialog*>(&Window)) return false;
  // The standard boxes keep the system's frame.
  return !qobject_cast<const QMessageBox*>(&Window) && !qobject_cast<const QFileDialog*>(&Window) &&
         !qobject_cast<const QColorDialog*>(&Window) && !qobject_cast<const QFontDialog*>(&Window) &&
         !qobject_cast<const QInputDialog*>(&Window) && !qobject_cast<const QProgressDialog*>(&Window) &&
         !qobject_cast<const QAbstractPrintDialog*>(&Window) && !qobject_cast<const QPageSetupDialog*>(&Window) &&
         !qobject_cast<const QPrintPreviewDialog*>(&Window);
}

// Application filters run before those of the object, so the bar installed here still receives
// this same show event and places itself. Later shows find the existing bar.
bool TSkinnedDialogs::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(Watched);
    if (Takes(*w)) TTitleBar::Install(*w);
  }
  return false;
}

}  // namespace qbx
