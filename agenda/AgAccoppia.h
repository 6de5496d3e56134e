#pragma once
// The side-by-side view TAgAccForm ("Giorni Accoppiati": one column per agenda of
// the current group) and the day view TAgGiornForm (the current agenda alone,
// with patient codes and phone numbers); the side-by-side view prints the day.
#include <QDialog>
#include <functional>

#include "AgAbs.h"
#include "IpcTypes.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
namespace ipc {
class Window;
}
namespace rpt {
class Report;
}

// "Opzioni Stampa".
class TImpPrintAccoppiataDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpPrintAccoppiataDlg(QWidget* parent = nullptr);
  QButtonGroup* RadioGroupAzione;    // 0 "Effettua Stampa", 1 "Effettua Anteprima"
  QButtonGroup* RadioGroupFormato;   // 0 "Verticale", 1 "Orizzontale"
  QLineEdit* EditLarghezza;
  QLineEdit* EditAltezza;
  QCheckBox* CBDimAuto;
  QCheckBox* CBColori;
  QListWidget* CheckListAgende;
};

// What a print of the day uses: options read from and stored to the registry.
struct TPrintAccoppiataOptions {
  int formato = 0, azione = 1;
  bool colori = true, dimAuto = true;
  double wx = 210, wy = 297;
  static TPrintAccoppiataOptions Read();
  void Write() const;
};

class TAgAccForm : public TAgAbs {
  Q_OBJECT
public:
  explicit TAgAccForm(QWidget* parent = nullptr, bool dayView = false);
  ~TAgAccForm() override;

  QPushButton* BtnTel = nullptr;
  ds::MemDataSet kbmMemTable2;  // the print table
  QStringList DayNames;         // Monday .. Sunday

  // Print state.
  int numAgStampa = 0, curNuAgStampa = 0;
  QString strAgStampa;
  double curwxColumn = 210, curwyColumn = 297;
  int curxPortrait = 0;
  bool cbcoloriapp = true, CBDimAutoApp = true;

  virtual void CreatedxDBGridColumns(TAgGrid* grid, ds::MemDataSet& dataset);
  virtual void CreaOrari();
  virtual void CreaTabella();
  void GetEditParam(int column) override;
  void Avanza(int step) override;
  void SelectCursoreData(const QDate&) override {}
  bool IsSideBySide() const override { return !m_dayView; }
  bool IsDayView() const override { return m_dayView; }
  void ChangeColumn(int column);
  // The header panel in an agenda's colour, its text readable on it.
  void ColoraTestata(int colour);
  // A day the group shows, from d stepping by step (1, -1); d itself when step is 0.
  // Without any shown weekday the day stays as it is.
  QDate GiornoVisibile(const QDate& d, int step) const;
  // The first agenda of the current group in listAg and dxOrari, and how many it has.
  int PrimaAgendaGruppo() const;
  int AgendeGruppo() const;

  // Print of the day: options dialog, print table, report. The dialog is made by
  // the caller's hook in tests (DialogHook), shown modally otherwise.
  void Print();
  std::function<int(TImpPrintAccoppiataDlg&)> DialogHook;
  // Builds the print table for the ticked agendas (strAgStampa).
  void CreaTabellaStampa(const QList<bool>& ticked);
  // The report of the print table (the template of the platform's report layer).
  QByteArray TemplateStampa() const;
  // Where the report goes: preview (azione 1) or printer; tests replace it.
  std::function<void(rpt::Report&, int azione)> OutputHook;

  // --- day view
  void BtnTelClick();
  void TelComposti(const QString& text);

protected:
  void showEvent(QShowEvent* e) override;
  void onFocusedColumnChanged(int n) override;
  bool m_dayView;
  bool m_shown = false;
  ipc::Window* m_window = nullptr;
};

class TAgGiornForm : public TAgAccForm {
  Q_OBJECT
public:
  explicit TAgGiornForm(QWidget* parent = nullptr) : TAgAccForm(parent, true) {}
};
