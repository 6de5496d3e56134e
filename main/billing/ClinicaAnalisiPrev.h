#pragma once
// TclinicaAnalisiPrevFrm "Analisi Preventivo": every chart row of the folder as an
// editable list of prices and links (rows in the quote in the main list, the others
// beside the totals per treatment type), written back to the chart at "Ok". The price
// rules are plain functions (RegolaPrezzi) so they can be checked without the window.
#include <QDate>
#include <QDialog>

#include "Currency.h"

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
class Field;
class MemDataSet;
}  // namespace ds

struct TAnalisiPrezzi {
  Currency prezzo, prezzoSc, prezzoConv, prezzoPaz;
};
// The prices of a row after the user changed field (PREZZO, PREZZOSC, PREZZO_CONV or
// PREZZO_PAZ; now holds the new value) from old.
TAnalisiPrezzi RegolaPrezzi(TAnalisiPrezzi now, const QString& field, Currency old);
// A row done on or before the consolidation date.
bool Consolidata(const QString& fatto, const QDate& dataFatto, const QDate& consolid);

class TclinicaAnalisiPrevFrm : public QDialog {
  Q_OBJECT
public:
  explicit TclinicaAnalisiPrevFrm(QWidget* parent = nullptr);
  ~TclinicaAnalisiPrevFrm() override;
  bool isloading = false, isdirty = false;
  bool prezziVariati = false, fattoVariato = false;  // the prices mark and the done mark
  ds::MemDataSet* kbmClin;    // the working list
  ds::MemDataSet* kbmTotali;  // totals per treatment type
  QTableView* cxGrid1DBTableView1;  // rows in the quote
  QTableView* cxGrid2DBTableView1;  // the other rows
  QTableView* cxGridTotali;
  QLabel* LabelPrevScont;
  QPushButton *BtnOk, *BtnAnnulla, *BtnNuovaPrest, *BtnRicalcola;

  void Riempi();        // the working list from the folder's chart rows
  void Aggiungi();      // the data module's current chart row joins the list
  void Ricalcola();     // "Ricalcola totali per tipologia"
  void Scrivi();        // the write-back
  void Conferma();      // "Ok"
  bool RigaBloccata();  // the current row is consolidated for this operator
  QDate DataConsolid() const { return m_consolid; }

protected:
  void showEvent(QShowEvent* e) override;

private:
  void CopiaRiga(ds::DataSet& clin);
  void SolaLettura(bool on);
  void RegolaCampo(ds::Field& f);
  void ApplicaBlocco();
  ds::DataSetModel *m_model, *m_modelTot;
  QSortFilterProxyModel *m_inQuote, *m_others;
  QDate m_consolid;
  bool m_rulesBusy = false, m_shown = false;
  bool m_dirtyCleared = false;
};

// The data module's entry (DMDialogs().ClinicaAnalisiPrev).
void RegisterAnalisiPrevDialog();
