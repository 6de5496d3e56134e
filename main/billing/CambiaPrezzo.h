#pragma once
// TCambiaPrezzoDlg "Cambia Prezzo" / "Prezzi Convenzione": planned chart rows of
// the folder repriced from a price list (page 0), the agreement split of a row
// (page 1). The choice of prices is the plain functions below (namespace
// cambiaprezzo); the dialog writes each row through the data module's chart rows
// (IBClin), keeping the folder's quote total (ps.Preventivo) up to date.
#include <QDialog>
#include <QHash>
#include <QList>
#include <optional>

#include "Currency.h"
#include "money/QuoteCosts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TDMClt;

namespace cambiaprezzo {

// A chart row as the repricing reads it.
struct TRiga {
  int AUTOID = 0, PROGRESSIVO = 0, STATO = 0;
  QString TERAPIA, FATTO;
  Currency PREZZO;
};

// The main row of a code in a list (index), or -1.
int TrovaPrestazione(const QList<money::TPrezzoListino>& list, const QString& code);
// TrovaPrestazione for many codes of one list (which must outlive it): a list in code
// order, as it is read, is searched by halves; another one is indexed once.
class TIndiceListino {
public:
  explicit TIndiceListino(const QList<money::TPrezzoListino>& list);
  int Trova(const QString& code) const;

private:
  const QList<money::TPrezzoListino>* m_list;
  bool m_ordinata = true;
  QHash<QString, int> m_principali;  // code -> its first main row, for a list out of order
};
// The kind (0, 1, 2) whose list price equals the price, looking at PREZZO, PREZZO1,
// PREZZO2 in that order; -1 when none.
int PrezzoCorrispondente(const money::TPrezzoListino& row, Currency price);
// A manual amount as typed: trimmed, the first "." read as ","; none when it is no amount.
std::optional<Currency> LeggiImporto(const QString& text);

struct TNuovoPrezzo {
  int riga = 0;  // index into the chart rows
  Currency prezzo;
};
// The prices of a main row (chart index i, list main row li) and of its attached
// rows, which take the list's component rows in order while both last. A main
// row that is done or not accepted gets nothing. kind 3: the manual amount.
QList<TNuovoPrezzo> Riprezza(const QList<TRiga>& chart, int i, const QList<money::TPrezzoListino>& list, int li,
                             int kind, Currency manuale);

}  // namespace cambiaprezzo

class TCambiaPrezzoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCambiaPrezzoDlg(QWidget* parent = nullptr);

  bool isLoading = false, forceReload = false;
  Currency prevOrig, costoOrig, impManuale;
  int Pagina = 0;

  QStackedWidget* PageControl1;
  // page 0
  QLabel *LabelTerapia, *LabelDescrizione, *LabelNonTrovata, *LabelPreventivo, *LabelCostoOrig;
  QComboBox* ComboListino;
  QWidget* GroupPrezzo;
  QRadioButton* RBPrezzo[3];
  QLabel* LabelPrezzo[3];
  QPushButton* ButtonManuale;  // "Importo Manuale"
  QCheckBox* CheckBoxTutte;
  QToolButton* ButtonAltreAzioni;
  // page 1
  QLabel *LabelTerapia1, *LabelDescrizione1, *LabelPrezzoSc1, *Label4;
  QLineEdit *EditPaziente, *EditEnte, *EditTotale, *EditSiglaConv;
  QPushButton *ButtonOk, *ButtonAnnulla;

  void SetPage(int page);
  int exec() override;

  void ScegliListino(int index);     // the combo
  void ScegliPrezzo(int kind);       // an option (0, 1, 2)
  void ImportoManuale(const QString& typed);  // "Importo Manuale" with the typed text
  void AltreAzioni(int kind);        // every main row of the folder
  void Ok();
  void Annulla();

protected:
  void reject() override { Annulla(); }

private:
  TDMClt* dm;
  QList<money::TPrezzoListino> m_list;  // the list being read
  int m_main = -1;                      // the code's main row in it
  int m_current = 0;                    // the current chart row (IBClin recNo)
  QList<cambiaprezzo::TRiga> righe() const;  // the folder's chart rows, by IBClin position
  QList<int> m_positions;               // IBClin recNo of each of righe()
  QHash<int, Currency> m_orig;          // AUTOID -> price before this dialog changed it
  bool leggiListino(const QString& name);
  bool trovaInTutti(const QString& code, bool show);
  void mostraTrovata(bool found);
  void riprezzaRighe(int kind, bool labels);
  void riprezza(QList<cambiaprezzo::TRiga>& rows, int chartIndex, int kind, bool labels);
  void scriviPrezzo(QList<cambiaprezzo::TRiga>& rows, int riga, Currency prezzo);  // one row, posted
  void contaPrezzo(const cambiaprezzo::TRiga& row, Currency old);  // quote total and original price of a written row
  void aggiornaEtichette();
  void mostraPagina1();
  void sommaPagina1();
  void salvaPagina1();
};

void RegisterCambiaPrezzoDialog();
