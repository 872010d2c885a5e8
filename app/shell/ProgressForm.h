// ProgressForm: the progress window TProgress, a borderless bar that stays
// on top while a long operation on the note base runs (repair, compaction,
// a restructure, an upgrade). Its callers set the caption, show it, move
// the bar from the engine's progress events and close it when the
// operation ends or fails.
#pragma once

#include <QWidget>

class QProgressBar;

namespace qbx {

class TProgress : public QWidget {
  Q_OBJECT
public:
  // Parent: the main window, over whose middle the window shows.
  explicit TProgress(QWidget* Parent);

  // The text of the operation in progress, shown on the bar in bold red
  // before the percentage.
  void SetCaption(const QString& Caption);
  QString Caption() const { return FCaption; }
  // Moves the bar to Percent (kept within 0 .. 100) and paints it at once,
  // since the operation holds the main thread until it ends.
  void SetPosition(int Percent);
  int Position() const;
  // The caption at 0, the window shown on top of the others, centred on
  // the main window.
  void Start(const QString& Caption);

  QProgressBar* ProgressBar1() const { return FBar; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  QProgressBar* FBar = nullptr;
  QString FCaption;
};

}  // namespace qbx
