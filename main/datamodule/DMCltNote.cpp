// Notes, recalls and icons: the recall and note commands, the defaults of new
// rows, the recall delete rule, and the icon lists of the chart and of the
// patient categories with the combos built on them.
#include <QAction>
#include <QBuffer>
#include <QMdiSubWindow>
#include <QPainter>
#include <iterator>

#include "RichTextEditor.h"
#include "Commands.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMCltClinSteps.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMCltNote.h"
#include "DMCltTerList.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "Window.h"
#include "ImageData.h"

namespace {

// Sets up the recall, note and icon datasets, binds the commands that open them and loads the icon
// tables into image lists used by position. WireNote installs the dataset handlers and ends with
// BindNoteCommands. After that a new row gets its defaults on insert and its key from a generator
// just before the post; a recall is then committed and, with the web area on, passed to the cloud.
// CaricaIcone has to run before CaricaIconeAn, which builds the document icon combo from the list
// the first one fills. The commit helper skips a dataset tagged -100, leaving the commit to
// whoever set the tag.
void commitRetaining(ds::DataSet& d) {
  if (d.tag() == -100) return;
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// A generator's next value into an empty key column, before the row is written.
void keyFromGenerator(ds::DataSet& d, const char* column, const char* generator) {
  auto* s = qobject_cast<ds::SqlDataSet*>(&d);
  ds::Field* f = d.findField(QString::fromLatin1(column));
  // A key already present is kept, so posting an edited row does not renumber it.
  if (!s || !f || !f->isNull()) return;
  // Firebird generators stand outside transactions: a post that fails after this leaves a gap in
  // the numbers, never a duplicate.
  f->setValue(db::generatorValue(s->database(), s->transaction(), QString::fromLatin1(generator), 1));
}

void logIcon(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

}  // namespace

// --- built-in icons and icon streams

QByteArray IconStream(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Qt writes ICO through an image plugin; if that is missing the save fails, and an empty array
  // is returned rather than a partly written one.
  if (!image.save(&buffer, "ICO")) return {};
  return bytes;
}

QImage ReadIconStream(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QImage image;
  if (!ui::LoadImageData(image, bytes)) return {};
  return image;
}

namespace {

QImage blankIcon() {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before anything is drawn on it.
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

std::vector<QImage> BuiltinChartIcons() {
  // Markers of chart rows and codes; from index 4 on they also mark documents.
  const QColor colours[] = {QColor(0, 128, 0),   QColor(0, 90, 200),  QColor(200, 0, 0),   QColor(230, 150, 0),
                            QColor(120, 60, 160), QColor(0, 150, 150), QColor(90, 90, 90),  QColor(200, 0, 140),
                            QColor(140, 100, 40), QColor(40, 160, 60)};
  std::vector<QImage> out;
  for (int i = 0; i < int(std::size(colours)); ++i) {
    QImage img = blankIcon();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colours[i].darker(150));
    p.setBrush(colours[i]);
    // The shape follows the index modulo 4 while the colour follows the index itself, so
    // neighbours differ in both: index 6 gives 6 % 4 = 2, a grey triangle.
    switch (i % 4) {
      case 0: p.drawEllipse(2, 2, 12, 12); break;
      case 1: p.drawRect(2, 2, 11, 11); break;
      case 2: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)})); break;
      default: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 8), QPoint(8, 15), QPoint(1, 8)})); break;
    }
    // Painting ends before the image is copied into the list, so the copy is taken of a finished
    // picture with no painter on it.
    p.end();
    out.push_back(img);
  }
  return out;
}

std::vector<QImage> BuiltinCategoryIcons() {
  // Little flags in the category colours.
  const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen, QColor(230, 150, 0), Qt::magenta,
                            Qt::darkCyan, Qt::black, QColor(140, 100, 40)};
  std::vector<QImage> out;
  for (const QColor& c : colours) {
    QImage img = blankIcon();
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(3, 1, 3, 15);
    // The cloth covers x 4 to 13 and y 2 to 8, starting right beside the pole drawn at x 3.
    p.fillRect(4, 2, 10, 7, c);
    p.end();
    out.push_back(img);
  }
  return out;
}

// --- wiring and commands

void TDMClt::WireNote() {
  TreeTerapie = new ds::DataSetTreeModel(IBClin, this);
  TreeTerapie->setObjectName(QStringLiteral("cxDBTreeListClin"));
  TreeTerapie->setTreeFields(QStringLiteral("AUTOID"), QStringLiteral("PROGRESSIVO"), QStringLiteral("VIEWID"));
  // Shared by the four chart signals connected below, so the move and save commands follow the
  // cursor, the edit state and the row contents.
  auto states = [this] {
    // A command that adds a treatment's rows holds their commits and sets the states
    // once when it is done, not at every field of every row.
    if (clinsteps::commitsHeld(*IBClin)) return;
    ActionTerGiuUpdate();
    ActionTerSaveUpdate();
  };
  for (auto sig : {&ds::DataSet::dataSetChanged, &ds::DataSet::stateChanged})
    connect(IBClin, sig, this, states);
  connect(IBClin, &ds::DataSet::scrolled, this, states);
  connect(IBClin, &ds::DataSet::rowChanged, this, states);

  IBRichiami->setSelectSQL(QStringLiteral("select * from RICHIAMI where codice_cliente = :codice_cliente\norder by data"));
  MakeTableWritable(*IBRichiami, QStringLiteral("RICHIAMI"));
  // The afterPost handler below commits instead, which puts the commit ahead of the cloud update.
  IBRichiami->setCommitOnPost(false);
  IBRichiami->setMasterSource(IBAn);
  IBRichiami->onNewRecord = [this](ds::DataSet& d) { IBRichiamiNewRecord(d); };
  IBRichiami->beforePost = [](ds::DataSet& d) { keyFromGenerator(d, "ID_RICHIAMO", "ID_RICHIAMI_GEN"); };
  IBRichiami->afterPost = [this](ds::DataSet& d) {
    commitRetaining(d);
    // The cloud call gets 0 for a row whose IN_RICHIAMO is 1 and 2 for any other value; the
    // before-delete handler passes 1.
    if (IsAreaWeb) CloudLink().AggiornaRich(d, FieldInt(&d, "IN_RICHIAMO") == 1 ? 0 : 2, false);
  };
  IBRichiami->beforeDelete = [this](ds::DataSet& d) { IBRichiamiBeforeDelete(d); };
  IBRichiami->afterDelete = [this](ds::DataSet& d) { IBPazCommit(d); };
  // Both note datasets share these handlers; IBNoteNewRecord tells them apart by address when the
  // tag is 0.
  for (ds::SqlDataSet* d : {IBNote, IBNoteClinGen}) {
    d->onNewRecord = [this](ds::DataSet& n) { IBNoteNewRecord(n); };
    d->beforePost = [](ds::DataSet& n) { keyFromGenerator(n, "ID_NOTE", "COD_ID_NOTE"); };
  }
  MakeTableWritable(*IBIcone, QStringLiteral("ICONE"));
  MakeTableWritable(*IBIcone_AN, QStringLiteral("ICONE_AN"));
  MakeTableWritable(*IBAspetto, QStringLiteral("ASPETTO"));

  IBSimboliServer = makeSql("IBSimboliServer", QStringLiteral("select * from SIMBOLI order by view_order"),
                            IBDatabaseConfig);
  MakeTableWritable(*IBSimboliServer, QStringLiteral("SIMBOLI"));
  IBSimboliServer->afterOpen = [this](ds::DataSet& d) { IBSimboliServerAfterOpen(d); };
  IBSimboliServer->onFilterRecord = [this](ds::DataSet& d) { return IBSimboliServerFilterRecord(d); };
  // The chart background in use converts the same way, before the chart is told.
  if (IBLocalSfondi1) {
    // Assigning afterOpen replaces the handler already there, so that one is copied into the new
    // lambda and called after the conversion. A second WireNote would wrap the wrapper and convert
    // twice, so it must run once.
    auto previous = IBLocalSfondi1->afterOpen;
    IBLocalSfondi1->afterOpen = [this, previous](ds::DataSet& d) {
      IBSimboliServerAfterOpen(d);
      if (previous) previous(d);
    };
  }
  BindNoteCommands();
}

void TDMClt::BindNoteCommands() {
  if (FNoteCommandsBound) return;
  FNoteCommandsBound = true;
  auto bind = [this](const char* name, std::function<void()> fn) { BindCommand(name, std::move(fn)); };
  bind("ActionTerRinumera", [this] { ActionTerRinumeraExecute(); });
  // Down and up share one handler: 0 moves down, 1 moves up.
  bind("ActionTerGiu", [this] { ActionTerGiuExecute(0); });
  bind("ActionTerSu", [this] { ActionTerGiuExecute(1); });
  Action(cmd::ActionTerSu)->setProperty("Tag", 1);
  bind("ActionTerSave", [this] { ActionTerSaveExecute(); });
  bind("ActionClinAltezzaCelle", [this] { ActionClinAltezzaCelleExecute(); });
  bind("ActionRichiamo", [this] { ActionRichiamoExecute(); });
  bind("ActionNoteAn", [this] { ActionNoteAnExecute(); });
  bind("ActionNote", [this] { ActionNoteExecute(); });
  bind("ActionClinNoteGen", [this] { ActionClinNoteGenExecute(); });
  bind("ActionSelGraf", [this] { ActionSelGrafExecute(); });
  bind("ActionSfondiGraficiImp", [this] { ActionSfondiGraficiImpExecute(); });
  const std::pair<const char*, const char*> captions[] = {
      {"ActionTerRinumera", "Rinumera"}, {"ActionTerGiu", "Giu"}, {"ActionTerSu", "Su"}, {"ActionTerSave", "Salva"},
      {"ActionClinAltezzaCelle", "Altezza Celle"}, {"ActionRichiamo", "Richiamo periodico"},
      {"ActionNoteAn", "Note Generali"}, {"ActionNote", "Messaggi all'ingresso"},
      {"ActionClinNoteGen", "Note cliniche generali"}, {"ActionSelGraf", "Scelta Grafico"},
      {"ActionSfondiGraficiImp", "Sfondi grafici delle cartelle cliniche"}};
  // A caption is filled in only where the text is empty or still equals the command name, so a
  // text set elsewhere stays.
  for (auto [name, caption] : captions)
    if (QAction* a = Action(QString::fromLatin1(name)); a->text().isEmpty() || a->text() == QLatin1String(name))
      a->setText(QString::fromUtf8(caption));
  // Sets the first states here, because the chart signals bring only later changes.
  ActionTerGiuUpdate();
  ActionTerSaveUpdate();
}

// --- recalls

void TDMClt::ActionRichiamoExecute() {
  IsOperating = true;
  // The first failure is held until the list of active recalls is reopened and IsOperating is
  // cleared, then thrown again. If the dialog and the reopen both fail, the dialog's error is the
  // one reported.
  std::exception_ptr failure;
  try {
    const std::unique_ptr<IRichiamiDialog> dlg = DMDialogs().Richiami();
    dlg->SetCloudColumn(IsAreaWeb);
    // The dialog is told about the missing delete right; IBRichiamiBeforeDelete enforces the same
    // right on the dataset.
    dlg->SetCanDelete(!(OPAv() && FRecOp.State.contains(TOpState::noCanc)));
    dlg->SetDataSet(IBRichiami);
    dlg->SetCurIdPaz(CurId());
    if (!IBRichiami->active() && IBRichiami->database()) IBRichiami->open();
    dlg->Execute();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (IBRichiamiAttivi->database()) {
      // The dialog may have changed recalls, and an open result would still show the old rows.
      IBRichiamiAttivi->close();
      IBRichiamiAttivi->open();
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  IsOperating = false;
  if (failure) std::rethrow_exception(failure);
}

void TDMClt::IBRichiamiNewRecord(ds::DataSet& d) {
  const QDate today = QDate::currentDate();
  d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(CurId());
  d.fieldByName(QStringLiteral("DATA")).setAsDate(today);
  // MESE counts months from 0 while QDate counts from 1, so March is stored as 2; ANNO is the
  // plain year.
  d.fieldByName(QStringLiteral("MESE")).setAsInteger(today.month() - 1);
  d.fieldByName(QStringLiteral("ANNO")).setAsInteger(today.year());
  d.fieldByName(QStringLiteral("IN_RICHIAMO")).setAsString(QStringLiteral("1"));
  d.fieldByName(QStringLiteral("FREQUENZA")).setAsInteger(2);
}

void TDMClt::IBRichiamiBeforeDelete(ds::DataSet& d) {
  // The refusal comes before the cloud call, so a delete that is not allowed is never announced
  // there.
  if (OPAv() && FRecOp.State.contains(TOpState::noCanc)) throw ds::Abort();
  // The cloud is told before the delete, while the fields of the row can still be read.
  if (IsAreaWeb && &d == IBRichiami) CloudLink().AggiornaRich(d, 1, false);
}

void TDMClt::IBPazCommit(ds::DataSet& d) { commitRetaining(d); }

// --- notes

void TDMClt::IBNoteNewRecord(ds::DataSet& d) {
  d.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(CurId());
  d.fieldByName(QStringLiteral("DATA")).setAsDate(QDate::currentDate());
  d.fieldByName(QStringLiteral("FINACTIVE")).setAsString(QStringLiteral("1"));
  // Without a tag the kind is the dataset's own: an entry note ("0") stays one, where
  // a blanket "1" would file it among the clinical notes and drop it from its list.
  QString kind = QString::number(d.tag());
  // A tag other than 0 is written unchanged as the kind, so tag 3 stores "3"; only 0 falls back to
  // the dataset.
  if (d.tag() == 0) kind = &d == IBNote ? QStringLiteral("0") : QStringLiteral("1");
  d.fieldByName(QStringLiteral("VIS_CLINICA")).setAsString(kind);
}

void TDMClt::ActionNoteAnExecute() {
  if (CurId() <= 0 || !IBAn->active()) return;
  if (DocumentWindowTag(DocumentWindowOf(TDocumentWindowKind::ChartHost)) == 7) {
    // The aesthetic module keeps the general note as rich text, edited in the letter editor.
    QByteArray rtf = IBAn->fieldByName(QStringLiteral("NOTE_AN")).asBytes();
    // Leaving the editor without accepting returns before the row enters edit mode, so no open
    // edit is left behind.
    if (!::EditRichText(rtf, {}, nullptr)) return;
    // An edit already open is joined, so the post below also writes its other pending changes.
    if (!IBAn->isEditing()) IBAn->edit();
    IBAn->fieldByName(QStringLiteral("NOTE_AN")).setAsBytes(rtf);
    IBAn->post();
    return;
  }
  if (!DBInputMemo(QStringLiteral("Note"), QStringLiteral("Note anagrafiche su ") + FieldText(IBAn, "ALL_COG"),
                   QStringLiteral("NOTE_AN"), IBAn))
    return;
  // Posts only if the row is still being edited, since a post outside an edit would have nothing
  // to write.
  if (IBAn->isEditing()) IBAn->post();
}

namespace {

// Posts the message to the active document, or to the main window when no document is active and
// mainWhenNone asks for it. An active document without a handle gets nothing, and the main window
// does not stand in for it. Posting returns at once, so callers cannot count on the message having
// been handled.
void PostToActiveDocument(unsigned msg, quint64 wParam, qint64 lParam, bool mainWhenNone) {
  QMdiSubWindow* active = MainFrame() ? MainFrame()->ActiveDocumentWindow() : nullptr;
  if (active) {
    if (ipc::HWND h = DocumentWindowHandle(active)) ipc::PostMessage(h, msg, wParam, lParam);
  } else if (mainWhenNone && TDMClt::MainWindowHandle) {
    ipc::PostMessage(TDMClt::MainWindowHandle, msg, wParam, lParam);
  }
}

}  // namespace

void TDMClt::ActionNoteExecute() {
  DMDialogs().Note();
  SalvaUltimoReport(false);
  PostToActiveDocument(MsgAttivaReport, 0, 0, false);
}

void TDMClt::ActionClinNoteGenExecute() {
  if (FieldInt(IBCart, "MODULO") == 6) {
    // The aesthetic chart of this program keeps its clinical notes itself.
    PostToActiveDocument(MsgFattoCambiato, 0, 2, true);
    return;
  }
  // A note row left in edit is written first, so the dialog does not open over a half-finished
  // change.
  if (IBNoteClinGen->isEditing()) IBNoteClinGen->post();
  DMDialogs().NoteClinica();
  SalvaUltimoReport(false);
  PostToActiveDocument(MsgAttivaReport, 0, 0, false);
}

// --- icons

void TDMClt::CaricaIcone() {
  IBIcone->close();
  IBIcone->open();
  // Only the first row is looked at: a null picture there is taken as a table not yet seeded. A
  // null picture further down does not start the seeding.
  if (!IBIcone->isEmpty() && IBIcone->fieldByName(QStringLiteral("IMMAGINE")).isNull()) {
    // First run on this table: its rows get the built-in pictures, in order;
    // a row another program filled meanwhile keeps its picture.
    const std::vector<QImage> builtin = BuiltinChartIcons();
    QList<QVariant> codes;
    // Codes are collected only as far as there are built-in pictures: with twelve rows the first
    // ten are paired with one and the last two are left alone.
    for (IBIcone->first(); !IBIcone->eof() && codes.size() < qsizetype(builtin.size()); IBIcone->next())
      codes << IBIcone->fieldByName(QStringLiteral("SIGLA")).value();
    db::writeOnce(*IBDatabaseConfig, [&](db::Transaction& tr) {
      db::Query q(IBDatabaseConfig, &tr);
      q.setSQL(QStringLiteral("update ICONE set IMMAGINE = :IMMAGINE where SIGLA = :SIGLA and IMMAGINE is null"));
      for (int i = 0; i < int(codes.size()); ++i) {
        q.bind(QStringLiteral("SIGLA"), codes[i]);
        q.bind(QStringLiteral("IMMAGINE"), IconStream(builtin[size_t(i)]));
        q.execute();
      }
    });
    // The pictures were written by a separate query, so the rows are read again to bring them in.
    IBIcone->close();
    IBIcone->open();
  }
  ImageListIcoClin.clear();
  for (IBIcone->first(); !IBIcone->eof(); IBIcone->next()) {
    const QByteArray bytes = IBIcone->fieldByName(QStringLiteral("IMMAGINE")).asBytes();
    // An empty or unreadable picture still takes a slot, as a null image. If the third were
    // skipped, the fourth would slide from position 3 to 2 and rows storing 3 would show the
    // fifth.
    QImage img = ReadIconStream(bytes);
    if (img.isNull() && !bytes.isEmpty())
      logIcon(QStringLiteral("Icona \"%1\" non leggibile: tenuta vuota").arg(FieldText(IBIcone, "SIGLA")));
    ImageListIcoClin.push_back(img);  // positions are what chart rows and codes store
  }
  IBIcone->first();
}

// Works like CaricaIcone, except that here the rows themselves are inserted when the table is
// empty, not just their pictures. It then rebuilds the combos that depend on either icon list.
void TDMClt::CaricaIconeAn() {
  IBIcone_AN->close();
  IBIcone_AN->open();
  if (IBIcone_AN->isEmpty()) {
    // Programs starting together on a new database all find the table empty:
    // the first to commit seeds it, the others take its rows.
    const std::vector<QImage> builtin = BuiltinCategoryIcons();
    db::writeOnce(*IBDatabaseConfig, [&](db::Transaction& tr) {
      db::Query q(IBDatabaseConfig, &tr);
      q.setSQL(QStringLiteral("insert into ICONE_AN (SIGLA, IMMAGINE) values (:SIGLA, :IMMAGINE)"));
      for (int i = 0; i < int(builtin.size()); ++i) {
        // The codes are the loop index, so the eight flags get SIGLA 0 to 7.
        q.bind(QStringLiteral("SIGLA"), i);
        q.bind(QStringLiteral("IMMAGINE"), IconStream(builtin[i]));
        q.execute();
      }
    });
    IBIcone_AN->close();
    IBIcone_AN->open();
  }
  ImageListAg.clear();
  for (IBIcone_AN->first(); !IBIcone_AN->eof(); IBIcone_AN->next()) {
    const QByteArray bytes = IBIcone_AN->fieldByName(QStringLiteral("IMMAGINE")).asBytes();
    QImage img = ReadIconStream(bytes);
    if (img.isNull() && !bytes.isEmpty())
      logIcon(QStringLiteral("Icona di categoria \"%1\" non leggibile: tenuta vuota").arg(FieldText(IBIcone_AN, "SIGLA")));
    ImageListAg.push_back(img);
  }
  // For this dataset the call also refills the patient category combo.
  FillIconComboItems(IBIcone_AN, cxEditRepositoryImpCategorieAn);
  // Starts at 4, where the icons used for documents begin: a list of ten gives the blank entry
  // plus positions 4 to 9.
  RiempiComboImmagini(ImageListIcoClin, cxEditRepository1ImageDocIcona, 4);
}

void TDMClt::FillIconComboItems(ds::DataSet* icons, TImageComboItems& items) {
  items.clear();
  if (!icons || !icons->active()) return;
  int position = 0;
  // The item's value is the SIGLA but its picture is the row position, so the rows must come in
  // the same order as when the image list was filled. The cursor ends on the first row, not where
  // it was.
  for (icons->first(); !icons->eof(); icons->next(), ++position)
    items.push_back({QString(), icons->fieldByName(QStringLiteral("SIGLA")).value(), position});
  icons->first();
  if (icons == IBIcone_AN) RiempiComboCategorie();
}

void TDMClt::RiempiComboCategorie() {
  cxEditRepository1CatAnagrafica.clear();
  // The blank entry is added before the connection test, so the combo offers "no category" even
  // without a database.
  cxEditRepository1CatAnagrafica.push_back({QString(), QVariant(), -1});
  if (!IBDatabaseConfig->connected()) return;
  db::Query q(IBDatabaseConfig, IBTransactionConfig);
  IBTransactionConfig->startIfNeeded();
  q.setSQL(QStringLiteral("select SIGLA, DESCRIZIONE, ICONA from CATEGORY_AN"));
  q.execute();
  // A null ICONA becomes -1, no picture; converted directly it would give 0 and show the first
  // icon.
  while (q.next())
    cxEditRepository1CatAnagrafica.push_back(
        {q.value(1).asString(), q.value(0).variant(), q.value(2).isNull() ? -1 : q.value(2).variant().toInt()});
  q.close();
}

void TDMClt::RiempiComboImmagini(const std::vector<QImage>& list, TImageComboItems& items, int from) {
  items.clear();
  items.push_back({QString(), QVariant(), -1});
  // Value and picture are both the position in the full list, not counted from the starting index,
  // so a stored number leads straight back to its image.
  for (int i = from; i < int(list.size()); ++i) items.push_back({QString(), i, i});
}
