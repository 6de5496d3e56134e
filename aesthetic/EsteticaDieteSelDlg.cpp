/*
 * Shows a list of diets that either returns the chosen one or, with tipo 1, manages the stored
 * models in place. ApriSelezioneDieta copies the entries from the chart, runs the dialog and
 * copies the list back. Items carry their number as item data, and operations find a diet by that
 * number rather than by its row. New and changed models pass through the diet form, which works on
 * the chart's shared EditorDieta, so that record is set aside and put back around it. tipo and
 * dsdiete must be set before the dialog runs.
 */
#include "EsteticaDieteSelDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "EsteticaDialogs.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDieteFrm.h"
#include "EsteticaDieteModelli.h"
#include "EsteticaDlg.h"
#include "Prompter.h"
#include "RichText.h"
#include "UnhandledError.h"

namespace {
constexpr int kRuoloNumero = Qt::UserRole + 1;
}

TEsteticaDieteSelDlg::TEsteticaDieteSelDlg(TCartelleEstetica& chart, QWidget* parent) : QDialog(parent), m_chart(chart) {
  setObjectName(QStringLiteral("EsteticaDieteSelDlg"));
  setWindowTitle(QStringLiteral("Seleziona Dieta"));
  resize(360, 420);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  auto button = [this](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    if (*hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  BtNuova = button("BtNuova", "+", "Nuova Dieta");
  BtElimina = button("BtElimina", "-", "Elimina Dieta");
  BtModifica = button("BtModifica", ":.:", "Modifica Dieta");
  BtOk = button("BtOk", "OK", "");
  BtAnnulla = button("BtAnnulla", "Annulla", "");
  // The food catalogue's command, handed on to the diet forms opened from here.
  BtAlimenti = button("BtAlimenti", "Alimenti", "");
  // Stays out of the layout and serves as a relay: the diet form's command clicks it from code,
  // and ApriSelezioneDieta connects that click to the chart.
  BtAlimenti->hide();
  for (QPushButton* b : {BtNuova, BtElimina, BtModifica}) b->setMaximumWidth(40);
  auto* comandi = new QHBoxLayout;
  for (QPushButton* b : {BtNuova, BtElimina, BtModifica}) comandi->addWidget(b);
  comandi->addStretch(1);
  comandi->addWidget(BtOk);
  comandi->addWidget(BtAnnulla);
  auto* v = new QVBoxLayout(this);
  v->addWidget(ListBox1, 1);
  v->addLayout(comandi);

  connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtNuova, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Nuova(); }); });
  connect(BtModifica, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Modifica(); }); });
  connect(BtElimina, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Elimina(); }); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (tipo == 1)
      ui::RunGuarded(windowTitle(), [this] { Modifica(); });
    else
      accept();
  });
}

void TEsteticaDieteSelDlg::showEvent(QShowEvent* e) {
  // Decided here and not in the constructor, because tipo is assigned only after construction.
  for (QPushButton* b : {BtNuova, BtElimina, BtModifica}) b->setVisible(tipo == 1);
  BtAnnulla->setVisible(tipo != 1);
  if (tipo == 1 || tipo == 2) setWindowTitle(QStringLiteral("Modelli di diete"));
  QDialog::showEvent(e);
}

void TEsteticaDieteSelDlg::Riempi(const QList<QPair<QString, int>>& voci, int scelta) {
  ListBox1->clear();
  for (const auto& v : voci) {
    auto* item = new QListWidgetItem(v.first, ListBox1);
    item->setData(kRuoloNumero, v.second);
    // With a repeated number the first match stays selected.
    if (v.second == scelta && !ListBox1->currentItem()) ListBox1->setCurrentItem(item);
  }
}

int TEsteticaDieteSelDlg::Scelta() const {
  const QListWidgetItem* i = ListBox1->currentItem();
  // An item can be current without being selected, for example after Ctrl+click, so both are
  // checked. Since 0 means no choice, a listed diet needs a number other than 0.
  return i && i->isSelected() ? i->data(kRuoloNumero).toInt() : 0;
}

QList<QPair<QString, int>> TEsteticaDieteSelDlg::Voci() const {
  QList<QPair<QString, int>> voci;
  for (int i = 0; i < ListBox1->count(); ++i) voci.append({ListBox1->item(i)->text(), ListBox1->item(i)->data(kRuoloNumero).toInt()});
  return voci;
}

int TEsteticaDieteSelDlg::NuovoProgressivo() const { return estetica::NuovoProgressivo(Voci()); }

// Both OK and the double click end here, so one check covers them. Returning without calling the
// base class keeps the dialog open; managing models needs no selection.
void TEsteticaDieteSelDlg::done(int r) {
  if (r == QDialog::Accepted && tipo != 1 && Scelta() == 0) {
    ui::showMessage(QStringLiteral("Selezionare una dieta dall'elenco"));
    return;
  }
  QDialog::done(r);
}

void TEsteticaDieteSelDlg::Nuova() { ModelloNelForm(0); }

void TEsteticaDieteSelDlg::Modifica() {
  if (const int n = Scelta()) ModelloNelForm(n);
}

void TEsteticaDieteSelDlg::Elimina() {
  const int n = Scelta();
  if (n == 0 || !dsdiete || !ui::confirm(QStringLiteral("Cancellare la dieta selezionata?"), ui::Button::No)) return;
  // The stored row goes first: if this throws, the item is still in the list.
  estetica::EliminaModelloDieta(*dsdiete, n);
  delete ListBox1->currentItem();
}

void TEsteticaDieteSelDlg::ModelloNelForm(int numero) {
  if (!dsdiete) return;
  // The chart's editor data serve the form; a diet form open behind keeps its own.
  struct Ripristina {
    TCartelleEstetica& c;
    TCartelleEstetica::TEditorDieta d;
    // Runs on cancel and on exceptions too. The guard is declared before the form and so destroyed
    // after it: the form never outlives the data it was opened on.
    ~Ripristina() { c.EditorDieta = d; }
  } ripristina{m_chart, m_chart.EditorDieta};
  m_chart.EditorDieta = TCartelleEstetica::TEditorDieta();
  m_chart.EditorDieta.idDieta = numero;
  m_chart.EditorDieta.data = QDate::currentDate();
  TEsteticaDieteFrm f(m_chart, this);
  f.idDieta = numero;
  f.PersonalizzaClick = [this] { BtAlimenti->click(); };
  f.ModoModello();
  f.setWindowState(f.windowState() | Qt::WindowMaximized);
  if (f.exec() != QDialog::Accepted) return;
  // The grid without notes; the notes only when they were changed.
  estetica::TAsgLoader loader;
  loader.asg = f.asg;
  estetica::TModelloDieta m;
  m.numero = numero;
  // Highest listed number plus 1: a list with 1, 2 and 5 proposes 6.
  m.proposto = NuovoProgressivo();
  m.nome = f.cxTextEditDescrizione->text();
  m.documento = loader.SalvaDieta();
  const QString rtf = QString::fromLatin1(richtext::WriteRtf(f.MemoDiete1->document()));
  // Notes that were changed to nothing still count as changed, so an empty document is passed on;
  // noteForm below is filled only when there is text.
  if (f.noteModificate()) m.note = rtf;
  if (!f.MemoDiete1->toPlainText().isEmpty()) m.noteForm = rtf;
  QString avviso;
  const int salvato = estetica::SalvaModelloDieta(*dsdiete, m, &avviso);
  if (!avviso.isEmpty()) ui::warning(avviso);
  QListWidgetItem* item = nullptr;
  for (int i = 0; numero != 0 && i < ListBox1->count() && !item; ++i)
    if (ListBox1->item(i)->data(kRuoloNumero).toInt() == numero) item = ListBox1->item(i);
  // A new model (numero 0) skips the search above and gets its own item here.
  if (!item) item = new QListWidgetItem(ListBox1);
  item->setText(m.nome);
  // The number returned can differ from the one edited: if model 4 was deleted elsewhere and is
  // stored again as 9, its item must carry 9, or the next change or deletion would aim at 4.
  item->setData(kRuoloNumero, salvato);
  ListBox1->setCurrentItem(item);
}

bool ApriSelezioneDieta(TCartelleEstetica& chart) {
  // Above the diet form when it asks ("da Prec.", "Modelli").
  QWidget* sopra = QApplication::activeModalWidget();
  TEsteticaDieteSelDlg dlg(chart, sopra ? sopra : &chart);
  dlg.tipo = chart.SelezioneDieta.tipo;
  dlg.dsdiete = chart.IBImpDieteElettro;
  dlg.dsalimenti = chart.kbmMemAlimenti;
  QObject::connect(dlg.BtAlimenti, &QPushButton::clicked, &dlg, [&chart] { chart.AdvGlowButton32Click(); });
  dlg.Riempi(chart.SelezioneDieta.voci, chart.SelezioneDieta.scelta);
  const bool ok = dlg.exec() == QDialog::Accepted;
  // Copied back after a cancel as well, because models added or deleted in the dialog are already
  // stored by then. Only the choice depends on OK.
  chart.SelezioneDieta.voci = dlg.Voci();
  if (ok) chart.SelezioneDieta.scelta = dlg.Scelta();
  return ok;
}

namespace {
// The constant exists only to run this lambda during static initialisation, which enters the
// dialog in the table under its class name.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaDieteSelDlg")] = [](TCartelleEstetica& chart) { return ApriSelezioneDieta(chart); };
  return true;
}();
}  // namespace
