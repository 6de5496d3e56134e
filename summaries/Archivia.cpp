/*
 * Copies accounting movements and their detail lines from chosen data files into a separate
 * archive database, driven by a dialog that picks files, period and kinds. The dialog patches the
 * archive's schema while it is being built, so the copy later finds the columns it needs; Avvia
 * then deletes the period if asked and runs the copy. The chosen kinds become SQL conditions, and
 * each condition gets its own delete or select. Deleting and copying share the archive's default
 * transaction: Archive starts and ends it, and ArchiveFile relies on it being active.
 */
#include "Archivia.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepForm.h"
#include "SqlDataSet.h"

// Asks the system tables whether DETTAGLIOFAT already has CONVENZIONE and runs the script when it
// does not. After a patch the archive is left closed, otherwise it stays open; DeletePeriod and
// Archive both reopen it when needed.
void TAccountingArchive::PatchSchema() {
  db::Transaction* tr = m_arch.defaultTransaction();
  if (!m_arch.connected()) m_arch.open();
  tr->startIfNeeded();
  db::Query q(&m_arch, tr);
  q.setSQL(QStringLiteral("select Count(rdb$field_name) from rdb$relation_fields where rdb$relation_name = 'DETTAGLIOFAT' "
                          "and rdb$field_name = 'CONVENZIONE'"));
  const int n = q.scalar().toInt();
  // The commit ends the catalogue read before the connection is closed and reopened for the ALTER
  // statements.
  tr->commit();
  if (n > 0) return;
  m_arch.close();
  m_arch.open();
  db::ScriptRunner s(&m_arch, tr);
  s.setScript(QStringLiteral("ALTER TABLE CONTAB ALTER CONTO TYPE VARCHAR(6),  ALTER CASSA_BANCA TYPE VARCHAR(6), ALTER "
                             "BANCA_DI_GIRO TYPE VARCHAR(6);\nALTER TABLE DETTAGLIOFAT ADD CONVENZIONE char(1), ADD Dottore "
                             "CHAR(2), ADD SIGLACONV VARCHAR(8), ADD IVA CHAR(2);\n"));
  s.execute();
  if (tr->inTransaction()) tr->commit();
  m_arch.close();
}

// Runs two deletes for each condition, detail lines first. Both dates belong to the period, since
// SQL between includes its ends.
void TAccountingArchive::DeletePeriod(const cash::TArchiveKinds& k, const QDate& d1, const QDate& d2) {
  if (!m_arch.connected()) m_arch.open();
  db::Transaction* tr = m_arch.defaultTransaction();
  tr->startIfNeeded();
  try {
    for (const QString& c : cash::ArchiveConditions(k)) {
      // the lines of the movements deleted go with them: a later copy brings them again
      db::Query lines(&m_arch, tr);
      // The lines are found through their movement in contab, so this delete has to come before
      // the one on contab; the other way round the exists test would match nothing and the lines
      // would be left behind. The condition is written for contab alone, so its columns get the
      // prefix c. here: codice_cliente exists in both tables and would otherwise be ambiguous.
      lines.setSQL(QStringLiteral("delete from DETTAGLIOFAT d where exists (select 1 from contab c where "
                                  "c.CODICE_CLIENTE = d.CODICE_CLIENTE and c.NUMERO_CARTELLA = d.NUMERO_CARTELLA and "
                                  "c.AUTOID = d.AUTOID and ") +
                   QString(c).replace(QStringLiteral("Tipo"), QStringLiteral("c.Tipo"))
                       .replace(QStringLiteral("codice_cliente"), QStringLiteral("c.codice_cliente"), Qt::CaseInsensitive) +
                   QStringLiteral(" and c.Data between :D1 and :D2)"));
      lines.bind(QStringLiteral("D1"), d1);
      lines.bind(QStringLiteral("D2"), d2);
      lines.execute();
      db::Query q(&m_arch, tr);
      q.setSQL(QStringLiteral("delete from contab where ") + c + QStringLiteral(" and Data between :D1 and :D2"));
      q.bind(QStringLiteral("D1"), d1);
      q.bind(QStringLiteral("D2"), d2);
      q.execute();
    }
  } catch (...) {
    // The conditions already worked through stay deleted, and the caller still gets the exception.
    if (tr->inTransaction()) tr->commit();
    throw;
  }
  if (tr->inTransaction()) tr->commit();
}

namespace {

// Carries the text for the user when the insert into CONTAB raises db::Error. Its own type lets
// Archive end the run with a message, while other exceptions are passed on to the caller.
struct DuplicateRow : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Copies every column the target has (but skip) from the source record by name.
void copyColumns(db::Query& ins, const std::vector<db::Database::TableColumn>& cols, const db::Query& src, const QString& skip,
                 const QVariantMap& overrides) {
  for (const db::Database::TableColumn& c : cols) {
    // The skipped column has no parameter in the statement, so skip must be the same here as in
    // the insertSql call that built it.
    if (c.name.compare(skip, Qt::CaseInsensitive) == 0) continue;
    // An override wins over the source value. Its key must match the column name in upper and
    // lower case, unlike skip, which is compared without regard to case.
    QVariant v = overrides.contains(c.name) ? overrides.value(c.name) : QVariant();
    if (!overrides.contains(c.name)) {
      const int i = src.columnIndex(c.name);
      // A column the source record lacks keeps the empty variant and is stored as null, so data
      // files with fewer columns can still be copied.
      if (i >= 0) v = src.variant(i);
    }
    // Every parameter is bound for each record, null included, because the same query is executed
    // again and again and no value may depend on the record before.
    if (v.isNull()) ins.bindNull(c.name);
    else ins.bind(c.name, v);
  }
}

// Builds an insert with one named parameter for each column, named like the column so that
// copyColumns can bind by name. Columns A and B of CONTAB give "insert into CONTAB (A,B) values
// (:A,:B)".
QString insertSql(const QString& table, const std::vector<db::Database::TableColumn>& cols, const QString& skip) {
  QStringList names, params;
  for (const db::Database::TableColumn& c : cols) {
    if (c.name.compare(skip, Qt::CaseInsensitive) == 0) continue;
    names << c.name;
    params << QLatin1Char(':') + c.name;
  }
  return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
}

}  // namespace

// Copies one source file, one select for each condition. Archive must have opened the archive and
// started its transaction. When an exception leaves this method the source transaction is still
// active, and Archive rolls it back.
void TAccountingArchive::ArchiveFile(const TArchiveSource& f, const QStringList& conditions, const QDate& d1,
                                     const QDate& d2) {
  db::Database& src = *f.database;
  db::Transaction* str = src.defaultTransaction();
  db::Transaction* atr = m_arch.defaultTransaction();
  if (!src.connected()) src.open();
  str->startIfNeeded();
  // The column lists come from the archive, so a source column the archive does not have is left
  // out of the copy.
  const auto contabCols = m_arch.tableColumns(QStringLiteral("CONTAB"), atr);
  const auto detCols = m_arch.tableColumns(QStringLiteral("DETTAGLIOFAT"), atr);
  db::Query ins(&m_arch, atr);
  ins.setSQL(insertSql(QStringLiteral("CONTAB"), contabCols, QStringLiteral("CF_BERSANI")));
  db::Query insDet(&m_arch, atr);
  insDet.setSQL(insertSql(QStringLiteral("DETTAGLIOFAT"), detCols, QString()));
  for (const QString& c : conditions) {
    db::Query sel(&src, str);
    sel.setSQL(QStringLiteral("select * from contab where ") + c +
               QStringLiteral(" and Data between :D1 and :D2 order By Data,Tipo"));
    sel.bind(QStringLiteral("D1"), d1);
    sel.bind(QStringLiteral("D2"), d2);
    sel.execute();
    while (sel.next()) {
      QVariantMap over;
      const QString apice = sel.value(QStringLiteral("APICE")).asString().trimmed();
      // The suffix is joined to the number in the archive: NUMERO 12 with APICE bis is stored as
      // "12 bis". Without a suffix NUMERO is copied as it stands.
      if (!apice.isEmpty())
        over.insert(QStringLiteral("NUMERO"), sel.value(QStringLiteral("NUMERO")).asString().trimmed() + QLatin1Char(' ') + apice);
      QVariant autoid = sel.value(QStringLiteral("AUTOID")).variant();
      // A movement without AUTOID takes the next value of the archive's own generator. A movement
      // that has one keeps it.
      if (autoid.isNull()) {
        autoid = db::generatorValue(&m_arch, atr, QStringLiteral("COD_CONTAB_GEN"), 1);
        over.insert(QStringLiteral("AUTOID"), autoid);
      }
      copyColumns(ins, contabCols, sel, QStringLiteral("CF_BERSANI"), over);
      try {
        ins.execute();
      } catch (const db::Error&) {
        // The source cursor still stands on the refused record, so the message can name the
        // person, file, date, amount and description from it.
        const QString msg =
            QStringLiteral("Problemi di record duplicato:\r\nNominativo: %1 %2\r\nFile: %3\r\nData: %4 Importo:%5 Descrizione: %6")
                .arg(sel.value(QStringLiteral("COGNOME")).asString().trimmed(),
                     sel.value(QStringLiteral("NOME")).asString().trimmed(), f.name,
                     QLocale().toString(sel.value(QStringLiteral("DATA")).asDate(), QLocale::ShortFormat),
                     sel.value(QStringLiteral("IMPORTO")).asCurrency().toString(2),
                     sel.value(QStringLiteral("DESCRIZIONE")).asString().trimmed());
        throw DuplicateRow(msg.toStdString());
      }
      const int tipo = sel.value(QStringLiteral("TIPO")).asInteger();
      // Detail lines are looked up for these four types; a movement of another type is copied
      // alone.
      if (tipo == 0 || tipo == 1 || tipo == 7 || tipo == 8) {
        db::Query lines(&src, str);
        lines.setSQL(QStringLiteral("select * from DETTAGLIOFAT where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = "
                                    ":NUMERO_CARTELLA and AUTOID = :AUTOID"));
        lines.bind(QStringLiteral("CODICE_CLIENTE"), sel.value(QStringLiteral("CODICE_CLIENTE")).variant());
        lines.bind(QStringLiteral("NUMERO_CARTELLA"), sel.value(QStringLiteral("NUMERO_CARTELLA")).variant());
        lines.bind(QStringLiteral("AUTOID"), sel.value(QStringLiteral("AUTOID")).variant());
        lines.execute();
        while (lines.next()) {
          // Each line is stored with the AUTOID its movement has in the archive, which keeps the
          // two joined there.
          copyColumns(insDet, detCols, lines, QString(), {{QStringLiteral("AUTOID"), autoid}});
          insDet.execute();
        }
        lines.close();
      }
    }
    sel.close();
  }
  // The commit waits until the last condition is done, because the movement cursor and the line
  // cursors read within this transaction.
  if (str->inTransaction()) str->commit();
}

bool TAccountingArchive::Archive(const std::vector<TArchiveSource>& files, const cash::TArchiveKinds& k, const QDate& d1,
                                 const QDate& d2) {
  const QStringList conditions = cash::ArchiveConditions(k);
  // No condition means nothing to copy: the result is true and the archive is not even opened.
  if (conditions.isEmpty()) return true;
  if (!m_arch.connected()) m_arch.open();
  db::Transaction* atr = m_arch.defaultTransaction();
  atr->startIfNeeded();
  bool ok = true;
  for (const TArchiveSource& f : files) {
    if (!f.database) continue;
    try {
      ArchiveFile(f, conditions, d1, d2);
    } catch (const DuplicateRow& e) {
      // Ends the source's transaction, which ArchiveFile left active when it threw.
      if (f.database->defaultTransaction()->inTransaction()) f.database->defaultTransaction()->rollback();
      if (showMessage) showMessage(QString::fromStdString(e.what()));
      ok = false;
      // Leaves the loop but still reaches the commit below. With files A, B and C and a refusal at
      // the third record of B, all of A and the first two records of B stay, C is not read and the
      // result is false.
      break;
    } catch (...) {
      if (f.database->defaultTransaction()->inTransaction()) f.database->defaultTransaction()->rollback();
      // what was copied before the failure stays
      if (atr->inTransaction()) atr->commit();
      throw;
    }
  }
  if (atr->inTransaction()) atr->commit();
  return ok;
}

// --- the dialog

TArchiviaDlg::TArchiviaDlg(TDatiGenForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("ArchiviaDlg"));
  setWindowTitle(QStringLiteral("Archiviazione contabilità"));
  auto* l = new QVBoxLayout(this);
  LabelFile = new QLabel(QStringLiteral("Estrai i dati dai file"));
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  l->addWidget(LabelFile);
  CheckListFiles = new QListWidget;
  CheckListFiles->setObjectName(QStringLiteral("CheckListFiles"));
  // The list keeps the form's file order, so a row number is also the file index that Avvia passes
  // to OpenDataFile.
  for (int i = 0; i < form.FileCount(); ++i) {
    auto* it = new QListWidgetItem(form.FileCaption(i), CheckListFiles);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(form.FileTicked(i) ? Qt::Checked : Qt::Unchecked);
  }
  l->addWidget(CheckListFiles);
  auto* dates = new QHBoxLayout;
  LabelDal = new QLabel(QStringLiteral("Dal"));
  LabelDal->setObjectName(QStringLiteral("LabelDal"));
  dates->addWidget(LabelDal);
  DateDal = new QDateEdit(form.From());
  DateDal->setObjectName(QStringLiteral("DateDal"));
  dates->addWidget(DateDal);
  LabelAl = new QLabel(QStringLiteral("Al"));
  LabelAl->setObjectName(QStringLiteral("LabelAl"));
  dates->addWidget(LabelAl);
  DateAl = new QDateEdit(form.To());
  DateAl->setObjectName(QStringLiteral("DateAl"));
  dates->addWidget(DateAl);
  l->addLayout(dates);
  // Creates a box, stores it in the member passed by reference and adds it to the layout at once,
  // so the order of the calls is the order on screen.
  auto box = [&](QCheckBox*& c, const char* name, const char* caption, bool on) {
    c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    l->addWidget(c);
  };
  box(CBPrimaNota, "CBPrimaNota", "Prima Nota", true);
  box(CBFatture, "CBFatture", "Fatture", true);
  box(CBMovGen, "CBMovGen", "Movimenti generali", true);
  LabelConsidera = new QLabel(QStringLiteral("Considera Fatture e Prima Nota di"));
  LabelConsidera->setObjectName(QStringLiteral("LabelConsidera"));
  l->addWidget(LabelConsidera);
  box(CBClienti, "CBClienti", "Clienti", true);
  box(CBFornitori, "CBFornitori", "Fornitori", true);
  box(CBCancella, "CBCancella", "Cancella movimenti eventualmente già importati nell stesso periodo", false);
  LabelArchivio = new QLabel;
  LabelArchivio->setObjectName(QStringLiteral("LabelArchivio"));
  l->addWidget(new QLabel(QStringLiteral("File d'archiviazione:")));
  l->addWidget(LabelArchivio);
  auto* b = new QHBoxLayout;
  BtnAvvia = new QPushButton(QStringLiteral("Avvia archiviazione"));
  BtnAvvia->setObjectName(QStringLiteral("BtnAvvia"));
  BtnEsci = new QPushButton(QStringLiteral("Esci"));
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  b->addWidget(BtnAvvia);
  b->addWidget(BtnEsci);
  l->addLayout(b);
  connect(BtnAvvia, &QPushButton::clicked, this, &TArchiviaDlg::Avvia);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);

  const QString name = form.IBDatabaseArch->databaseName();
  // Without an archive path m_ready stays false, and ShowArchiviaDlg then does not open the
  // dialog.
  if (name.trimmed().isEmpty()) {
    ui::warning(QStringLiteral("Nessun file d'archiviazione impostato nella configurazione della contabilità "
                               "(file definitivo): archiviazione non possibile."));
    return;
  }
  LabelArchivio->setText(name);
  TAccountingArchive(*form.IBDatabaseArch).PatchSchema();
  m_ready = true;
}

void TArchiviaDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Localize();
}

void TArchiviaDlg::Localize() {
  // CBClienti, CBFornitori and the heading above the archive's path are not in this list and keep
  // the captions given in the constructor.
  RelabelFromTexts({{this, 50000}, {LabelFile, 50001}, {LabelDal, 50002}, {LabelAl, 50003}, {CBPrimaNota, 50004},
                    {CBFatture, 50005}, {CBMovGen, 50006}, {LabelConsidera, 50007}, {CBCancella, 50008},
                    {BtnAvvia, 50009}, {BtnEsci, 50010}});
}

cash::TArchiveKinds TArchiviaDlg::Kinds() const {
  cash::TArchiveKinds k;
  k.primaNota = CBPrimaNota->isChecked();
  k.fatture = CBFatture->isChecked();
  k.movGenerali = CBMovGen->isChecked();
  k.clienti = CBClienti->isChecked();
  k.fornitori = CBFornitori->isChecked();
  return k;
}

void TArchiviaDlg::Avvia() {
  const cash::TArchiveKinds k = Kinds();
  QString why;
  // When the ticks select nothing, the rules give the reason in why. The check stands before the
  // deletion, so a refused choice changes no data.
  if (cash::ArchiveConditions(k, &why).isEmpty() && !why.isEmpty()) {
    ui::warning(why);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Puts the cursor back on every way out, the early return and exceptions included.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TAccountingArchive a(*m_form.IBDatabaseArch);
  a.showMessage = [](const QString& m) { ui::showMessage(m); };
  // The deletion comes first so that the new copy does not meet the records of an earlier one.
  // DeletePeriod commits by itself, so the records stay deleted even if the copy then stops.
  if (CBCancella->isChecked()) a.DeletePeriod(k, DateDal->date(), DateAl->date());
  std::vector<TArchiveSource> files;
  for (int i = 0; i < CheckListFiles->count(); ++i)
    if (CheckListFiles->item(i)->checkState() == Qt::Checked)
      if (db::Database* d = m_form.OpenDataFile(i)) files.push_back({d, d->databaseName()});
  // A stopped run has already shown its message; the dialog stays open and no completion text
  // appears.
  if (!a.Archive(files, k, DateDal->date(), DateAl->date())) return;
  ui::showMessage(LoadLocalizedString(52113));
  accept();
}

void ShowArchiviaDlg(TDatiGenForm& form, QWidget* parent) {
  TArchiviaDlg dlg(form, parent);
  if (dlg.ready()) dlg.exec();
}
