// ToolbarDragDrop: moving commands between the customizer and the toolbars
// while the customizer is open. A command dragged from the customizer's
// list onto a toolbar becomes a button there; a button dragged to another
// place or toolbar moves; a button dropped on the commands list leaves its
// toolbar. The dragged data is one text of the format kCommandMimeType:
//   <command name> LF <source toolbar> LF <button index>
// where the last two are empty for a command from the list.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QMimeData;
class QToolBar;

namespace qbx {

class TToolbarLayout;

inline constexpr const char* kCommandMimeType = "application/x-quillbox-command";

struct TDraggedCommand {
  QString Name;
  QString SourceBar;  // empty for a command from the list
  int SourceIndex = -1;
};

// The data of a drag; the caller owns it.
QMimeData* CommandMimeData(const TDraggedCommand& Command);
// The dragged command of Data; false when Data holds none.
bool ReadCommandMimeData(const QMimeData& Data, TDraggedCommand& Command);

class TToolbarDragDrop : public QObject {
public:
  // Layout: the window's toolbar layout; it outlives this object. The
  // customizable toolbars take drops and start drags until this object goes.
  explicit TToolbarDragDrop(TToolbarLayout& Layout, QObject* Parent = nullptr);
  ~TToolbarDragDrop() override;
  // The toolbars take no more drops and start no drags.
  void Stop();

  // Drops Command on Bar at At (the bar's coordinates): before the button
  // there, or after it when At lies in its second half. False when nothing
  // changed.
  bool DropOnToolbar(QToolBar& Bar, const QPoint& At, const TDraggedCommand& Command);
  // Drops Command on the commands list: a toolbar's button leaves it.
  bool DropOnList(const TDraggedCommand& Command);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Watch(QToolBar& Bar);
  QToolBar* BarOf(QObject* O) const;
  // The button's place on the bar it came from, when it is still there.
  QAction* SourceButton(const TDraggedCommand& Command) const;

  TToolbarLayout& FLayout;
  std::vector<QPointer<QToolBar>> FBars;
  QPoint FPressAt;
  QPointer<QObject> FPressed;
};

}  // namespace qbx
