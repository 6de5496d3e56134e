#pragma once
// TLabeledDBEdit: an edit box that carries its own caption label, placed above,
// below, left or right of the box at LabelSpacing pixels, and that moves, shows,
// hides, enables and mirrors together with it. Data binding is the caller's
// (ds::FieldBinder on the edit); the questionnaire layouts and the cloud
// dialogs use it.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

enum class TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

class TLabeledDBEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TLabeledDBEdit(QWidget* parent = nullptr);
  ~TLabeledDBEdit() override;

  QLabel* EditLabel() const { return FEditLabel.data(); }  // null once the label was freed on its own
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition position);
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int spacing);
  // The rename of the designer: in design state a label that is empty or reads
  // the old name (any case) takes the new one, and the box's text is emptied.
  void SetName(const QString& name, bool designState);
  void SetupInternalLabel();  // places the label again
  // The box's bounds, then the label placed again (a hidden box gets no move event).
  void SetBounds(int left, int top, int width, int height);

  // Where the label goes for a box (l, t, w, h) and a label (lw, lh).
  static QPoint LabelPlace(TLabelPosition position, int spacing, const QRect& box, const QSize& label);

protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;

private:
  QPointer<QLabel> FEditLabel;
  TLabelPosition FLabelPosition = TLabelPosition::lpAbove;
  int FLabelSpacing = 3;
};
