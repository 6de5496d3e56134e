#pragma once
// TZoneMancantiDlg "Denti mancanti": one box per tooth, C1..C32 the permanent
// teeth (tag 0), C36..C55 the deciduous ones (tag 1); box i stands for entry i of
// the chart's zone list, whose name is its hint. The text in and out is the
// folder's MANCANTI (MissingTeeth.h): set NomiZoneList and StrMancanti, exec, read
// StrMancanti after OK.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

class TZoneMancantiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TZoneMancantiDlg(QWidget* parent = nullptr);
  QStringList NomiZoneList;
  QString StrMancanti;

  QCheckBox* Box(int i) const;  // C<i>; nullptr for a box that does not exist
  QPushButton* BtnDeseleziona;  // "Deseleziona"
  QPushButton* BtnNormali;      // "Normali": every permanent tooth
  QPushButton* BtnDecidui;      // "Decidui": every deciduous tooth
  QPushButton* BtnOk;           // "&OK"
  QPushButton* BtnCancel;       // "&Annulla"

  void accept() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Tick(int tag);  // -1 unticks every box
  int Entries() const;
  bool FShown = false;
};
