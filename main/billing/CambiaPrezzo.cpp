// "Cambia Prezzo" and "Prezzi Convenzione" on the data module's chart rows.
#include "CambiaPrezzo.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PrezziStruct.h"
#include "Prompter.h"
#include "RowBatch.h"
#include "SqlDataSet.h"

using money::TPrezzoListino;

namespace cambiaprezzo {

// Linear search for the first main row (progressivo 0) with this code. Only the code sought is
// trimmed, so the list's codes must match it exactly. The result is an index into this very list,
// or -1.
int TrovaPrestazione(const QList<TPrezzoListino>& list, const QString& code) {
  const QString c = code.trimmed();
  for (int i = 0; i < list.size(); ++i)
    if (list[i].progressivo == 0 && list[i].terapia == c) return i;
  return -1;
}

// Keeps a pointer to the list, not a copy: the list must outlive the index, and the index must be
// rebuilt when the list changes. A list already in code order is searched in place; otherwise the
// main rows go into a hash.
TIndiceListino::TIndiceListino(const QList<TPrezzoListino>& list) : m_list(&list) {
  for (qsizetype i = 1; i < list.size() && m_ordinata; ++i) m_ordinata = list[i - 1].terapia <= list[i].terapia;
  if (m_ordinata) return;
  // Walked backwards so that the first main row of a code is inserted last and wins. With main
  // rows of one code at 1 and 4, 4 goes in first and 1 replaces it, the same answer as
  // TrovaPrestazione.
  for (qsizetype i = list.size() - 1; i >= 0; --i)
    if (list[i].progressivo == 0) m_principali.insert(list[i].terapia, int(i));
}

int TIndiceListino::Trova(const QString& code) const {
  const QString c = code.trimmed();
  if (!m_ordinata) return m_principali.value(c, -1);
  const auto end = m_list->cend();
  // The comparison must be the one the constructor tested the order with, or the binary search
  // could miss codes.
  auto it = std::lower_bound(m_list->cbegin(), end, c, [](const TPrezzoListino& r, const QString& k) { return r.terapia < k; });
  // Rows of one code may start with an attached one. For codes A, A, B, B with progressivo 0, 1,
  // 1, 0, a search for B lands on 2, skips it and returns 3.
  for (; it != end && it->terapia == c; ++it)
    if (it->progressivo == 0) return int(it - m_list->cbegin());
  return -1;
}

// Exact comparison, the lowest index winning among equal prices: 50, 50, 40 with price 50 gives 0.
// An amount that is none of the three gives -1.
int PrezzoCorrispondente(const TPrezzoListino& row, Currency price) {
  for (int k = 0; k < 3; ++k)
    if (row.prezzo[k] == price) return k;
  return -1;
}

// Returns no value for empty or malformed text, so a caller can tell that from a typed zero.
std::optional<Currency> LeggiImporto(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Only the first dot becomes a decimal comma. "12.5" turns into "12,5"; "1.234,50" turns into
  // "1,234,50" and is refused below for its two commas, so thousands separators are not accepted.
  const int dot = t.indexOf(QLatin1Char('.'));
  if (dot >= 0) t[dot] = QLatin1Char(',');
  for (QChar ch : t)
    if (!ch.isDigit() && ch != QLatin1Char(',') && ch != QLatin1Char('-')) return std::nullopt;
  // A minus may stand only at the start: "-3" passes, while "3-" and "--3" have their last minus
  // at 1 and are refused.
  if (t.count(QLatin1Char(',')) > 1 || t.lastIndexOf(QLatin1Char('-')) > 0) return std::nullopt;
  bool ok = false;
  const Currency c = Currency::fromString(t, &ok);
  if (!ok) return std::nullopt;
  return c;
}

// Plans the new prices of a main chart row and its attached rows without writing anything. The
// result holds chart indexes with their new price, the main row first, and is empty when an index
// is out of range.
QList<TNuovoPrezzo> Riprezza(const QList<TRiga>& chart, int i, const QList<TPrezzoListino>& list, int li, int kind,
                             Currency manuale) {
  QList<TNuovoPrezzo> out;
  if (i < 0 || i >= chart.size() || li < 0 || li >= list.size()) return out;
  const TRiga& main = chart[i];
  // Only a main row with FATTO "0" and STATO 0 is repriced. The test is not repeated for its
  // attached rows, so one of those may be done already.
  if (main.FATTO != QLatin1String("0") || main.STATO != 0) return out;
  // Kind 3 gives the manual amount to the main row and the attached ones alike. Other kinds index
  // the three list prices, so they must be 0 to 2.
  auto price = [&](int l) { return kind == 3 ? manuale : list[l].prezzo[kind]; };
  out.append({i, price(li)});
  // Attached rows are paired by position, not by code. In the list they are the rows after li with
  // a nonzero progressivo; in the chart, the rows after i whose PROGRESSIVO is the main row's
  // AUTOID. The shorter run ends the loop: with two attached rows in the list and one in the
  // chart, one is priced and the second list row is unused.
  for (int l = li + 1, c = i + 1;
       l < list.size() && list[l].progressivo != 0 && c < chart.size() && chart[c].PROGRESSIVO == main.AUTOID; ++l, ++c)
    out.append({c, price(l)});
  return out;
}

}  // namespace cambiaprezzo

using namespace cambiaprezzo;

namespace {

QString money2(Currency c) { return QString::number(double(c.raw()) / Currency::Scale, 'f', 2); }

}  // namespace

// Builds both pages at once; SetPage picks the one shown. Nothing is read from the chart here, as
// exec() fills the fields.
TCambiaPrezzoDlg::TCambiaPrezzoDlg(QWidget* parent) : QDialog(parent), dm(DMClt) {
  setObjectName(QStringLiteral("CambiaPrezzoDlg"));
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  root->addWidget(PageControl1);

  // --- page 0
  auto* p0 = new QWidget;
  auto* l0 = new QVBoxLayout(p0);
  LabelTerapia = new QLabel(p0);
  LabelTerapia->setObjectName(QStringLiteral("LabelTerapia"));
  LabelDescrizione = new QLabel(p0);
  LabelDescrizione->setObjectName(QStringLiteral("LabelDescrizione"));
  l0->addWidget(LabelTerapia);
  l0->addWidget(LabelDescrizione);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(new QLabel(QStringLiteral("Trovata nel listino"), p0));
  ComboListino = new QComboBox(p0);
  ComboListino->setObjectName(QStringLiteral("ComboListino"));
  listRow->addWidget(ComboListino, 1);
  l0->addLayout(listRow);
  LabelNonTrovata = new QLabel(p0);
  LabelNonTrovata->setObjectName(QStringLiteral("LabelNonTrovata"));
  LabelNonTrovata->setStyleSheet(QStringLiteral("color: red"));
  LabelNonTrovata->hide();
  l0->addWidget(LabelNonTrovata);
  LabelPreventivo = new QLabel(QStringLiteral("Preventivo:"), p0);
  LabelPreventivo->setObjectName(QStringLiteral("LabelPreventivo"));
  l0->addWidget(LabelPreventivo);
  GroupPrezzo = new QWidget(p0);
  GroupPrezzo->setObjectName(QStringLiteral("GroupPrezzo"));
  auto* g = new QFormLayout(GroupPrezzo);
  g->addRow(new QLabel(QStringLiteral("Cambia con il prezzo"), GroupPrezzo));
  const char* captions[] = {"Prezzo", "Prezzo 1", "Prezzo 2"};
  for (int k = 0; k < 3; ++k) {
    RBPrezzo[k] = new QRadioButton(QString::fromLatin1(captions[k]), GroupPrezzo);
    RBPrezzo[k]->setObjectName(QStringLiteral("RBPrezzo%1").arg(k));
    LabelPrezzo[k] = new QLabel(GroupPrezzo);
    LabelPrezzo[k]->setObjectName(QStringLiteral("LabelPrezzo%1").arg(k));
    g->addRow(RBPrezzo[k], LabelPrezzo[k]);
    // clicked comes from the user, not from setChecked(), so marking the matching price in
    // mostraTrovata reprices nothing. The index is captured by value because k changes with the
    // loop.
    connect(RBPrezzo[k], &QRadioButton::clicked, this, [this, k] { ScegliPrezzo(k); });
  }
  ButtonManuale = new QPushButton(QStringLiteral("Importo Manuale"), GroupPrezzo);
  ButtonManuale->setObjectName(QStringLiteral("ButtonManuale"));
  ButtonManuale->setAutoDefault(false);
  LabelCostoOrig = new QLabel(GroupPrezzo);
  LabelCostoOrig->setObjectName(QStringLiteral("LabelCostoOrig"));
  g->addRow(ButtonManuale, LabelCostoOrig);
  l0->addWidget(GroupPrezzo);
  CheckBoxTutte = new QCheckBox(QStringLiteral("Cambia il prezzo su tte le prestazioni da fare sulla cartella clinica"), p0);
  CheckBoxTutte->setObjectName(QStringLiteral("CheckBoxTutte"));
  CheckBoxTutte->setChecked(true);
  l0->addWidget(CheckBoxTutte);
  ButtonAltreAzioni = new QToolButton(p0);
  ButtonAltreAzioni->setObjectName(QStringLiteral("ButtonAltreAzioni"));
  ButtonAltreAzioni->setText(QStringLiteral("Altre Azioni"));
  ButtonAltreAzioni->setToolTip(QStringLiteral("Azioni su tutte le prestaioni della cartella clinica"));
  ButtonAltreAzioni->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(ButtonAltreAzioni);
  const char* actions[] = {"Aggiorna tutte le prestazioni con il prezzo principale",
                           "Aggiorna tutte le prestazioni con il prezzo 1", "Aggiorna tutte le prestazioni con il prezzo 2"};
  for (int k = 0; k < 3; ++k) {
    QAction* a = menu->addAction(QString::fromLatin1(actions[k]));
    a->setObjectName(QStringLiteral("ActionAltre%1").arg(k));
    connect(a, &QAction::triggered, this, [this, k] { AltreAzioni(k); });
  }
  ButtonAltreAzioni->setMenu(menu);
  l0->addWidget(ButtonAltreAzioni);
  l0->addStretch();
  PageControl1->addWidget(p0);

  // --- page 1
  auto* p1 = new QWidget;
  auto* l1 = new QFormLayout(p1);
  LabelTerapia1 = new QLabel(p1);
  LabelDescrizione1 = new QLabel(p1);
  LabelPrezzoSc1 = new QLabel(p1);
  Label4 = new QLabel(p1);
  Label4->setObjectName(QStringLiteral("Label4"));
  auto edit = [p1](const char* name) {
    auto* e = new QLineEdit(p1);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  EditPaziente = edit("EditPaziente");
  EditEnte = edit("EditEnte");
  EditTotale = edit("EditTotale");
  EditSiglaConv = edit("EditSiglaConv");
  l1->addRow(LabelTerapia1, LabelDescrizione1);
  l1->addRow(QStringLiteral("Prezzo scontato"), LabelPrezzoSc1);
  l1->addRow(QStringLiteral("Prezzo Paziente"), EditPaziente);
  l1->addRow(QStringLiteral("Prezzo Ente Conv."), EditEnte);
  l1->addRow(QStringLiteral("Totale Prezzo"), EditTotale);
  l1->addRow(QStringLiteral("Sigla Ente Conv."), EditSiglaConv);
  l1->addRow(Label4);
  // textEdited is not sent by setText(), so filling the page does not trigger the sum. EditTotale
  // is not connected: a total typed by hand stays until one of these two fields is edited.
  for (QLineEdit* e : {EditPaziente, EditEnte})
    connect(e, &QLineEdit::textEdited, this, [this] { sommaPagina1(); });
  PageControl1->addWidget(p1);

  auto* bar = new QHBoxLayout;
  ButtonOk = new QPushButton(QStringLiteral("Ok"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  ButtonAnnulla->setObjectName(QStringLiteral("ButtonAnnulla"));
  // In a dialog Enter presses an auto-default button; without this, Enter in a price field could
  // confirm or cancel the whole dialog.
  for (QPushButton* b : {ButtonOk, ButtonAnnulla}) b->setAutoDefault(false);
  bar->addStretch();
  bar->addWidget(ButtonOk);
  bar->addWidget(ButtonAnnulla);
  root->addLayout(bar);
  connect(ButtonOk, &QPushButton::clicked, this, &TCambiaPrezzoDlg::Ok);
  connect(ButtonAnnulla, &QPushButton::clicked, this, &TCambiaPrezzoDlg::Annulla);
  connect(ButtonManuale, &QPushButton::clicked, this, [this] {
    QString typed;
    if (ui::inputQuery(QStringLiteral("Inserire prezzo"), QStringLiteral("Prezzo"), typed)) ImportoManuale(typed);
  });
  // This signal also comes when code changes the selection, which is why such changes are made
  // with isLoading set.
  connect(ComboListino, &QComboBox::currentIndexChanged, this, &TCambiaPrezzoDlg::ScegliListino);
}

// To be called before exec(), which prepares the page according to Pagina.
void TCambiaPrezzoDlg::SetPage(int page) {
  Pagina = page;
  PageControl1->setCurrentIndex(page == 1 ? 1 : 0);
}

// Reads the open folder's chart rows and, although const, rebuilds m_positions alongside them:
// m_positions[i] is the record number of row i in the result. Another call replaces the positions,
// so indexes must be used with the rows of the latest call.
QList<TRiga> TCambiaPrezzoDlg::righe() const {
  QList<TRiga> out;
  auto& self = const_cast<TCambiaPrezzoDlg&>(*this);
  self.m_positions.clear();
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  if (!c->active()) return out;
  const int folder = FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA");
  // Read in place, the cursor left where it is (no scroll or calculation per row); a
  // pending edit is posted first, as a move would.
  c->checkBrowseMode();
  c->fetchAll();
  // Column indexes are looked up once, before the loop, and not by name for each row.
  const auto column = [c](const char* name) { return c->fieldByName(QString::fromLatin1(name)).index(); };
  const int cartella = column("NUMERO_CARTELLA"), autoid = column("AUTOID"), progressivo = column("PROGRESSIVO"),
            stato = column("STATO"), terapia = column("TERAPIA"), fatto = column("FATTO"), prezzo = column("PREZZO");
  for (int pos = 0, n = c->fetchedCount(); pos < n; ++pos) {
    // Rows of other folders are skipped, so the index in the result and the record number can
    // differ: matches at positions 0 and 2 give indexes 0 and 1 with record numbers 1 and 3.
    if (c->valueAt(pos, cartella).toInt() != folder) continue;
    TRiga r;
    r.AUTOID = c->valueAt(pos, autoid).toInt();
    r.PROGRESSIVO = c->valueAt(pos, progressivo).toInt();
    r.STATO = c->valueAt(pos, stato).toInt();
    r.TERAPIA = c->valueAt(pos, terapia).toString().trimmed();
    r.FATTO = c->valueAt(pos, fatto).toString().trimmed();
    const QVariant p = c->valueAt(pos, prezzo);
    // an exact amount, or the double of a dialect-1 NUMERIC, as Field::asCurrency reads them
    r.PREZZO = p.isNull()                                        ? Currency()
               : p.metaType() == QMetaType::fromType<Currency>() ? p.value<Currency>()
                                                                 : Currency::fromDouble(p.toDouble());
    out << r;
    self.m_positions << pos + 1;
  }
  return out;
}

// Takes the code from the chart's current row, so the cursor must stand on the treatment being
// priced. m_main is an index into m_list, and the two have to change together.
bool TCambiaPrezzoDlg::leggiListino(const QString& name) {
  m_list = money::PrezziListino(dmshared::Money(*dm).Context(), name);
  m_main = TrovaPrestazione(m_list, FieldText(dmshared::IBClin(*dm), "TERAPIA"));
  return m_main >= 0;
}

// Loads the lists one after another until one has the code, leaving that list in m_list and its
// main row in m_main. When none has it, both are reset.
bool TCambiaPrezzoDlg::trovaInTutti(const QString& code, bool show) {
  if (show) {
    QScopedValueRollback g(isLoading, true);
    ComboListino->setCurrentIndex(-1);
  }
  // The names are copied out first, so the search below does not depend on this dataset's cursor,
  // which is left at the end.
  ds::MemDataSet* lists = dmshared::MemDBCod(*dm);
  QStringList names;
  if (lists->active())
    for (lists->first(); !lists->eof(); lists->next())
      if (const QString n = FieldText(lists, "NOME").trimmed(); !n.isEmpty()) names << n;
  for (const QString& n : names) {
    m_list = money::PrezziListino(dmshared::Money(*dm).Context(), n);
    m_main = TrovaPrestazione(m_list, code);
    if (m_main < 0) continue;
    // The combo follows the list found even when show is false. isLoading keeps ScegliListino from
    // loading the list a second time.
    QScopedValueRollback g(isLoading, true);
    ComboListino->setCurrentIndex(ComboListino->findText(n));
    return true;
  }
  m_list.clear();
  m_main = -1;
  return false;
}

// With found true, m_main must be a valid index into m_list, since the prices are read from it
// directly.
void TCambiaPrezzoDlg::mostraTrovata(bool found) {
  LabelNonTrovata->setText(QStringLiteral("La prestazione non è stata trovata in nessun listino"));
  LabelNonTrovata->setVisible(!found);
  GroupPrezzo->setEnabled(found);
  for (int k = 0; k < 3; ++k) {
    LabelPrezzo[k]->setText(found ? money2(m_list[m_main].prezzo[k]) : QString());
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the moment of clearing.
    RBPrezzo[k]->setAutoExclusive(false);
    RBPrezzo[k]->setChecked(false);
    RBPrezzo[k]->setAutoExclusive(true);
  }
  if (!found) return;
  // Marks the list price equal to the row's present one. A price set by hand that matches none
  // leaves all three buttons clear.
  const int k =
      PrezzoCorrispondente(m_list[m_main], dmshared::IBClin(*dm)->fieldByName(QStringLiteral("PREZZO")).asCurrency());
  if (k >= 0) RBPrezzo[k]->setChecked(true);
}

// The chart cursor must be on the treatment to change: its position, code and price are taken here
// as the starting point for the labels and for the return of the cursor.
int TCambiaPrezzoDlg::exec() {
  isLoading = true;
  forceReload = false;
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  m_current = c->recNo();
  const QString code = FieldText(c, "TERAPIA").trimmed();
  LabelTerapia->setText(code);
  LabelDescrizione->setText(FieldText(c, "DESCRIZIONE"));
  LabelTerapia1->setText(code);
  LabelDescrizione1->setText(FieldText(c, "DESCRIZIONE"));
  // Page 1 edits amounts on the row itself and needs no price list, so it skips the search below.
  if (Pagina == 1) {
    mostraPagina1();
    isLoading = false;
    return QDialog::exec();
  }
  try {
    dmshared::AssegnaPrezziario(*dm);
    ComboListino->clear();
    ComboListino->addItems(money::TabelleListino(dmshared::Money(*dm).Context()));
    QString own = FieldText(dmshared::MemCurPrezz(*dm), "Nome").trimmed();
    // The search goes from the patient's own list, or the first one in the combo when that has no
    // name, to all the others. If the code is nowhere, the price group is disabled.
    if (own.isEmpty() && ComboListino->count() > 0) own = ComboListino->itemText(0);
    ComboListino->setCurrentIndex(ComboListino->findText(own));
    bool found = !own.isEmpty() && leggiListino(own);
    if (!found) found = trovaInTutti(code, true);
    mostraTrovata(found);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    mostraTrovata(false);
  }
  // The quote total and the row's price before any change, which aggiornaEtichette compares with
  // the current ones.
  prevOrig = dmshared::ps(*dm).Preventivo;
  costoOrig = c->fieldByName(QStringLiteral("PREZZO")).asCurrency();
  LabelPreventivo->setText(QStringLiteral("Preventivo %1").arg(money2(prevOrig)));
  isLoading = false;
  return QDialog::exec();
}

void TCambiaPrezzoDlg::ScegliListino(int index) {
  if (isLoading || index < 0) return;
  bool found = false;
  try {
    found = leggiListino(ComboListino->itemText(index));
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  if (found) {
    mostraTrovata(true);
    ButtonOk->setEnabled(true);
    return;
  }
  // Unlike the search at opening, a list chosen by hand does not fall back on the others. Ok stays
  // disabled until a list with this treatment is chosen, and m_main at -1 makes riprezzaRighe do
  // nothing.
  LabelNonTrovata->setText(QStringLiteral("La prestazione non è stata trovata nel listino"));
  LabelNonTrovata->show();
  GroupPrezzo->setEnabled(false);
  ButtonOk->setEnabled(false);
  m_list.clear();
  m_main = -1;
}

void TCambiaPrezzoDlg::riprezza(QList<TRiga>& rows, int chartIndex, int kind, bool labels) {
  const QList<TNuovoPrezzo> prices = Riprezza(rows, chartIndex, m_list, m_main, kind, impManuale);
  // Rows already at the new price are not posted, so they enter neither the total nor the prices
  // kept for Annulla.
  for (const TNuovoPrezzo& p : prices)
    if (rows[p.riga].PREZZO != p.prezzo) scriviPrezzo(rows, p.riga, p.prezzo);
  if (labels) aggiornaEtichette();
}

// Moves the chart cursor to the row and leaves it there, so callers have to put it back. The list
// price and the discounted one derived from it are posted together.
void TCambiaPrezzoDlg::scriviPrezzo(QList<TRiga>& rows, int riga, Currency prezzo) {
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  c->setRecNo(m_positions[riga]);
  const Currency old = c->fieldByName(QStringLiteral("PREZZO")).asCurrency();
  c->edit();
  try {
    c->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(prezzo);
    c->fieldByName(QStringLiteral("PREZZOSC")).setAsCurrency(dmshared::ps(*dm).ScontaSingoloImporto(prezzo));
    c->post();
  } catch (...) {
    if (c->isEditing()) c->cancel();  // the row keeps both its prices
    // Rethrown so that the caller stops at the first refused row; the total has not been touched
    // for it yet.
    throw;
  }
  rows[riga].PREZZO = prezzo;  // the rows read once stay as stored
  // Must follow the assignment above, because the difference is taken from the new price in the
  // row.
  contaPrezzo(rows[riga], old);
}

void TCambiaPrezzoDlg::contaPrezzo(const TRiga& row, Currency old) {
  // Adjusts the quote by the difference instead of summing it again: a row going from 80 to 100
  // takes a total of 500 to 520.
  dmshared::ps(*dm).Preventivo += row.PREZZO - old;
  forceReload = true;
  // Only the first price replaced is kept. After 80, 100 and 90 the entry is still 80, which is
  // what Annulla writes back.
  if (!m_orig.contains(row.AUTOID)) m_orig.insert(row.AUTOID, old);
}

void TCambiaPrezzoDlg::riprezzaRighe(int kind, bool labels) {
  if (m_main < 0) return;
  // Read before any price is written, while the cursor is still on the opening row.
  const QString code = FieldText(dmshared::IBClin(*dm), "TERAPIA").trimmed();
  try {
    if (CheckBoxTutte->isChecked()) {
      QList<TRiga> rows = righe();
      for (int i = 0; i < rows.size(); ++i)
        if (rows[i].TERAPIA == code && rows[i].PROGRESSIVO == 0) riprezza(rows, i, kind, labels);
    } else {
      QList<TRiga> rows = righe();
      // The opening row is found by its record number. It gives -1, and nothing is written, when
      // that row is not among the folder's rows.
      const int i = int(m_positions.indexOf(m_current));
      if (i >= 0) riprezza(rows, i, kind, labels);
    }
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  // Back to the opening row before the last refresh of the labels, which read the price under the
  // cursor. This also runs after an error.
  dmshared::IBClin(*dm)->setRecNo(m_current);
  if (labels) aggiornaEtichette();
}

// The difference is original minus current, so a quote going from 500 to 450 shows 50.00 and an
// increase shows a negative amount. Both labels are emptied when the values return to the original
// ones.
void TCambiaPrezzoDlg::aggiornaEtichette() {
  const Currency total = dmshared::ps(*dm).Preventivo;
  LabelPreventivo->setText(total == prevOrig ? QString()
                                             : QStringLiteral("Preventivo %1 (originale %2 diff.%3)")
                                                   .arg(money2(total), money2(prevOrig), money2(prevOrig - total)));
  const Currency now = dmshared::IBClin(*dm)->fieldByName(QStringLiteral("PREZZO")).asCurrency();
  LabelCostoOrig->setText(now != costoOrig ? money2(costoOrig) : QString());
}

void TCambiaPrezzoDlg::ScegliPrezzo(int kind) {
  if (isLoading) return;
  riprezzaRighe(kind, true);
}

void TCambiaPrezzoDlg::ImportoManuale(const QString& typed) {
  if (typed.trimmed().isEmpty()) return;
  const std::optional<Currency> v = LeggiImporto(typed);
  if (!v) {
    ui::error(QStringLiteral("\"%1\" non è un importo valido.").arg(typed.trimmed()));
    return;
  }
  // Stored before the repricing, since kind 3 makes Riprezza read it from here.
  impManuale = *v;
  QScopedValueRollback g(isLoading, true);
  riprezzaRighe(3, true);
  // The amount was typed, not taken from the list, so no list price stays marked.
  for (QRadioButton* rb : RBPrezzo) {
    rb->setAutoExclusive(false);
    rb->setChecked(false);
    rb->setAutoExclusive(true);
  }
}

void TCambiaPrezzoDlg::AltreAzioni(int kind) {
  if (!ui::confirm(QStringLiteral("Vuoi aggiornare i prezzi di tutte le prestazioni\r\nsulla base dei prezzi di listino aggiornati?")))
    return;
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  const int tag = c->tag();
  // Tag and commit setting are saved to be put back at the end, as the dataset is shared with the
  // rest of the program.
  const bool commitOnPost = c->commitOnPost();
  // One transaction for the whole repricing, committed once at the end, also when a
  // row fails (the rows before it stay written, the refused one undid itself). The
  // planned rows' prices go in one batch of updates and the rows are read again once;
  // a done row is posted on its own, through the chart rows' rules for done rows
  // (tag -100 keeps the after-post handler's commit out).
  c->setTag(-100);
  c->setCommitOnPost(false);
  // The rows keep the prices written (no trigger of the chart rows changes a row for
  // its price): no read-back of the folder's rows after each batch. The views (the
  // treatment tree, the grids) are told once, at the end, not at every batch and post.
  c->disableControls();
  // Releases the controls if something escapes the handlers below; the normal path dismisses it
  // and does so by hand.
  auto tell = qScopeGuard([c] { c->enableControls(); });
  QString failure;
  ds::RowBatch batch(*c);
  batch.setKeepValues(true);
  QList<QPair<int, Currency>> queued;  // chart index, price before
  QList<TRiga> rows;
  // Writes the queued rows and counts those that went in. The count runs on scope exit, so also
  // when write() throws, and takes the first written() entries of queued, which must therefore
  // keep the same order as the batch. If two of three rows are written, two reach the total.
  const auto flush = [&] {
    const auto count = qScopeGuard([&] {
      for (int i = 0; i < batch.written(); ++i) contaPrezzo(rows[queued[i].first], queued[i].second);
      queued.clear();
    });
    batch.write();
  };
  try {
    // The chart rows are read once (a price written is kept in `rows` as well).
    rows = righe();
    // The main row of each code in the list being read, the first one as TrovaPrestazione finds it.
    std::optional<TIndiceListino> mains(std::in_place, m_list);
    for (int i = 0; i < rows.size(); ++i) {
      // Attached rows are skipped as starting points because the plan of their main row includes
      // them.
      if (rows[i].PROGRESSIVO != 0) continue;
      m_main = mains->Trova(rows[i].TERAPIA);
      if (m_main < 0) {
        // The list found here replaces m_list and stays in use for the rows that follow. The index
        // points into m_list, so it is rebuilt at once, also after a failed search, which leaves
        // the list empty.
        const bool found = trovaInTutti(rows[i].TERAPIA, false);  // another list, or none
        mains.emplace(m_list);
        if (!found) continue;  // in no list: skipped
      }
      for (const TNuovoPrezzo& p : Riprezza(rows, i, m_list, m_main, kind, impManuale)) {
        TRiga& r = rows[p.riga];
        if (r.PREZZO == p.prezzo) continue;
        // Can be true for an attached row, since Riprezza checks only the main row's state.
        if (r.FATTO == QLatin1String("1")) {
          flush();  // the rows before it first, in order
          scriviPrezzo(rows, p.riga, p.prezzo);
          continue;
        }
        // The batch counts positions from 0, while m_positions holds record numbers from 1: record
        // 5 is position 4.
        const int pos = m_positions[p.riga] - 1;
        batch.setValues(pos, {{QStringLiteral("PREZZO"), QVariant::fromValue(p.prezzo)},
                              {QStringLiteral("PREZZOSC"),
                               QVariant::fromValue(dmshared::ps(*dm).ScontaSingoloImporto(p.prezzo))}});
        // The old price is queued before the next line overwrites it; flush() later needs both the
        // old and the new one to adjust the total.
        queued.append({p.riga, r.PREZZO});
        r.PREZZO = p.prezzo;
      }
    }
  } catch (const std::exception& e) {
    failure = ds::errorText(e);
  }
  try {
    flush();  // after a failure too: the rows before it are written
  } catch (const std::exception& e) {
    // The first error is the one reported; later ones do not replace it.
    if (failure.isEmpty()) failure = ds::errorText(e);
  }
  c->setCommitOnPost(commitOnPost);
  try {
    if (db::Transaction* tr = c->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  } catch (const std::exception& e) {
    if (failure.isEmpty()) failure = ds::errorText(e);
  }
  // The cursor ends on the first row, not on the opening one. The special tag is still set during
  // this move and is restored right after.
  c->first();
  c->setTag(tag);
  tell.dismiss();
  c->enableControls();  // told before any message, as the rows stand
  if (!failure.isEmpty()) ui::error(failure);
  // Set even when no price changed, and the dialog closes as accepted, so Annulla cannot take this
  // action back.
  forceReload = true;
  accept();
}

// The patient's share is not read from a field but derived: a discounted price of 120.00 with
// 45.00 paid by the agreement shows 75.00.
void TCambiaPrezzoDlg::mostraPagina1() {
  QScopedValueRollback g(isLoading, true);
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  const Currency sc = c->fieldByName(QStringLiteral("PREZZOSC")).asCurrency();
  const Currency ente = c->fieldByName(QStringLiteral("PREZZO_CONV")).asCurrency();
  LabelPrezzoSc1->setText(sc.toString(2));
  EditTotale->setText(sc.toString(2));
  EditEnte->setText(ente.toString(2));
  EditPaziente->setText((sc - ente).toString(2));
  EditSiglaConv->setText(FieldText(c, "SIGLACONV"));
  EditPaziente->setFocus();
}

void TCambiaPrezzoDlg::sommaPagina1() {
  if (isLoading) return;
  // While typing, an empty or unreadable amount counts as zero: "30" beside an empty field gives
  // 30.00. salvaPagina1 is strict and refuses such text.
  const Currency paz = LeggiImporto(EditPaziente->text()).value_or(Currency());
  const Currency ente = LeggiImporto(EditEnte->text()).value_or(Currency());
  EditTotale->setText((paz + ente).toString(2));
}

void TCambiaPrezzoDlg::salvaPagina1() {
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  const std::optional<Currency> ente = LeggiImporto(EditEnte->text());
  const std::optional<Currency> totale = LeggiImporto(EditTotale->text());
  // Both amounts are checked before the row is touched. The patient's share is not read at all:
  // the total and the agreement's share decide what is stored.
  if (!ente || !totale) throw lm::Error(QStringLiteral("Importi non validi: nulla è stato modificato."));
  bool changed = false;
  // Opens the edit at the first real difference, so an unchanged page posts nothing and does not
  // ask for a reload.
  auto begin = [&] {
    if (!c->isEditing()) c->edit();
    changed = true;
  };
  if (c->fieldByName(QStringLiteral("PREZZO_CONV")).asCurrency() != *ente) {
    begin();
    c->fieldByName(QStringLiteral("PREZZO_CONV")).setAsCurrency(*ente);
  }
  // The total goes into both the list price and the discounted one, without applying the discount
  // as page 0 does.
  if (c->fieldByName(QStringLiteral("PREZZOSC")).asCurrency() != *totale) {
    begin();
    c->fieldByName(QStringLiteral("PREZZOSC")).setAsCurrency(*totale);
    c->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(*totale);
  }
  if (FieldText(c, "SIGLACONV") != EditSiglaConv->text().trimmed()) {
    begin();
    c->fieldByName(QStringLiteral("SIGLACONV")).setAsString(EditSiglaConv->text().trimmed());
  }
  if (!changed) return;
  try {
    c->post();
  } catch (...) {
    if (c->isEditing()) c->cancel();
    throw;
  }
  forceReload = true;
}

// On page 0 the prices were already posted at each choice, so what remains is a pending edit and
// the commit. After an error the dialog stays open.
void TCambiaPrezzoDlg::Ok() {
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  try {
    if (Pagina == 1) salvaPagina1();
    if (c->isEditing()) {
      c->post();
      forceReload = true;
    }
    if (db::Transaction* tr = c->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  accept();
}

// Prices chosen on page 0 are already posted, so cancelling writes the old ones back row by row
// instead of dropping an edit.
void TCambiaPrezzoDlg::Annulla() {
  ds::SqlDataSet* c = dmshared::IBClin(*dm);
  if (c->isEditing()) c->cancel();
  if (Pagina == 0 && !m_orig.isEmpty()) {
    // Every row repriced here gets back the price it had at the opening (its
    // attached rows included, which a single amount for all would not give).
    try {
      // Read again because the rows now hold the new prices, and the positions must belong to this
      // reading.
      const QList<TRiga> rows = righe();
      for (int i = 0; i < rows.size(); ++i) {
        const auto it = m_orig.constFind(rows[i].AUTOID);
        // Rows not repriced here, or already back at their old price, are left alone.
        if (it == m_orig.constEnd() || rows[i].PREZZO == *it) continue;
        c->setRecNo(m_positions[i]);
        c->edit();
        try {
          c->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(*it);
          c->fieldByName(QStringLiteral("PREZZOSC")).setAsCurrency(dmshared::ps(*dm).ScontaSingoloImporto(*it));
          c->post();
        } catch (...) {
          if (c->isEditing()) c->cancel();
          throw;
        }
        // Reverses the change made by contaPrezzo: a row going back from 100 to 80 takes the total
        // from 520 to 500.
        dmshared::ps(*dm).Preventivo += *it - rows[i].PREZZO;
      }
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
    // Returns the cursor to the opening row, also when a row could not be restored.
    c->setRecNo(m_current);
  }
  QDialog::reject();
}

namespace {

// Adapts the dialog to the interface the data module knows. ForceReload is meaningful after
// Execute, and can be true after a cancel too, when prices were written and then written back.
class CambiaPrezzoDialog : public ICambiaPrezzoDialog {
public:
  TCambiaPrezzoDlg dlg;
  void SetPage(int page) override { dlg.SetPage(page); }
  void SetCaption(const QString& caption) override { dlg.setWindowTitle(caption); }
  void SetNota(const QString& text) override { dlg.Label4->setText(text); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  bool ForceReload() const override { return dlg.forceReload; }
};

}  // namespace

void RegisterCambiaPrezzoDialog() {
  // A new dialog for each request, so the prices kept for Annulla never carry over from an earlier
  // one.
  DMDialogs().CambiaPrezzo = [] { return std::make_unique<CambiaPrezzoDialog>(); };
}
