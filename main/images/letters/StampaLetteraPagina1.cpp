// Page 1 "Da Emettere": the patient's letters and resources to issue.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "CollegaDlg.h"
#include "Commands.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "StampaLetteraDlg1.h"

// Shows the documents waiting to be issued to the patient and lets the user issue, edit, remove or
// add one. A click moves the model's current row, and ApriDocTemp then fills the title, the
// preview and the report from that row of IBDocTemp. ShownDocTemp keeps the IDDOC on display, with
// 0 for none, so that the same row isn't loaded twice. Rows with ICONA -5 are external resources:
// they have a link instead of a text and are issued by changing that mark, while letters go
// through the print command.
QWidget* TStampaLetteraDlg1::BuildPagina1() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("Page1"));
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(new QLabel(QStringLiteral("<b>Documenti da Emettere</b>"), page));
  GridDaEmettere = new QTableView(page);
  GridDaEmettere->setObjectName(QStringLiteral("GridDaEmettere"));
  ModelDaEmettere = new ds::DataSetModel(nullptr, this);
  // The order counts: the click handler tests column 2 (LINK), and column 4 (NOTE) is hidden
  // below.
  ModelDaEmettere->setColumns({QStringLiteral("DATA"), QStringLiteral("TITOLO"), QStringLiteral("LINK"), QStringLiteral("OP"),
                               QStringLiteral("NOTE"), QStringLiteral("EVIDENZIA")});
  ModelDaEmettere->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  ModelDaEmettere->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Documento"));
  ModelDaEmettere->setColumnLabel(QStringLiteral("LINK"), QStringLiteral("Visualizza"));
  ModelDaEmettere->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op."));
  ModelDaEmettere->setColumnLabel(QStringLiteral("NOTE"), QStringLiteral("Report di stampa"));
  ModelDaEmettere->setColumnLabel(QStringLiteral("EVIDENZIA"), QStringLiteral("Evidenzia"));
  GridDaEmettere->setModel(ModelDaEmettere);
  // Hidden after setModel, when the header has its sections. NOTE is still read by ApriDocTemp,
  // which takes the layout number from it.
  GridDaEmettere->setColumnHidden(4, true);
  GridDaEmettere->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridDaEmettere->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridDaEmettere->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(GridDaEmettere, 1);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  ButtonEmetti = button("ButtonEmetti", "Emetti", "Emetti il documento");
  ButtonModificaDaEmettere = button("ButtonModificaDaEmettere", "Modifica", "Modifica il testo del documento da emettere");
  ButtonRimuovi = button("ButtonRimuovi", "Rimuovi", "Rimuovi dai Documenti da emettere");
  ButtonAggiungi = button("ButtonAggiungi", "Aggiungi", "Aggiungi ai documenti da Emettere");
  bar->addStretch(1);
  lay->addLayout(bar);
  LabelDaEmettere = new QLabel(page);
  LabelDaEmettere->setObjectName(QStringLiteral("LabelDaEmettere"));
  lay->addWidget(LabelDaEmettere);
  RichDaEmettere = new QTextEdit(page);
  RichDaEmettere->setObjectName(QStringLiteral("RichDaEmettere"));
  RichDaEmettere->setReadOnly(true);
  lay->addWidget(RichDaEmettere, 2);

  connect(GridDaEmettere, &QTableView::clicked, this, [this](const QModelIndex& i) {
    // The row moves first, because the field reads below refer to the dataset's current record.
    ModelDaEmettere->setCurrentRow(i.row());
    // A resource opens just from its LINK cell; a click on another cell merely selects it.
    if (FieldText(dmshared::IBDocTemp(dm), "ICONA") == QLatin1String("-5") && i.column() == 2) {
      QString local;
      try {
        dmshared::ApriFilePdf(dm, FieldText(dmshared::IBDocTemp(dm), "LINK"), true, local);
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    }
    // With document 12 on display, a second click on 12 keeps the preview, while a click on 15
    // loads it.
    if (dmshared::IBDocTemp(dm)->fieldByName(QStringLiteral("IDDOC")).asInteger() != ShownDocTemp) ApriDocTemp();
  });
  connect(ButtonEmetti, &QPushButton::clicked, this, [this] { Emetti(); });
  connect(ButtonModificaDaEmettere, &QPushButton::clicked, this, [this] { ModificaTesto(1); });
  connect(ButtonRimuovi, &QPushButton::clicked, this, [this] { Rimuovi(); });
  connect(ButtonAggiungi, &QPushButton::clicked, this, [this] { Aggiungi(); });
  return page;
}

// The buttons are updated first, even during loading or with no row. The early return then leaves
// the preview and ShownDocTemp as they were, so callers that empty the list must clear them
// themselves.
void TStampaLetteraDlg1::ApriDocTemp() {
  ds::SqlDataSet* t = dmshared::IBDocTemp(dm);
  const bool row = t->active() && !t->isEmpty() && t->fieldByName(QStringLiteral("IDDOC")).asInteger() > 0;
  // The momodificalettere state of the operator blocks editing and removal, but issuing stays
  // possible.
  const bool mayEdit =
      row && !(dmshared::OPAv(dm) && dmshared::RecOpState(dm).State.contains(TOpState::momodificalettere));
  ButtonModificaDaEmettere->setEnabled(mayEdit);
  ButtonRimuovi->setEnabled(mayEdit);
  ButtonEmetti->setEnabled(row);
  if (isLoading || !row) return;
  ShownDocTemp = t->fieldByName(QStringLiteral("IDDOC")).asInteger();
  LabelDaEmettere->setText(FieldText(t, "TITOLO"));
  // A resource has no text. The buffer is emptied along with the view, since ModificaTesto(1)
  // would otherwise open the previous letter's text.
  if (FieldText(t, "ICONA") == QLatin1String("-5")) {
    RichDaEmettere->clear();
    RtfDaEmettere.clear();
    return;
  }
  CaricaPreview(RichDaEmettere, t->fieldByName(QStringLiteral("RTF")).asString().toUtf8());
  const QString note = FieldText(t, "NOTE");
  // NOTE may hold a layout number: "3" selects report 3 if another one is current. Empty or other
  // text fails the conversion and leaves the report alone.
  bool ok = false;
  const int layout = note.toInt(&ok);
  if (ok && layout != ComboReport->currentIndex()) ScegliReport(layout, false);
}

// Three rows give "Da Emettere (3)"; an empty or closed list gives the bare caption.
void TStampaLetteraDlg1::AggiornaCaptionDaEmettere() {
  const int n = dmshared::IBDocTemp(dm)->active() ? dmshared::IBDocTemp(dm)->recordCount() : 0;
  NavItem1->setText(n > 0 ? QStringLiteral("Da Emettere (%1)").arg(n) : QStringLiteral("Da Emettere"));
}

void TStampaLetteraDlg1::IBDocTempAfterDelete() { AggiornaCaptionDaEmettere(); }

void TStampaLetteraDlg1::Emetti() {
  ds::SqlDataSet* t = dmshared::IBDocTemp(dm);
  if (!t->active() || t->isEmpty()) return;
  if (FieldText(t, "ICONA") != QLatin1String("-5")) {
    // Brings the row's text and report into the window before printing, in case the current record
    // moved without a click.
    if (t->fieldByName(QStringLiteral("IDDOC")).asInteger() != ShownDocTemp) ApriDocTemp();
    dmshared::Command(dm, cmd::ActionStampa)->trigger();
    AggiornaCaptionDaEmettere();
    return;
  }
  if (!ui::confirm(QStringLiteral("Emettere la risorsa al paziente?"))) return;
  try {
    t->edit();
    // -4 marks a resource as issued; page 2 tests the same value to keep such rows from being
    // signed.
    t->fieldByName(QStringLiteral("ICONA")).setAsInteger(-4);
    t->post();
    // The list is read anew after the change, and the issued documents are refreshed if they are
    // open.
    t->close();
    t->open();
    if (dmshared::IBDoc(dm)->active()) dmshared::IBDoc(dm)->refresh();
  } catch (const std::exception& e) {
    // A failed post leaves the row in edit state, which has to be dropped before the dataset is
    // used again.
    if (t->isEditing()) t->cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaCaptionDaEmettere();
}

void TStampaLetteraDlg1::Rimuovi() {
  ds::SqlDataSet* t = dmshared::IBDocTemp(dm);
  if (!t->active() || t->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare il documento da emettere?"))) return;
  try {
    t->remove();
  } catch (const std::exception& e) {
    // On failure the row still exists, so its preview stays too.
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  RichDaEmettere->clear();
  RtfDaEmettere.clear();
  // Valid IDDOC values are above 0, so 0 means nothing shown. ApriDocTemp then loads the row that
  // became current or, on an empty list, just disables the buttons.
  ShownDocTemp = 0;
  ApriDocTemp();
}

void TStampaLetteraDlg1::Aggiungi() {
  Tstampalettera1collegaDlg d(this, dmshared::ConfigDatabase(dm));
  d.AllDoc();
  // GUID 0 means that the dialog was accepted with no document chosen.
  if (d.exec() != QDialog::Accepted || d.GUID() == 0) return;
  try {
    dmshared::AggiungiDocEmettere(dm, d.GUID(), false);
    // Moves to the last row, which ApriDocTemp below then displays.
    dmshared::IBDocTemp(dm)->last();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  AggiornaCaptionDaEmettere();
  ShownDocTemp = 0;
  ApriDocTemp();
}
