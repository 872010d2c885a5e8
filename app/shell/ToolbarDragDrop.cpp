// ToolbarDragDrop: the drag data, the drops, and the drags started from a
// toolbar's buttons.
#include "app/shell/ToolbarDragDrop.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>

#include "app/shell/ToolbarLayout.h"

namespace qbx {

// Turns a dragged command into drag data and back, and carries out its drop on a toolbar or on the
// commands list. The constructor puts an event filter on the customizable toolbars and the widgets
// inside them; there a left press is remembered, and a move beyond the drag distance starts a drag
// that names the button, its bar and its index. A drop on a bar comes back through the same filter
// and ends in DropOnToolbar. Both kinds of drop look the button up again with SourceButton,
// because the bar may have changed since the drag began.
QMimeData* CommandMimeData(const TDraggedCommand& Command) {
  auto* data = new QMimeData;
  const QString text = Command.Name + '\n' + Command.SourceBar + '\n' +
                       (Command.SourceBar.isEmpty() ? QString() : QString::number(Command.SourceIndex));
  data->setData(kCommandMimeType, text.toUtf8());
  return data;
}

// Command is filled while the parts are checked, so its fields count only when the result is true.
// A name holding a line feed gives a fourth part and is refused. With an empty source bar the
// third part is ignored and the index stays -1.
bool ReadCommandMimeData(const QMimeData& Data, TDraggedCommand& Command) {
  if (!Data.hasFormat(kCommandMimeType)) return false;
  const QByteArray bytes = Data.data(kCommandMimeType);
  if (bytes.size() > 4096) return false;
  const QStringList parts = QString::fromUtf8(bytes).split('\n');
  if (parts.size() != 3 || parts[0].isEmpty()) return false;
  Command.Name = parts[0];
  Command.SourceBar = parts[1];
  Command.SourceIndex = -1;
  if (!Command.SourceBar.isEmpty()) {
    bool ok = false;
    Command.SourceIndex = parts[2].toInt(&ok);
    if (!ok || Command.SourceIndex < 0) return false;
  }
  return true;
}

TToolbarDragDrop::TToolbarDragDrop(TToolbarLayout& Layout, QObject* Parent) : QObject(Parent), FLayout(Layout) {
  for (const char* name : kCustomizableToolbars)
    if (QToolBar* bar = FLayout.Toolbar(name)) Watch(*bar);
}

TToolbarDragDrop::~TToolbarDragDrop() { Stop(); }

// A second call finds FBars empty and does nothing, so the destructor may follow an explicit Stop.
// A bar deleted in the meantime has become a null pointer and is skipped.
void TToolbarDragDrop::Stop() {
  for (const QPointer<QToolBar>& bar : FBars) {
    if (!bar) continue;
    bar->setAcceptDrops(false);
    bar->removeEventFilter(this);
    for (QWidget* w : bar->findChildren<QWidget*>()) w->removeEventFilter(this);
  }
  FBars.clear();
}

void TToolbarDragDrop::Watch(QToolBar& Bar) {
  FBars.emplace_back(&Bar);
  Bar.setAcceptDrops(true);
  Bar.installEventFilter(this);
  // A press lands on the tool button under the mouse rather than on the bar, so the widgets inside
  // need the filter too.
  for (QWidget* w : Bar.findChildren<QWidget*>()) w->installEventFilter(this);
}

QToolBar* TToolbarDragDrop::BarOf(QObject* O) const {
  for (QObject* p = O; p; p = p->parent())
    if (auto* bar = qobject_cast<QToolBar*>(p))
      for (const QPointer<QToolBar>& b : FBars)
        if (b == bar) return bar;
  return nullptr;
}

// The index finds the place and the name confirms it: separators on a bar share one name, so the
// name alone would not do. SourceIndex must not be negative here; ReadCommandMimeData refuses such
// data.
QAction* TToolbarDragDrop::SourceButton(const TDraggedCommand& Command) const {
  if (Command.SourceBar.isEmpty()) return nullptr;
  QToolBar* bar = FLayout.Toolbar(Command.SourceBar);
  if (!bar) return nullptr;
  const QList<QAction*> buttons = bar->actions();
  if (Command.SourceIndex >= buttons.size()) return nullptr;
  QAction* button = buttons[Command.SourceIndex];
  return TToolbarLayout::ButtonName(*button) == Command.Name ? button : nullptr;
}

bool TToolbarDragDrop::DropOnToolbar(QToolBar& Bar, const QPoint& At, const TDraggedCommand& Command) {
  const QList<QAction*> buttons = Bar.actions();
  int index = static_cast<int>(buttons.size());
  if (QAction* under = Bar.actionAt(At)) {
    index = static_cast<int>(buttons.indexOf(under));
    const QRect r = Bar.actionGeometry(under);
    // For a button at index 2 that spans x 100 to 131 the centre is 115: a drop at 110 gives index
    // 2, one at 120 gives 3.
    const bool second = Bar.orientation() == Qt::Horizontal ? At.x() > r.center().x() : At.y() > r.center().y();
    if (second) ++index;
  }
  QAction* source = SourceButton(Command);
  // A command that names a source bar but whose button is gone is refused, not taken for one from
  // the list.
  if (!Command.SourceBar.isEmpty() && !source) return false;
  // For a button at index 2, both 2 (before itself) and 3 (before its next neighbour) would leave
  // it where it is.
  if (source && &Bar == FLayout.Toolbar(Command.SourceBar) && (index == Command.SourceIndex || index == Command.SourceIndex + 1))
    return false;  // dropped on its own place
  // A separator from a toolbar moves as the button it is; a new one is made
  // for one taken from the list.
  if (source && (source->isSeparator() || source->objectName() == kBlankSeparatorName)) {
    // The old separator is removed and InsertCommand makes a new one. In A, separator, B, C a drop
    // before C gives index 3; once the separator is out, C stands at 2, hence the decrement.
    QToolBar* from = FLayout.Toolbar(Command.SourceBar);
    if (from == &Bar && Command.SourceIndex < index) --index;
    FLayout.RemoveButton(*from, source);
    return FLayout.InsertCommand(Bar, index, Command.Name);
  }
  if (source) {
    QToolBar* from = FLayout.Toolbar(Command.SourceBar);
    // A widget the window put on a bar stays on that bar.
    if (from != &Bar && TToolbarLayout::ButtonName(*source).startsWith('@')) return false;
    if (from != &Bar) from->removeAction(source);
    else if (Command.SourceIndex < index) {
      // Taking the button out first shifts the later places by one.
      from->removeAction(source);
      --index;
    }
  }
  return FLayout.InsertCommand(Bar, index, Command.Name);
}

bool TToolbarDragDrop::DropOnList(const TDraggedCommand& Command) {
  QAction* source = SourceButton(Command);
  if (!source) return false;
  QToolBar* from = FLayout.Toolbar(Command.SourceBar);
  // RemoveButton returns nothing and may leave a widget in place, so the count of buttons tells
  // whether it took effect.
  const int before = static_cast<int>(from->actions().size());
  FLayout.RemoveButton(*from, source);
  return from->actions().size() != before;
}

bool TToolbarDragDrop::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::ChildAdded: {
      // Buttons made for inserted commands start drags as well.
      auto* child = static_cast<QChildEvent*>(Event)->child();
      // The child may still be under construction when this event comes, so nothing beyond its
      // being a widget is asked of it.
      if (child->isWidgetType() && BarOf(Watched)) child->installEventFilter(this);
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() != Qt::LeftButton || !BarOf(Watched)) return false;
      FPressed = Watched;
      // Kept in global coordinates because the press is reported to a button, while the button is
      // later looked up in the bar's coordinates.
      FPressAt = e->globalPosition().toPoint();
      return true;  // while customizing, a button is moved, not pressed
    }
    case QEvent::MouseButtonRelease:
      if (FPressed == Watched) {
        FPressed = nullptr;
        return true;
      }
      return false;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (FPressed != Watched || !(e->buttons() & Qt::LeftButton)) return false;
      // With a drag distance of 10, a move of 6 across and 3 down counts as 9 and starts nothing
      // yet.
      if ((e->globalPosition().toPoint() - FPressAt).manhattanLength() < QApplication::startDragDistance()) return true;
      // Cleared before exec, which runs its own event loop: a further move arriving there must not
      // start a second drag.
      FPressed = nullptr;
      QToolBar* bar = BarOf(Watched);
      // The place of the press picks the button; the mouse may already be over its neighbour.
      const QPoint at = bar->mapFromGlobal(FPressAt);
      QAction* button = bar->actionAt(at);
      if (!button) return true;
      TDraggedCommand c{TToolbarLayout::ButtonName(*button), bar->objectName(),
                        static_cast<int>(bar->actions().indexOf(button))};
      if (c.Name.isEmpty()) return true;
      auto* drag = new QDrag(bar);
      drag->setMimeData(CommandMimeData(c));
      if (QWidget* w = bar->widgetForAction(button)) drag->setPixmap(w->grab());
      // The drop is handled before exec returns and may have removed the button, so button must
      // not be used afterwards.
      drag->exec(Qt::MoveAction);
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(Event);
      TDraggedCommand c;
      // The data is read already on entering, so a drag of another format is not accepted by this
      // filter.
      if (qobject_cast<QToolBar*>(Watched) && e->mimeData() && ReadCommandMimeData(*e->mimeData(), c)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(Event);
      auto* bar = qobject_cast<QToolBar*>(Watched);
      TDraggedCommand c;
      if (!bar || !e->mimeData() || !ReadCommandMimeData(*e->mimeData(), c)) return false;
      // The result is not used: the drop is accepted even when it leaves the bar as it was.
      DropOnToolbar(*bar, e->position().toPoint(), c);
      e->setDropAction(Qt::MoveAction);
      e->accept();
      return true;
    }
    default: return false;
  }
}

}  // namespace qbx
