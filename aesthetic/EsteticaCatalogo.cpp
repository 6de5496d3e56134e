// The food catalogue in the chart: kbmMemAlimenti loaded from and saved to
// IMP_MODULE row 12 (STRUCT_1), the food editor, export and import.
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaMacchinari.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace {

const QString kXmlFilter = QStringLiteral("File XML (*.xml)");

// Reads the current record, so the cursor must stand on the wanted food. Both afterPost and the
// loading loop fill ValoriAlimenti through it.
estetica::TValoriAlimento valori(ds::DataSet& d) {
  estetica::TValoriAlimento v;
  v.calorie = d.fieldByName(QStringLiteral("Calorie")).asFloat();
  v.protidi = d.fieldByName(QStringLiteral("Protidi")).asFloat();
  v.lipidi = d.fieldByName(QStringLiteral("Lipidi")).asFloat();
  v.glucidi = d.fieldByName(QStringLiteral("Glucidi")).asFloat();
  v.qRif = d.fieldByName(QStringLiteral("QRif")).asInteger();
  return v;
}

// Closed first, so that the open reads the row anew with the parameter set.
void apriRiga(ds::SqlDataSet& imp) {
  imp.close();
  imp.setParam(QStringLiteral("ID"), estetica::kMacchinariId);
  imp.open();
}

// Leaves the new row unposted: the caller fills in the rest and posts it.
void nuovaRiga(ds::SqlDataSet& imp) {
  imp.append();
  imp.fieldByName(QStringLiteral("ID")).setAsInteger(estetica::kMacchinariId);
  imp.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
}

// Does nothing without a running transaction. The retaining commit makes the change permanent and
// keeps the transaction context for further work.
void commitOf(ds::SqlDataSet& imp) {
  if (imp.transaction() && imp.transaction()->inTransaction()) imp.transaction()->commitRetaining();
}

// STRUCT_1 of row 12 (made when missing) := text, posted and committed; the row closed after.
void scriviCatalogo(ds::SqlDataSet& imp, const QString& testo) {
  apriRiga(imp);
  try {
    if (imp.isEmpty())
      nuovaRiga(imp);
    else
      imp.edit();
    imp.fieldByName(QStringLiteral("STRUCT_1")).setAsString(testo);
    imp.post();
    commitOf(imp);
  } catch (...) {
    // The set is shared with loading and export, so a failed write must not leave it open with a
    // pending edit. The error goes on to the caller, which is how SalvaAlimenti keeps its changes
    // marked as unsaved.
    if (imp.isEditing()) imp.cancel();
    imp.close();
    throw;
  }
  imp.close();
}

}  // namespace

// Loads once: with the table already active it returns at once, so whoever wants a fresh load
// closes the table first, as ImportaAlimenti does.
void TCartelleEstetica::CaricaAlimenti() {
  if (kbmMemAlimenti->active()) return;
  ds::MemDataSet& t = *kbmMemAlimenti;
  // The table's rules, given once.
  if (!t.onNewRecord) {
    t.onNewRecord = [this](ds::DataSet& d) {
      // Counts on from the highest ID found at load: with foods 3, 7 and 5 the next new one gets
      // 8.
      d.fieldByName(QStringLiteral("ID")).setAsInteger(++UltimoIdAlimento);
      d.fieldByName(QStringLiteral("Categoria")).setAsString(QString::number(std::max(UltimaCategoriaAlimenti, 0)));
      for (const char* f : {"Calorie", "Glucidi", "Lipidi", "Protidi", "Porzione"})
        d.fieldByName(QString::fromLatin1(f)).setAsInteger(0);
      d.fieldByName(QStringLiteral("UM")).setAsString(QStringLiteral("gr"));
      d.fieldByName(QStringLiteral("QRif")).setAsInteger(100);
      d.fieldByName(QStringLiteral("Preferito")).setAsBoolean(false);
      d.fieldByName(QStringLiteral("IDLista")).setAsInteger(ListaAlimentiCorrente);
    };
    t.afterPost = [this](ds::DataSet& d) {
      ValoriAlimenti.insert(d.fieldByName(QStringLiteral("ID")).asInteger(), valori(d));
      // Posts made while loading are not changes by the user and must not cause a save.
      if (!AlimentiInCaricamento) AlimentiModificati = true;
    };
    // Taken before the delete, while the food is still the current record and its ID can be read.
    t.beforeDelete = [this](ds::DataSet& d) { ValoriAlimenti.remove(d.fieldByName(QStringLiteral("ID")).asInteger()); };
    t.afterDelete = [this](ds::DataSet&) {
      if (!AlimentiInCaricamento) AlimentiModificati = true;
    };
    t.afterScroll = [this](ds::DataSet& d) {
      // A negative value switches this off. AlimentiExecute sets 0 while its dialog runs, so that
      // a new food starts in the category last visited, and -1 afterwards.
      if (UltimaCategoriaAlimenti >= 0 && !d.isEmpty() && !d.fieldByName(QStringLiteral("Categoria")).isNull())
        UltimaCategoriaAlimenti = d.fieldByName(QStringLiteral("Categoria")).asString().toInt();
    };
    t.onCalcFields = [](ds::DataSet& d) {
      auto f = [&d](const char* n) -> ds::Field& { return d.fieldByName(QString::fromLatin1(n)); };
      f("Totale").setAsString(estetica::TotaleAlimento(f("Porzione").asInteger(), f("UM").asString(), f("QRif").asInteger(),
                                                       f("Calorie").asFloat(), f("Protidi").asFloat(),
                                                       f("Lipidi").asFloat(), f("Glucidi").asFloat()));
    };
    // The list is read at each call, so after a change of ListaAlimentiCorrente the table must be
    // filtered again, as SetListaAlimenti does.
    t.onFilterRecord = [this](ds::DataSet& d) {
      return d.fieldByName(QStringLiteral("IDLista")).asInteger() == ListaAlimentiCorrente;
    };
    // Kept across reloads: a catalogue without its own categories leaves the list as it is.
    if (cxEditRepImageCatAlimenti.isEmpty()) cxEditRepImageCatAlimenti = estetica::CategorieAlimentiPredefinite();
  }
  AlimentiInCaricamento = true;
  // Runs on a normal return and on an exception alike, so the loading flag cannot stay set. The
  // flags are cleared last, after the cursor has moved to the first food.
  struct Fine {
    TCartelleEstetica* w;
    ~Fine() {
      w->IBImpDieteElettro->close();
      if (w->kbmMemAlimenti->active()) w->kbmMemAlimenti->first();
      w->AlimentiModificati = false;
      w->AlimentiInCaricamento = false;
    }
  } fine{this};
  // 1.
  t.setFiltered(false);
  t.open();
  t.emptyTable();
  ValoriAlimenti.clear();
  UltimoIdAlimento = 0;
  apriRiga(*IBImpDieteElettro);
  // 2.
  if (IBImpDieteElettro->isEmpty()) {
    // On first use the row is created without a catalogue text, so the table starts empty.
    nuovaRiga(*IBImpDieteElettro);
    IBImpDieteElettro->fieldByName(QStringLiteral("TIPO1")).setAsString(QStringLiteral("alimenti"));
    IBImpDieteElettro->fieldByName(QStringLiteral("TIPO2")).setAsString(QStringLiteral("AdvPanelElettro"));
    IBImpDieteElettro->post();
    commitOf(*IBImpDieteElettro);
  } else if (const QString testo = IBImpDieteElettro->fieldByName(QStringLiteral("STRUCT_1")).asString(); !testo.isEmpty()) {
    // 3. A catalogue that does not parse leaves the table empty and the stored text as it is.
    if (!estetica::LeggiAlimenti(testo, t, cxEditRepImageCatAlimenti, cxEditRepImageListeAlimenti))
      ui::warning(QStringLiteral("Il catalogo degli alimenti memorizzato non è leggibile: nessun alimento caricato."));
  }
  // Needs the foods of all lists, so it runs before the filter goes on. Otherwise UltimoIdAlimento
  // could stay below an ID of another list, and a new food would get a number already in use.
  for (t.first(); !t.eof(); t.next()) {
    const int id = t.fieldByName(QStringLiteral("ID")).asInteger();
    ValoriAlimenti.insert(id, valori(t));
    UltimoIdAlimento = std::max(UltimoIdAlimento, id);
  }
  t.setFiltered(true);
}

// Offers only the categories that occur among the foods the filter shows, in the order of the full
// list: foods in 14 and 2 give the blank entry, then 2, then 14. The cursor ends on the first
// food.
void TCartelleEstetica::AggiornaCategorieLista() {
  CaricaAlimenti();
  ds::MemDataSet& t = *kbmMemAlimenti;
  if (t.isEditing()) t.post();
  QSet<int> usate;
  for (t.first(); !t.eof(); t.next()) usate.insert(t.fieldByName(QStringLiteral("Categoria")).asString().trimmed().toInt());
  cxEditRepImageCatListaAlimenti = {{estetica::kSenzaValore, QString()}};
  for (const estetica::TVoceLista& v : cxEditRepImageCatAlimenti)
    if (v.valore != estetica::kSenzaValore && usate.contains(v.valore)) cxEditRepImageCatListaAlimenti << v;
  t.first();
}

void TCartelleEstetica::EsportaListaAlimenti(const QString& file) {
  CaricaAlimenti();
  const QString testo = estetica::ScriviListaAlimenti(*kbmMemAlimenti);
  // QSaveFile replaces the target only at commit, so a failed write leaves an existing file as it
  // was.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(testo.toUtf8()) < 0 || !out.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(file));
}

void TCartelleEstetica::ImportaListaAlimenti(const QString& testo) {
  CaricaAlimenti();
  ds::MemDataSet& t = *kbmMemAlimenti;
  // Read and converted whole first: a bad file leaves the list as it was.
  const QList<estetica::TAlimentoImportato> foods = estetica::LeggiListaAlimenti(testo, t);
  // Done after the file has been read, so that a bad file does not even post a pending edit.
  if (t.isEditing()) t.post();
  t.disableControls();
  struct Riabilita {
    ds::DataSet& t;
    ~Riabilita() { t.enableControls(); }
  } riabilita{t};
  // With the filter on, the loop below empties the current list alone; the foods of the other
  // lists stay.
  t.first();
  while (!t.isEmpty()) t.remove();
  for (const estetica::TAlimentoImportato& food : foods) {
    t.append();
    // These values go over the defaults that onNewRecord has set, so a food without UM in the file
    // keeps "gr".
    for (const auto& field : food) t.fieldByName(field.first).setValue(field.second);
    // Set after the file's values, so that the food joins the current list whatever IDLista the
    // file gives.
    t.fieldByName(QStringLiteral("IDLista")).setAsInteger(ListaAlimentiCorrente);
    t.post();
  }
  // The import changes only the table; the database follows with SalvaAlimenti.
  AlimentiModificati = true;
  t.first();
}

void TCartelleEstetica::SetListaAlimenti(int lista) {
  ListaAlimentiCorrente = lista;
  // A table that is not open needs nothing here, since CaricaAlimenti turns the filter on when it
  // loads.
  if (kbmMemAlimenti->active()) kbmMemAlimenti->refilter();
}

void TCartelleEstetica::SalvaAlimenti() {
  ds::MemDataSet& t = *kbmMemAlimenti;
  if (!t.active()) return;
  // 1.
  if (t.isEditing()) t.post();
  // 2.
  if (!AlimentiModificati) return;
  const int pos = t.recNo();
  t.disableControls();
  // Puts the filter, the position and the controls back even when the save throws. The position
  // was taken with the filter on, so the filter returns first; min keeps it within the rows.
  struct Ripristina {
    ds::MemDataSet& t;
    int pos;
    ~Ripristina() {
      t.setFiltered(true);
      if (pos > 0 && !t.isEmpty()) t.setRecNo(std::min(pos, t.recordCount()));
      t.enableControls();
    }
  } ripristina{t, pos};
  // The stored text holds all the lists, so every food has to be visible to ScriviAlimenti.
  t.setFiltered(false);
  // 3. - 4.
  const QString testo = estetica::ScriviAlimenti(t, cxEditRepImageCatAlimenti, cxEditRepImageListeAlimenti);
  // 5. A failure leaves the mark: the changes are still to be saved.
  scriviCatalogo(*IBImpDieteElettro, testo);
  AlimentiModificati = false;
}

void TCartelleEstetica::AlimentiExecute() {
  ui::RunGuarded(QStringLiteral("Alimenti"), [this] {
    // 1.
    CaricaAlimenti();
    // 2. - 3.
    UltimaCategoriaAlimenti = 0;
    struct Chiudi {
      int& c;
      ~Chiudi() { c = -1; }
    } chiudi{UltimaCategoriaAlimenti};
    if (ApriDialogoEstetica(QStringLiteral("TEsteticaDieteAlimentiDlg"), *this)) {
      SalvaAlimenti();
    } else if (AlimentiModificati) {
      // Cancelled with changes: the table is closed so that CaricaAlimenti really reads again, and
      // the stored catalogue replaces what was edited.
      AlimentiModificati = false;
      kbmMemAlimenti->close();
      CaricaAlimenti();
    }
  });
}

void TCartelleEstetica::EsportaAlimenti() {
  ui::RunGuarded(QStringLiteral("Esporta Alimenti su file"), [this] {
    CaricaAlimenti();
    const QString file = ui::saveFileName(QStringLiteral("Alimenti.xml"), kXmlFilter);
    if (file.isEmpty()) return;
    const QString name = file.contains(QLatin1Char('.')) ? file : file + QStringLiteral(".xml");
    // The file gets the stored text, not the table, so edits not yet saved are not in it.
    apriRiga(*IBImpDieteElettro);
    struct Chiudi {
      ds::SqlDataSet* d;
      ~Chiudi() { d->close(); }
    } chiudi{IBImpDieteElettro};
    // A catalogue never saved writes nothing.
    if (IBImpDieteElettro->isEmpty() || IBImpDieteElettro->fieldByName(QStringLiteral("STRUCT_1")).isNull()) return;
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(IBImpDieteElettro->fieldByName(QStringLiteral("STRUCT_1")).asString().toUtf8()) < 0 || !out.commit())
      throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(name));
    ui::information(QStringLiteral("Esportazione effettuata con successo"));
  });
}

void TCartelleEstetica::ImportaAlimenti() {
  ui::RunGuarded(QStringLiteral("Importa Alimenti da file"), [this] {
    CaricaAlimenti();
    const QString file = ui::openFileName(QStringLiteral("Alimenti.xml"), kXmlFilter);
    if (file.isEmpty()) return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(file));
    QString testo, errore;
    const QString radice = estetica::RadiceXml(in.readAll(), &testo, &errore);
    // Not XML: said, nothing stored, the table as it was.
    if (radice.isEmpty()) throw lm::Error(QStringLiteral("Il file %1 non è un documento XML valido: %2").arg(file, errore));
    if (radice == QLatin1String("Alimenti")) {
      // The decoded text is stored as it was read, not rebuilt from the table. RadiceXml has
      // already parsed it to the end.
      scriviCatalogo(*IBImpDieteElettro, testo);
      ui::information(QStringLiteral("Importazione effettuata con successo"));
    }
    // Closing first is what makes CaricaAlimenti load the stored catalogue again.
    kbmMemAlimenti->close();
    CaricaAlimenti();
  });
}
