#pragma once
// TWaitAnimateDlg: the suite's one wait box, shown without being modal while
// long work runs: borderless, centred, always on top, with a turning mark and a
// text. A caller that reports progress shows ProgressBar1; a caller whose work
// can stop shows "Annulla" (SetAbortable) and polls FAbort. Showing the box
// clears FAbort.
#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TWaitAnimateDlg : public QDialog {
  Q_OBJECT
public:
  // The text of the main program's long archive work.
  static QString DefaultText();
  explicit TWaitAnimateDlg(QWidget* parent = nullptr, const QString& text = DefaultText());
  bool Animating() const;
  void SetText(const QString& text);
  QString Text() const;
  // Shows "Annulla"; pressing it sets FAbort and calls onAbort (may be empty).
  void SetAbortable(std::function<void()> onAbort);
  // Shows the progress bar.
  void ShowProgress(bool on);

  QProgressBar* ProgressBar1;
  QPushButton* AbortButton;  // "Annulla"
  bool FAbort = false;

protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

private:
  class WaitSpinner* m_spinner;
  QLabel* m_text;
  std::function<void()> m_onAbort;
};
