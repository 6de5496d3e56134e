#pragma once
// TRiepAnFrm "Elenco anagrafiche" (tag 17, group "Anagrafiche"): the patients or the
// suppliers of the ticked files through the filter panel; SMS (of the rows a grid
// filter leaves, copied by TLoadThread under the wait box), e-mail, letter, rows
// removed from the list, a patient opened in the main program, and the "Contatti"
// menu: vCard export and import.
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

#include "PatientLists.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QToolButton;
class TRiepAnFrm;
class TWaitAnimateDlg;

// The copy of the rows a grid filter leaves into the SMS table: the worker appends a
// row, the main thread fills it from the grid's row (CopiaRiga); a stop is read after
// each step.
class TLoadThread : public QThread {
  Q_OBJECT
public:
  TLoadThread(TRiepAnFrm* owner, ui::TGridView* view, ds::MemDataSet* target, int rows);
  void Stop() { m_stop = true; }
  bool Stopping() const { return m_stop; }
  void CopiaRiga();  // main thread

  ui::TGridView* cxTableView;
  ds::MemDataSet* kbmMem;
  std::atomic<int> index{0};
  const int count;

protected:
  void run() override;  // Execute

private:
  TRiepAnFrm* m_owner;
  std::atomic<bool> m_stop{false};
};

class TRiepAnFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TRiepAnFrm(QWidget* parent = nullptr);
  ~TRiepAnFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  bool CloseQuery() override { return !m_thread; }

  // buttons
  void SpeedButtonSmsClick();
  void SpeedButton4Click();  // "Invia email"
  void SpeedButton2Click();  // "Scelta lettera"
  void SpeedButton3Click();  // "Elimina record"
  void SpeedButton5Click();  // "Apri Anagrafica"
  void CheckBox1Click();     // "Filtra"
  void Button1Click();        // "Esporta..."
  void ImportaVCard1Click();  // "Importa..."

  // the filtered rows' copy
  void CaricaView(ui::TGridView* view, ds::MemDataSet* target);
  void TerminateThread();
  void FineCopia();
  void MostraAttesa();
  void ChiudiAttesa();
  void AvanzaCopia(ui::TGridView* view, int step);
  bool CopyRunning() const { return m_thread != nullptr; }
  // After each copied row (tests stop the copy here).
  std::function<void(int step)> onRowCopied;

  // Writes the rows as cards into file (every row the grid shows, or the selected
  // ones); throws with the reason when the file cannot be written.
  void ExportCards(const QString& file, bool all);

  TRegistryList list;
  ds::MemDataSet KbmMemtbl1;
  QString lsql;
  int& idrec = list.idrec;

  QComboBox *ComboBoxCog, *ComboBoxCat, *ComboBoxConv, *ComboBoxStato, *ComboBoxOp, *ComboBoxCli;
  QLineEdit *EditProv, *EditAz;
  QDateEdit *DateTimePicker1, *DateTimePicker2;
  QCheckBox *CBData, *CBCapoFamiglia, *CBDataFatto, *CBEmail, *CheckBox1;
  QToolButton *SpeedButtonSms, *SpeedButton4, *SpeedButton2, *SpeedButton3, *SpeedButton5, *cxButton1;
  QMenu* PopupMenuVcard;
  QAction *Esporta1, *ImportaVCard1;
  ui::TGridView* cxGrid1RiepAn;
  rpt::Report frxReport1;

private:
  friend class TLoadThread;
  void readFilter();
  QPointer<TLoadThread> m_thread;
  TWaitAnimateDlg* m_wait = nullptr;
  bool m_closing = false;
};
