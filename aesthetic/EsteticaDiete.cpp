// The diet pages of the chart: the patient's diets (PRESCRIZIONI, IDTIPO 2) listed,
// shown read-only, made and changed through the diet editor, deleted; the diet
// print and its log; the pre-written diet documents.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>

#include "DataSet.h"
#include "DMShared.h"
#include "EsteticaDialogs.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDieteModelli.h"
#include "EsteticaDlg.h"
#include "IpcTypes.h"
#include "LMCommon.h"
#include "LmError.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RichText.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "UserRegistry.h"

namespace {

// Key of the user's store that holds the diet print options; ActionDieteStampaExecute reads and
// writes through this one constant, so a choice saved in one print is found again in the next.
const QString kChiaveDiete = QStringLiteral("\\software\\quor software\\lumetra\\Diete");
// Position is the contract: option i of the list exchanged with the print dialog is stored under
// name i. Inserting or reordering names shifts the saved choices, and the writing loop has its own
// bound of 5 that must change with this array.
const char* const kOpzioniStampa[] = {"stampaQ", "stampaC", "stampaN", "stampaA", "stampaM"};

// Database text ends up in labels that render rich text, so a description such as "A<B" must
// arrive as plain characters and not open a tag.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// Lifts read-only for the load and puts back whatever state the view had. The modified flag is
// cleared last, because filling the document would otherwise look like an edit by the user, and
// DietaNuovaModifica reads that flag to decide whether notes are stored.
void caricaRtf(QTextEdit* view, const QString& rtf) {
  const bool ro = view->isReadOnly();
  view->setReadOnly(false);
  richtext::ReadRtf(rtf, view->document());
  view->setReadOnly(ro);
  view->document()->setModified(false);
}

// The patient's diet `id` in IBDiete (empty when there is none).
void apriDieta(TCartelleEstetica& w, int id) {
  // IBDiete is shared by the methods of this chart: opening a diet here drops the record that was
  // open before, so a caller must have read what it needs from it first.
  w.IBDiete->close();
  // The patient comes from the current DSAN record, so a patient has to be open when this is
  // called.
  w.IBDiete->setParam(QStringLiteral("codice_cliente"), w.DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
  w.IBDiete->setParam(QStringLiteral("ID"), id);
  w.IBDiete->open();
}

// Scope guard for a shared dataset: on each way out, an exception included, it drops a half-filled
// edit and then closes. It also runs after an explicit close() in the same method, and the cancel
// has to come before the close.
struct Chiudi {
  ds::DataSet* d;
  ~Chiudi() {
    if (d->isEditing()) d->cancel();
    d->close();
  }
};

}  // namespace

// Rebuilds the list of diet links in one pass over IBSQLCountDiete. With a == 0 the selection is
// cleared and the first diary and first plan found are shown; with a > 0 that diet is named in the
// label of its kind and the grids are left alone.
void TCartelleEstetica::AggiornaDiete(int a) {
  // Nothing is refreshed while another tab is in front, so a change made meanwhile shows only
  // after a further call.
  if (AdvOfficePager->currentWidget() != Pages.value(8) || !PazienteAperto()) return;
  // 1.
  if (a == 0) {
    AdvPanelDiete->clear();
    for (QLabel* l : {LabelDieteDiarioSel, LabelDietePianoSel}) {
      l->clear();
      // Tag 0 on a label means that no diet of that kind is selected; AggiornaAzioniDiete and
      // ActionDieteDelExecute both go by it.
      l->setProperty("Tag", 0);
    }
  }
  // 2.
  const int paziente = DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  IBSQLCountDiete->close();
  IBSQLCountDiete->setParam(QStringLiteral("codice_cliente"), paziente);
  IBSQLCountDiete->open();
  Chiudi chiudi{IBSQLCountDiete};
  // Reset before the scan, so a patient without a print log ends with 0 and does not inherit the
  // log ID of the patient shown before.
  PageDietePrecomp->setProperty("Tag", 0);
  // 3.
  QString links;
  // IDs of the first row of each kind, 0 for none. First counts as latest, which holds only as
  // long as the query returns the newest rows first.
  int diario = 0, piano = 0, precomp = 0;
  for (IBSQLCountDiete->first(); !IBSQLCountDiete->eof(); IBSQLCountDiete->next()) {
    const int id = IBSQLCountDiete->fieldByName(QStringLiteral("ID")).asInteger();
    // 0 stands for "no diet" in the tags and in the editor, so a row without a positive ID could
    // not be selected or changed.
    if (id <= 0) continue;
    const QString tipo = IBSQLCountDiete->fieldByName(QStringLiteral("TIPO")).asString();
    const QString data = IBSQLCountDiete->fieldByName(QStringLiteral("DATA")).asString();
    // The print log is stored among the diets but is no diet: it gets no link, and its first row
    // is kept for the log page.
    if (tipo == QLatin1String("Precomp")) {
      if (!precomp) precomp = id;
      continue;
    }
    if (tipo == QLatin1String("Piano")) {
      // The ID goes in first and the two texts in a single arg() call, which replaces both places
      // in one pass; a percent sign inside the data is therefore not taken for a placeholder.
      links += QStringLiteral("<a href=\"%1\"><b>%2 %3</b></a>").arg(id).arg(esc(data), esc(tipo));
      if (!piano) piano = id;
    } else {
      links += QStringLiteral("<a href=\"%1\">%2 %3</a>").arg(id).arg(esc(data), esc(tipo));
      if (!diario) diario = id;
    }
    links += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    // Done inside the scan because date and description are at hand here; the label of the other
    // kind keeps its selection.
    if (a > 0 && id == a) {
      QLabel* l = tipo == QLatin1String("Piano") ? LabelDietePianoSel : LabelDieteDiarioSel;
      l->setText(QStringLiteral("&nbsp;Selezionato&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"%1\">%2 %3</a>")
                     .arg(id)
                     .arg(esc(data), esc(IBSQLCountDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString())));
      l->setProperty("Tag", id);
    }
  }
  IBSQLCountDiete->close();
  // The print log: its text in the log view, its ID with its page.
  if (precomp) {
    PageDietePrecomp->setProperty("Tag", precomp);
    apriDieta(*this, precomp);
    // The earlier value is restored instead of false, so a caller that had already raised
    // isOperating finds it still raised.
    const bool was = isOperating;
    isOperating = true;
    if (!IBDiete->isEmpty()) caricaRtf(MemoPrecomp, IBDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString());
    MemoPrecomp->setProperty("Tag", 0);
    isOperating = was;
    // Closed here because MostraDieta below opens the same dataset for another record.
    IBDiete->close();
  }
  // 4.
  if (!links.isEmpty())
    AdvPanelDiete->setText(QStringLiteral("<span style=\"margin-left:100px\">Diete&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span>") +
                           links);
  // 5. The latest diary, then the latest plan.
  if (a == 0) {
    // Showing a diet parses its stored document, which can throw; the links built above must
    // survive one damaged diet.
    try {
      // MostraDieta switches the page, so when the patient has both kinds the plan, shown second,
      // is the one left in front.
      if (diario) MostraDieta(diario);
      if (piano) MostraDieta(piano);
    } catch (const std::exception&) {
      // The list stays as built.
    }
  }
  // Must come after the tags are settled, since the actions are derived from them.
  AggiornaAzioniDiete();
}

// Loads one diet into the page of its kind: the record decides the page, the page is cleared, then
// grid, notes, label and tags are filled. An ID without a record clears the selection of the diary
// page.
void TCartelleEstetica::MostraDieta(int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Qt stacks override cursors, so each one set needs its own restore; the destructor gives it
  // even when loading throws.
  struct Cursore {
    ~Cursore() { QApplication::restoreOverrideCursor(); }
  } cursore;
  // 1.
  apriDieta(*this, id);
  Chiudi chiudi{IBDiete};
  // 2.
  const bool diario = IBDiete->isEmpty() || IBDiete->fieldByName(QStringLiteral("TIPO")).asString() == QLatin1String("Diario");
  const int pagina = diario ? 0 : 1;
  QLabel* label = diario ? LabelDieteDiarioSel : LabelDietePianoSel;
  QTableWidget* grid = diario ? asgDiario : asgPiano;
  QTextEdit* memo = diario ? MemoDiario : MemoPiano;
  AdvOfficePagerDiete->setCurrentIndex(pagina);
  // 3.
  PulisciDieta(pagina);
  (diario ? PanelDieteDiario : PanelDietePiano)->show();
  // 4.
  if (!IBDiete->isEmpty() && IBDiete->fieldByName(QStringLiteral("ID")).asInteger() > 0) {
    const QString documento = IBDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
    if (!documento.isEmpty()) {
      // The loader is handed kbmMemAlimenti, so the foods must be in memory before CaricaDieta
      // runs.
      CaricaAlimenti();
      estetica::TAsgLoader loader;
      loader.asg = grid;
      loader.dsAlimenti = kbmMemAlimenti;
      loader.CaricaDieta(documento);
      estetica::AdattaColonneDieta(grid);
    }
    // PulisciDieta has already emptied the notes, so a diet without any needs no further step.
    if (const QString note = IBDiete->fieldByName(QStringLiteral("DIAGNOSI")).asString(); !note.isEmpty()) caricaRtf(memo, note);
    const QString dottore = IBDiete->fieldByName(QStringLiteral("DOTTORE")).asString();
    label->setText(QStringLiteral("&nbsp;&nbsp;Data: %1 Descrizione: %2 Op: %3")
                       .arg(esc(IBDiete->fieldByName(QStringLiteral("DATA")).asString()),
                            esc(IBDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString()), esc(dottore)));
    // Label and grid carry the same ID on purpose: the label's tag enables the actions and names
    // the diet to delete, the grid's tag is the diet that DietaNuovaModifica opens. Set both or
    // neither.
    label->setProperty("Tag", id);
    grid->setProperty("Tag", id);
    // Moves the shared operator list to the operator of this diet; the list may be absent or
    // closed, and then the diet is still shown.
    if (ds::DataSet* op = Source(QStringLiteral("DSOperatori")); op && op->active())
      op->locate(QStringLiteral("SIGLA"), dottore);
  } else if (label->property("Tag").toInt() > 0) {
    // 5.
    label->clear();
    label->setProperty("Tag", 0);
    // The first clearing may have been skipped because the panel was still hidden; now that it is
    // shown, this one takes effect.
    PulisciDieta(pagina);
  }
  AggiornaAzioniDiete();
}

// Clears page 0 (diary), 1 (plan) or 2 (print log); -1 clears all three and also hides the two
// diet panels.
void TCartelleEstetica::PulisciDieta(int pagina) {
  const struct {
    int n;
    QWidget* panel;
    QTableWidget* grid;
    QTextEdit* memo;
  } pages[] = {{0, PanelDieteDiario, asgDiario, MemoDiario}, {1, PanelDietePiano, asgPiano, MemoPiano}};
  for (const auto& p : pages) {
    if (pagina != p.n && pagina != -1) continue;
    // A hidden panel is taken as empty already, so whoever hides one must clear it first, as
    // ActionDieteDelExecute does. isHidden() is true only for a panel hidden explicitly: one that
    // is merely on a tab not in front still gets cleared.
    if (!p.panel->isHidden() || pagina == -1) {
      estetica::InizializzaGrigliaDieta(p.grid);
      estetica::AdattaColonneDieta(p.grid);
      // With 0 here, DietaNuovaModifica(false) finds nothing to change and returns.
      p.grid->setProperty("Tag", 0);
      p.memo->clear();
      p.memo->document()->setModified(false);
    }
    if (pagina == -1) p.panel->hide();
  }
  if (pagina == 2 || pagina == -1) {
    const bool was = isOperating;
    isOperating = true;
    MemoPrecomp->clear();
    MemoPrecomp->setProperty("Tag", 0);
    PageDietePrecomp->setProperty("Tag", 0);
    isOperating = was;
  }
}

// Derives the enabled state from the page, the label tags and the editor. On the print log page
// with a patient open, for instance, adding, changing and deleting are off and printing is on.
// Call it after each change of a tag or of EditorDieta.aperto.
void TCartelleEstetica::AggiornaAzioniDiete() {
  // The other three actions are used below on the strength of this one test, so they have to be
  // created together.
  if (!ActionDieteAdd) return;
  const bool paz = PazienteAperto();
  const int pagina = AdvOfficePagerDiete->currentIndex();
  const bool dieta = pagina == 0 || pagina == 1;
  QLabel* label = pagina == 0 ? LabelDieteDiarioSel : LabelDietePianoSel;
  // On page 2 the label picked above is the plan's, but "dieta" is false and its tag does not
  // count.
  const bool mostrata = dieta && label->property("Tag").toInt() > 0;
  ActionDieteAdd->setEnabled(paz && dieta);
  ActionDieteMod->setEnabled(paz && mostrata);
  ActionDieteDel->setEnabled(paz && mostrata);
  // An open editor can be printed whatever the page behind it shows.
  ActionDieteStampa->setEnabled(EditorDieta.aperto || (paz && (mostrata || pagina == 2)));
}

// Runs the editor on a new or the shown diet and stores the result. EditorDieta is the channel:
// defaults go in, the dialog puts its grid, notes and form values there, and after OK they are
// turned into a document, shown on the page, written to IBDiete and listed again.
void TCartelleEstetica::DietaNuovaModifica(bool nuova) {
  if (!PazienteAperto()) return;
  // 1.
  const int pagina = AdvOfficePagerDiete->currentIndex();
  // Any page but 0 means the plan here; the print log page is kept out by AggiornaAzioniDiete,
  // which enables adding and changing on pages 0 and 1 only.
  QTableWidget* grid = pagina == 0 ? asgDiario : asgPiano;
  QTextEdit* memo = pagina == 0 ? MemoDiario : MemoPiano;
  const int id = nuova ? 0 : grid->property("Tag").toInt();
  if (!nuova && id == 0) return;
  // 2.
  CaricaAlimenti();
  kbmMemAlimenti->first();
  // 3.
  EditorDieta = TEditorDieta();
  EditorDieta.idDieta = id;
  EditorDieta.tipo = pagina == 1 ? 1 : 0;
  // Defaults for a new diet; for an existing one CaricaDieta replaces date, description, operator
  // and type with the stored ones.
  EditorDieta.data = QDate::currentDate();
  EditorDieta.operatore = cxDBExtLookupComboBoxOp ? cxDBExtLookupComboBoxOp->currentText() : QString();
  EditorDieta.aperto = true;
  // The steps after the dialog still read EditorDieta.asg and EditorDieta.note, so those widgets
  // must outlive the dialog call. This guard drops the pointers at the very end and recomputes the
  // actions with "aperto" already false.
  struct Fine {
    TCartelleEstetica* w;
    ~Fine() {
      w->EditorDieta.aperto = false;
      w->EditorDieta.asg = nullptr;
      w->EditorDieta.note = nullptr;
      w->EditorDieta.descrizioneBox = nullptr;
      w->AggiornaAzioniDiete();
    }
  } fine{this};
  // 4. The editor fills its own grid and notes (through CaricaDieta for a diet shown).
  if (!ApriDialogoEstetica(QStringLiteral("TEsteticaDieteFrm"), *this) || !EditorDieta.asg) return;
  // a.
  estetica::TAsgLoader editor;
  editor.asg = EditorDieta.asg;
  editor.dsAlimenti = kbmMemAlimenti;
  // The same text is shown on the page and stored in DESCRIZIONE, so the view and the record
  // cannot differ.
  const QString documento = editor.SalvaDieta();
  // b.
  PulisciDieta(pagina);
  estetica::TAsgLoader vista;
  vista.asg = grid;
  vista.dsAlimenti = kbmMemAlimenti;
  vista.CaricaDieta(documento);
  estetica::AdattaColonneDieta(grid);
  // c.
  apriDieta(*this, EditorDieta.idDieta);
  Chiudi chiudi{IBDiete};
  // An ID whose record is no longer there is also appended as a new diet, so the work done in the
  // editor is kept.
  if (EditorDieta.idDieta == 0 || IBDiete->isEmpty()) {
    IBDiete->append();
    IBDiete->fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBDiete->fieldByName(QStringLiteral("IDTIPO")).setAsInteger(2);
  } else {
    IBDiete->edit();
  }
  // d.
  IBDiete->fieldByName(QStringLiteral("DATA")).setAsDate(EditorDieta.data);
  IBDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).setAsString(EditorDieta.descrizione);
  IBDiete->fieldByName(QStringLiteral("DOTTORE")).setAsString(EditorDieta.operatore);
  IBDiete->fieldByName(QStringLiteral("TIPO")).setAsString(EditorDieta.tipo == 1 ? QStringLiteral("Piano") : QStringLiteral("Diario"));
  IBDiete->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(documento);
  // e.
  if (EditorDieta.note && (EditorDieta.noteModificate || EditorDieta.note->document()->isModified())) {
    // RTF is written as bytes; Latin-1 turns each byte into the character of the same code, so
    // nothing is lost on the way to the text field. Unchanged notes leave DIAGNOSI untouched.
    const QByteArray rtf = richtext::WriteRtf(EditorDieta.note->document());
    caricaRtf(memo, QString::fromLatin1(rtf));
    IBDiete->fieldByName(QStringLiteral("DIAGNOSI")).setAsString(QString::fromLatin1(rtf));
  }
  // f.
  IBDiete->post();
  // Read after the post: for a new diet EditorDieta.idDieta is still 0, and the record's own ID is
  // what the grid and the list need.
  const int salvata = IBDiete->fieldByName(QStringLiteral("ID")).asInteger();
  grid->setProperty("Tag", salvata);
  // Closed before AggiornaDiete, which may open IBDiete again for the print log.
  IBDiete->close();
  (pagina == 0 ? PanelDieteDiario : PanelDietePiano)->show();
  // g.
  AggiornaDiete(salvata);
}

// Deletes the diet named in the label of the current page. The record is opened before the
// question, so that the user confirms what is stored now and not what the label says.
void TCartelleEstetica::ActionDieteDelExecute() {
  QLabel* label = AdvOfficePagerDiete->currentIndex() != 0 ? LabelDietePianoSel : LabelDieteDiarioSel;
  const int id = label->property("Tag").toInt();
  if (id <= 0) return;
  apriDieta(*this, id);
  Chiudi chiudi{IBDiete};
  if (IBDiete->isEmpty()) return;
  QString nome = IBDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString();
  // A plan without a description is announced as "Piano alimentare".
  if (nome.isEmpty()) nome = IBDiete->fieldByName(QStringLiteral("TIPO")).asString() + QStringLiteral(" alimentare");
  if (!ui::confirm(QStringLiteral("Cancellare il record: %1 del %2?").arg(nome, IBDiete->fieldByName(QStringLiteral("DATA")).asString()),
                   ui::Button::No))
    return;
  IBDiete->remove();
  IBDiete->close();
  label->clear();
  label->setProperty("Tag", 0);
  const int pagina = AdvOfficePagerDiete->currentIndex() != 0 ? 1 : 0;
  // Clearing comes before hiding, because PulisciDieta skips a hidden panel.
  PulisciDieta(pagina);
  (pagina == 0 ? PanelDieteDiario : PanelDietePiano)->hide();
  // With 0 the next remaining diary and plan are shown, and MostraDieta brings a panel hidden here
  // back if it has something for it.
  AggiornaDiete(0);
}

// Source of an import by tag: 0 another diet of the patient, 1 management of the models, 2 a model
// for the editor, 3 a file. SelezioneDieta is the channel to the selection dialog: "voci" holds
// the text and ID pairs offered, "scelta" the ID picked.
void TCartelleEstetica::DietaPrecClick(int tag) {
  SelezioneDieta = TSelezioneDieta();
  SelezioneDieta.tipo = tag;
  if (tag == 0) {
    // "da Prec.": another diet of the patient (not the one being edited, not the print log).
    if (!EditorDieta.aperto) return;
    IBSQLCountDiete->close();
    IBSQLCountDiete->setParam(QStringLiteral("codice_cliente"), DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger());
    IBSQLCountDiete->open();
    Chiudi chiudi{IBSQLCountDiete};
    for (IBSQLCountDiete->first(); !IBSQLCountDiete->eof(); IBSQLCountDiete->next()) {
      const int id = IBSQLCountDiete->fieldByName(QStringLiteral("ID")).asInteger();
      const QString tipo = IBSQLCountDiete->fieldByName(QStringLiteral("TIPO")).asString();
      if (id <= 0 || id == EditorDieta.idDieta || tipo == QLatin1String("Precomp")) continue;
      QString testo = IBSQLCountDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString();
      if (testo.isEmpty()) testo = tipo + QStringLiteral(" alimentare");
      // An entry reads, for example, "Diario alimentare del 05/03/2024" when the diet has no
      // description.
      SelezioneDieta.voci.append({testo + QStringLiteral(" del ") + IBSQLCountDiete->fieldByName(QStringLiteral("DATA")).asString(), id});
    }
    IBSQLCountDiete->close();
    if (SelezioneDieta.voci.isEmpty()) {
      ui::showMessage(QStringLiteral("Non ci sono diete precedenti da cui importare i dati"));
      return;
    }
    SelezioneDieta.scelta = SelezioneDieta.voci.first().second;
    // Called with soloBlob, so grid and notes are replaced while the editor keeps its own date,
    // description, operator and type.
    if (ApriDialogoEstetica(QStringLiteral("TEsteticaDieteSelDlg"), *this) && EditorDieta.aperto)
      CaricaDieta(SelezioneDieta.scelta, EditorDieta.asg, EditorDieta.note, EditorDieta, true, false);
    return;
  }
  if (tag == 1 || tag == 2) {
    // "Diete Modello" (managed by the dialog) and "Modelli" (one picked for the editor).
    CaricaAlimenti();
    IBImpDieteElettro->close();
    IBImpDieteElettro->setParam(QStringLiteral("ID"), estetica::kModelliDieteId);
    IBImpDieteElettro->open();
    {
      // The block ends before the dialog opens, because CaricaDieta opens this same dataset again
      // afterwards.
      Chiudi chiudi{IBImpDieteElettro};
      for (IBImpDieteElettro->first(); !IBImpDieteElettro->eof(); IBImpDieteElettro->next())
        SelezioneDieta.voci.append({IBImpDieteElettro->fieldByName(QStringLiteral("TIPO2")).asString(),
                                    IBImpDieteElettro->fieldByName(QStringLiteral("PROGRESSIVO")).asInteger()});
    }
    // Unlike the earlier diets, an empty list still opens the dialog, which is also where the
    // models are managed.
    if (!SelezioneDieta.voci.isEmpty()) SelezioneDieta.scelta = SelezioneDieta.voci.first().second;
    if (ApriDialogoEstetica(QStringLiteral("TEsteticaDieteSelDlg"), *this) && tag == 2 && EditorDieta.aperto) {
      CaricaDieta(SelezioneDieta.scelta, EditorDieta.asg, EditorDieta.note, EditorDieta, false, true);
      // The model's name into the open form's description.
      if (QLineEdit* box = EditorDieta.descrizioneBox) box->setText(EditorDieta.descrizione.left(box->maxLength()));
    }
    return;
  }
  if (tag != 3 || !EditorDieta.aperto || !EditorDieta.asg) return;
  // "da File": an exported diet into the editor's grid and notes.
  const QString file = ui::openFileName(QString(), QStringLiteral("File XML (*.xml)"));
  if (file.isEmpty()) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(file));
  const QByteArray bytes = in.readAll();
  QDomDocument doc;
  // Both text that is not XML and XML with another root end here, before anything in the editor is
  // touched.
  if (!doc.setContent(bytes) || doc.documentElement().tagName() != QLatin1String("Dieta")) {
    ui::showMessage(QStringLiteral("Il file selezionato non è una dieta esportata"));
    return;
  }
  // Written out again from the parsed document: the parser has dealt with the file's encoding, and
  // the loader gets plain Unicode text.
  const QString testo = doc.toString();
  {
    // Tried on a grid of its own first: a damaged diet leaves the editor's grid as it was.
    QTableWidget prova;
    estetica::InizializzaGrigliaDieta(&prova);
    // No foods are given to the trial: its grid is thrown away, and all that matters is whether
    // the document can be read.
    estetica::TAsgLoader p;
    p.asg = &prova;
    p.CaricaDieta(testo);
  }
  estetica::InizializzaGrigliaDieta(EditorDieta.asg);
  estetica::TAsgLoader loader;
  loader.asg = EditorDieta.asg;
  loader.dsAlimenti = kbmMemAlimenti;
  loader.CaricaDieta(testo);
  // Without a MemoDieta element the text is empty, and the editor keeps the notes it has.
  const QString note = doc.documentElement().firstChildElement(QStringLiteral("MemoDieta")).text();
  // An exported diet carries its notes as plain text.
  if (!note.isEmpty() && EditorDieta.note) {
    if (richtext::IsRtf(note))
      caricaRtf(EditorDieta.note, note);
    else
      EditorDieta.note->setPlainText(note);
  }
}

// Fills a grid and notes, either of which may be null. For a model, id is its PROGRESSIVO and only
// the description in d is set; for a patient's diet, id is the record ID, and soloBlob restricts
// the load to grid and notes.
void TCartelleEstetica::CaricaDieta(int id, QTableWidget* asg, QTextEdit* MemoDiete, TEditorDieta& d, bool soloBlob,
                                    bool isModello) {
  if (isModello) {
    IBImpDieteElettro->close();
    IBImpDieteElettro->setParam(QStringLiteral("ID"), estetica::kModelliDieteId);
    IBImpDieteElettro->open();
    Chiudi chiudi{IBImpDieteElettro};
    if (!IBImpDieteElettro->locate(QStringLiteral("PROGRESSIVO"), id)) return;
    d.descrizione = IBImpDieteElettro->fieldByName(QStringLiteral("TIPO2")).asString();
    if (const QString doc = estetica::TestoModello(*IBImpDieteElettro, QStringLiteral("STRUCT_1")); !doc.isEmpty() && asg) {
      // Read whole on a grid of its own first: a damaged model leaves the grid as it was.
      QTableWidget prova;
      estetica::InizializzaGrigliaDieta(&prova);
      estetica::TAsgLoader p;
      p.asg = &prova;
      p.CaricaDieta(doc);
      estetica::InizializzaGrigliaDieta(asg);
      estetica::TAsgLoader loader;
      loader.asg = asg;
      loader.CaricaDieta(doc);
    }
    if (const QString note = estetica::TestoModello(*IBImpDieteElettro, QStringLiteral("STRUCT_2")); !note.isEmpty() && MemoDiete) {
      // Loaded into an open patient diet they count as changed, so that its OK stores them
      // (a model opened in its own form clears the flag once shown).
      caricaRtf(MemoDiete, note);
    }
    return;
  }
  apriDieta(*this, id);
  Chiudi chiudi{IBDiete};
  if (IBDiete->isEmpty()) return;
  if (const QString doc = IBDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString(); !doc.isEmpty() && asg) {
    // An import replaces a grid that may have rows. On a full load the grid is not reset here, so
    // the caller has to hand over one already initialised.
    if (soloBlob) estetica::InizializzaGrigliaDieta(asg);
    estetica::TAsgLoader loader;
    loader.asg = asg;
    loader.dsAlimenti = kbmMemAlimenti;
    loader.CaricaDieta(doc);
  }
  const QString note = IBDiete->fieldByName(QStringLiteral("DIAGNOSI")).asString();
  if (!soloBlob) {
    // A diet stored without a date leaves the date already in d, which DietaNuovaModifica set to
    // today.
    if (!IBDiete->fieldByName(QStringLiteral("DATA")).isNull()) d.data = IBDiete->fieldByName(QStringLiteral("DATA")).asDate();
    d.descrizione = IBDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString();
    d.operatore = IBDiete->fieldByName(QStringLiteral("DOTTORE")).asString();
    const QString tipo = IBDiete->fieldByName(QStringLiteral("TIPO")).asString();
    // A diet without a type takes the page it was opened from; otherwise "Piano" gives 1 and any
    // other text 0.
    d.tipo = tipo.isEmpty() ? AdvOfficePagerDiete->currentIndex() : (tipo == QLatin1String("Piano") ? 1 : 0);
  }
  if (MemoDiete) {
    caricaRtf(MemoDiete, note);
  }
}

// ---------------------------------------------------------------- printing

void TCartelleEstetica::ActionDieteStampaExecute() {
  // Passed by address in the message below, so it has to be a variable that is still alive while
  // the message is handled.
  TLMVarCommon rec = ReportRecord();
  // 1.
  SendMain(MsgFiglioDisattivato, 0, ipc::LPARAM(&rec));
  // Sends the activation that pairs with the message above on each way out, a throwing dialog
  // included. It also lowers StampaDietaAperta, so that a later print is not logged as a diet.
  struct Riattiva {
    TCartelleEstetica* w;
    ~Riattiva() {
      w->StampaDietaAperta = false;
      TLMVarCommon r = w->ReportRecord();
      w->SendMainMessage(MsgFiglioAttivato, 0, ipc::LPARAM(&r));
      w->CaricaMenuReport();  // the template menu the print dialog borrowed
    }
  } riattiva{this};
  // Fixed before the dialog opens: logging and archiving go by this page, not by the tab in front
  // when they run.
  StampaDietaPagina = AdvOfficePagerDiete->currentIndex();
  // 3. The kind: a template's STAMPA + 1 on "Diete precompilate", else 0.
  StampaDietaTipo = !EditorDieta.aperto && StampaDietaPagina == 2 && IBDocDiete->active() && !IBDocDiete->isEmpty()
                             ? IBDocDiete->fieldByName(QStringLiteral("STAMPA")).asInteger() + 1
                             : 0;
  if (StampaDietaPagina == 2)
    if (ds::DataSet* op = Source(QStringLiteral("DSOperatori")); op && op->active())
      op->locate(QStringLiteral("SIGLA"), cxExtLookupComboBoxOp->currentText());
  // 7. The options of kind 0 from the user's store; failures keep the defaults.
  QList<bool> opzioni;
  // Kept in a local, so that the choice is saved under the same condition under which it was read.
  const int tipoStampa = StampaDietaTipo;
  if (tipoStampa == 0) {
    CaricaAlimenti();
    try {
      settings::UserRegistry reg;
      if (reg.OpenKey(kChiaveDiete, false))
        for (const char* v : kOpzioniStampa) opzioni << reg.ReadBool(QString::fromLatin1(v));
    } catch (...) {
      // A failure half way would leave a short list with options missing; an empty one tells the
      // dialog to use its defaults.
      opzioni.clear();
    }
  }
  // 8. The dialog takes the options and gives back its choice in the same property.
  setProperty("OpzioniStampaDieta", QVariant::fromValue(opzioni));
  StampaDietaAperta = true;
  const bool ok = ApriDialogoEstetica(QStringLiteral("TEsteticaDieteStampaDlg"), *this);
  // 9.
  if (tipoStampa == 0 && ok) {
    try {
      settings::UserRegistry reg;
      const QList<bool> scelte = property("OpzioniStampaDieta").value<QList<bool>>();
      if (reg.OpenKey(kChiaveDiete, true))
        for (int i = 0; i < 5 && i < scelte.size(); ++i) reg.WriteBool(QString::fromLatin1(kOpzioniStampa[i]), scelte[i]);
    } catch (...) {
    }
  }
}

// Adds one line to the print log, such as "05/03/2024 Stampato Piano Alimentare", and stores the
// log at once. Outside a diet print it does nothing.
void TCartelleEstetica::StampaDietaEseguita() {
  if (!StampaDietaAperta) return;
  QString line = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ');
  if (StampaDietaPagina == 2)
    line += QStringLiteral("Stampato precompilato tipo %1 file: %2")
                .arg(IBDocDiete->active() ? IBDocDiete->fieldByName(QStringLiteral("TIPO")).asString() : QString(),
                     IBDocDiete->active() ? IBDocDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString() : QString());
  else if (StampaDietaPagina == 1)
    line += QStringLiteral("Stampato Piano Alimentare");
  else
    line += QStringLiteral("Stampato Diario Alimentare");
  MemoPrecomp->append(line);
  // The tag passes the ID of the existing log, 0 if there is none, and takes the returned one, so
  // that the next print goes on with the same record.
  const int id = SalvaDietaPrecompilata(MemoPrecomp, PageDietePrecomp->property("Tag").toInt(),
                                        DSAN->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger(), *IBDiete);
  PageDietePrecomp->setProperty("Tag", id);
}

// Puts type and title on the current DSDoc record, the archived copy of the print. Pre-written
// documents supply both themselves; a diary or plan uses its kind and its description.
void TCartelleEstetica::StampaDietaArchiviata() {
  if (!StampaDietaAperta) return;
  ds::DataSet* doc = Source(QStringLiteral("DSDoc"));
  if (!doc || !doc->active()) return;
  QString tipo, titolo;
  if (StampaDietaPagina == 2 && IBDocDiete->active() && !IBDocDiete->isEmpty()) {
    tipo = IBDocDiete->fieldByName(QStringLiteral("TIPO")).asString();
    titolo = IBDocDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  } else {
    // A printed diary or plan: its kind as type, its description as title.
    QLabel* label = StampaDietaPagina == 1 ? LabelDietePianoSel : LabelDieteDiarioSel;
    tipo = StampaDietaPagina == 1 ? QStringLiteral("Piano Alimentare") : QStringLiteral("Diario Alimentare");
    const int id = label->property("Tag").toInt();
    if (id > 0) {
      apriDieta(*this, id);
      if (!IBDiete->isEmpty()) titolo = IBDiete->fieldByName(QStringLiteral("ALTRI_DISPOSITIVI")).asString();
      IBDiete->close();
    }
    // A diet without a description, or no diet selected, is filed under its kind.
    if (titolo.isEmpty()) titolo = tipo;
  }
  // The record may already be in edit, and then the pending changes are posted together with these
  // two fields.
  if (!doc->isEditing()) doc->edit();
  doc->fieldByName(QStringLiteral("Tipo")).setAsString(tipo);
  doc->fieldByName(QStringLiteral("Titolo")).setAsString(titolo);
  doc->post();
}

// Shows the current pre-written document. The first call opens the dataset and makes the method
// its own scroll handler, so that later moves refresh the view.
void TCartelleEstetica::MostraDocDiete() {
  if (!IBDocDiete->active()) {
    IBDocDiete->open();
    // Set after open(), so that opening does not call back into this method before it has
    // finished.
    IBDocDiete->afterScroll = [this](ds::DataSet&) { MostraDocDiete(); };
  }
  if (!IBDocDiete->isEmpty()) {
    HTMLabelDocSel->setText(QStringLiteral("Selezionato <b>%1</b> di tipo <i>%2</i>")
                                .arg(esc(IBDocDiete->fieldByName(QStringLiteral("DESCRIZIONE")).asString()),
                                     esc(IBDocDiete->fieldByName(QStringLiteral("TIPO")).asString())));
    // A text that is not rich text leaves the view as it was.
    const QString testo = IBDocDiete->fieldByName(QStringLiteral("TESTO")).asString();
    if (richtext::IsRtf(testo)) caricaRtf(MemoDietaPrecomp, testo);
  }
  if (cxExtLookupComboBoxOp->count() == 0)
    if (ds::DataSet* op = Source(QStringLiteral("DSOperatori")); op && op->active()) {
      // The operator list is shared, so the walk through it must end on the record it started
      // from.
      const ds::Bookmark b = op->bookmark();
      for (op->first(); !op->eof(); op->next()) cxExtLookupComboBoxOp->addItem(op->fieldByName(QStringLiteral("SIGLA")).asString());
      if (op->bookmarkValid(b)) op->gotoBookmark(b);
    }
  // Runs on each scroll too, so an operator picked by hand gives way to the chart's operator when
  // another document is selected.
  if (cxDBExtLookupComboBoxOp) cxExtLookupComboBoxOp->setCurrentText(cxDBExtLookupComboBoxOp->currentText());
}
