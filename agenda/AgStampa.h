#pragma once
// "Stampa" (TStampaDlg): one day or one week of the ticked agendas printed,
// previewed or saved as PDF through the templates of group "Agenda".
#include <QDialog>

#include "DM1.h"
#include "MemDataSet.h"

class QListWidget;
class QCheckBox;
class QCalendarWidget;
class QRadioButton;
class QComboBox;
class QPushButton;
namespace rpt {
class Report;
}

class TStampaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStampaDlg(QWidget* parent = nullptr);
  ~TStampaDlg() override;

  QListWidget* RxCheckListBox1 = nullptr;  // the agendas, ticked; each item keeps its listAg position
  QPushButton* ButtonS = nullptr;
  QCheckBox* CBAll = nullptr;
  QCalendarWidget* MonthCalendar1 = nullptr;
  QRadioButton *RBSettimana = nullptr, *RBGiorno = nullptr;  // RadioGroup1
  QComboBox* comboReport = nullptr;
  QCheckBox* CBIcona = nullptr;
  QComboBox* ImgCb = nullptr;
  QComboBox* CBAttivita = nullptr;
  QCheckBox *CBColori = nullptr, *CBTel = nullptr, *CBMemo = nullptr;
  ds::MemDataSet kbmGiorno, kbmSettimana;

  bool Settimana() const;
  void ElencaAgende(bool tutte);
  void ElencaReport();
  // The ticked agendas' positions in listAg, in list order.
  QList<int> AgendeScelte() const;
  // Fills the print table of one agenda and loads the chosen template into r;
  // false (said) when the agenda cannot be read or the template is missing.
  bool Prepara(rpt::Report& r, int agenda);
  void Stampa();
  void Anteprima();
  void Design();
  // The PDF of the first ticked agenda; empty when nothing was written.
  QString GeneraPdf(const QString& file);
  void PdfInEmail();
  // "Nuovo report": a template named in TNuovoReportDlg, empty, copied from another
  // of the group or read from a file; stored, chosen and opened in the designer.
  void NuovoReport();
  void Importa();
  void Esporta();
  void EliminaReport();
};
