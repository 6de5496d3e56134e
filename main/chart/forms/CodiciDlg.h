#pragma once
// TCodiciDlg "Dati prestazione": one row of the price-list window's dataset (no
// copy): letters, prices, time, type, operator, icon, symbol, VAT flag, agreement,
// linked documents and the economic analysis with its pie chart. OK posts the row
// (a refused post keeps the dialog open); anything else cancels a pending edit.
#include <QDialog>

#include "Currency.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TCodiciListFrm;
class TDMClt;
namespace ds {
class SqlDataSet;
}
class QChartView;
class QPieSeries;

class TCodiciDlg : public QDialog {
  Q_OBJECT
public:
  TCodiciDlg(TDMClt& dm, TCodiciListFrm& list, QWidget* parent = nullptr);
  ~TCodiciDlg() override;

  bool HasChildren = false;  // the focused tree node has attachments
  bool forcereload = false;  // OK posted the row

  QTabWidget* PageControl1;  // "Dati", "Convenzioni", "Documenti", "Analisi Economica"
  // "Dati"
  QLineEdit *DBEditSigla, *DBEditDescrizione, *DBEditPrezzo, *DBEditNote, *DBEditTempo, *DBEditPrezzoTot,
      *DBEditTempoTot, *DBEditPrezzo1, *DBEditPrezzo2, *DBEditSimbolo;
  QLabel *LabelPrezzoTot, *LabelTempoTot;
  QComboBox *DBLookupTipologia, *DBLookupOperatore, *DBImageIcona;
  QToolButton* BtnSimbolo;  // "Seleziona Simbolo"
  QCheckBox* DBCheckFtIva;  // "Da Fatturare con Iva"
  // "Convenzioni"
  QLineEdit *DBEditPrezzoC, *DBEditNomeConv, *DBEditSiglaConv, *DBEditPrezzoConv, *DBEditPrezzoPaz, *DBEditPrezzoTotC;
  QToolButton* BtnConvenzione;
  QCheckBox* DBCheckConvenzione;  // "Il prezzo è totalmente rimborsato dal fondo"
  // "Documenti"
  QComboBox *DBLookupDoc1, *DBLookupDoc2, *DBLookupDoc3, *DBLookupDoc4;
  QToolButton *BtnDoc1, *BtnDoc2, *BtnDoc3;
  // "Analisi Economica"
  QLineEdit *EditPercOrario, *EditPercCosti, *EditPercMargine, *DBEditCostoLab, *DBEditCostoMat, *DBEditPercOp,
      *EditTotOrario, *EditTotOp, *EditTotCostiVar, *EditMDC, *EditTotCosti, *EditTotMargine, *DBEditTempoTotA,
      *DBEditPrezzoTotA;
  QComboBox* DBComboTipoPercOp;
  QChartView* ChartView;
  QPieSeries* PieSeries;
  // Navigator
  QPushButton *NavFirst, *NavPrior, *NavNext, *NavLast, *NavInsert;
  QPushButton *BtnOk, *BtnCancel;

  // Attachment mode: letters not editable, "Analisi Economica" hidden, total price hidden.
  void SetModoAllegato();
  void SetPagina(int page);
  bool isPosting() const { return m_posting; }

  void RicalcolaPrezzo();  // on leaving a price field
  void RicalcolaTempo();   // on leaving "Tempo"
  void SeguiCursore();     // the window's cursor moved
  void AggiornaGrafico();  // the pie of the three percentages
  void Simbolo();          // "..." of "Simbolo grafico"
  void SceltaDocumento(const QString& field);  // "..." of ID_DOC1..ID_DOC3: the template chooser
  void Convenzione();      // "..." of "Nome Convenzione"

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void ricorda();
  void aggiornaNomeConvenzione();
  void mostraNavigatore(bool onPrice);
  bool isMain() const;
  TDMClt& m_dm;
  TCodiciListFrm& m_list;
  ds::SqlDataSet& m_ds;
  Currency m_prezzo, m_quotaAllegati;
  QString m_tempo;
  int m_minutiAllegati = 0;
  bool m_posting = false, m_allegato = false;
};
