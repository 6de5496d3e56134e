#pragma once
// Dialogs of the appointment book that work past the single appointment:
// "Elimina periodo" (TCancPeriodoDlg), "Resoconto arrivi" (TRitardiDlg) and the
// day reminders handed to the main program (TInviaSmsDlg).
#include <QDialog>

#include "DM1.h"
#include "MemDataSet.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
namespace ui {
class TGridView;
}

// A control with its component name (objectName), as the dialogs' tests find it.
template <class W>
W* AgNome(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The agendas of dxOrari as a tick list, all ticked; ticked positions read back.
void RiempiListaAgende(QListWidget* list, bool soloCloud = false);
QList<int> AgendeSpuntate(const QListWidget* list);

class TCancPeriodoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCancPeriodoDlg(QWidget* parent = nullptr);
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QCheckBox* CBIcona;
  QComboBox* ImgCb;
  QListWidget* RxCheckListBox1;
  QPushButton *AvviaBtn, *EsciBtn;
  // "&Avvia cancellazione": asks, deletes, says it is done.
  void Avvia();
};

class TRitardiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRitardiDlg(const agenda::TAgRec& rec, QWidget* parent = nullptr);
  agenda::TAgRec Arec;
  ds::MemDataSet kbmMemArrivi;
  ui::TGridView* cxGrid1DBTableView1;
  QLabel *LabelMancati, *LabelRitPaz, *LabelRitStudio, *LabelAnnPaz, *LabelAnnStudio;
  TDM1::TTotaliArrivi Totali;
  void Carica();
};

class TInviaSmsDlg : public QDialog {
  Q_OBJECT
public:
  explicit TInviaSmsDlg(QWidget* parent = nullptr);
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QListWidget* CheckListBox1;
  QCheckBox *CheckBox1, *CheckBox2;
  QPushButton *SmsBtn, *OKBtn;
  // "Avvia Ricerca": the list of the ticked agendas' appointments to the main
  // program (WM_COPYDATA 501, the first day in cbData); false when nothing was sent.
  bool SmsBtnClick();
};
