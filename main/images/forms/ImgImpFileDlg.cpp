/*
 * Edits the IMPOSTAZIONI settings row of one data file at a time, chosen in a combo box, in an
 * image or a document variant. The dialog has its own connection and transaction and logs in with
 * the parameters of the open file, so the program's own datasets are not disturbed. SelectEntry
 * moves that connection from file to file; postPending stores what was edited before each move.
 * Files opened from here join the program's lists and are taken out again in done().
 */
#include "ImgImpFileDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMCltFirma.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"
#include "SealedColumn.h"

namespace {

// The login of a data file as its connection has it (never a fixed account).
QStringList loginParams(const db::Database& d) {
  // Keeps only user, password, role and character set, compared without regard to case; other
  // connection parameters are not carried over.
  QStringList out;
  for (const QString& p : d.params())
    if (p.startsWith(QLatin1String("user_name="), Qt::CaseInsensitive) ||
        p.startsWith(QLatin1String("password="), Qt::CaseInsensitive) ||
        p.startsWith(QLatin1String("sql_role_name="), Qt::CaseInsensitive) ||
        p.startsWith(QLatin1String("lc_ctype="), Qt::CaseInsensitive))
      out << p;
  return out;
}

}  // namespace

// Empty places in listDB are skipped, so an entry's index need not be the file's index in listDB.
std::vector<TImgImpFileDlg::Entry> TImgImpFileDlg::ActiveFiles(TDMClt& dm) {
  std::vector<Entry> out;
  for (const auto& d : dm.listDB)
    if (d) out.push_back({d->databaseName(), loginParams(*d), true});
  return out;
}

TImgImpFileDlg::TImgImpFileDlg(QWidget* owner, TDMClt& dm, bool images) : QDialog(owner), m_dm(dm), m_images(images) {
  setObjectName(QStringLiteral("ImgImpFileDlg"));
  setWindowTitle(images ? QStringLiteral("Salvataggio immagini per singolo file")
                        : QStringLiteral("Salvataggio documenti per singolo file"));
  // Built in order of dependence: the transaction needs the connection and the dataset needs both.
  // Nothing is opened until SelectEntry.
  m_conn = std::make_unique<db::Database>();
  m_tr = std::make_unique<db::Transaction>(m_conn.get());
  m_conn->setDefaultTransaction(m_tr.get());
  m_row = new ds::SqlDataSet(m_conn.get(), m_tr.get(), this);
  m_row->setObjectName(QStringLiteral("IBImpostazioni"));
  m_row->setSelectSQL(QStringLiteral("select * from IMPOSTAZIONI"));
  MakeTableWritable(*m_row, QStringLiteral("IMPOSTAZIONI"));
  SealColumnOnPost(*m_row, QStringLiteral("PWDFTP"));

  ComboFiles = new QComboBox(this);
  ComboFiles->setObjectName(QStringLiteral("ComboFiles"));
  auto* g = cxDBVerticalGrid1 = new ui::PropertyGrid(m_row, this);
  using ui::PropertyEditor;
  auto in = [](const char* category) {
    ui::PropertyRowOptions o;
    o.category = category;
    return o;
  };
  auto folderButton = [this](QWidget* editor, const QString& title) {
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e) return;
    QAction* a = e->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(a, &QAction::triggered, this, [this, e, title] {
      const QString f = QFileDialog::getExistingDirectory(this, title, e->text());
      if (f.isEmpty()) return;
      e->setText(f);
      // setText() does not emit editingFinished, so it is emitted by hand for those listening to
      // the end of an edit.
      e->editingFinished();
    });
  };
  if (images) {
    g->addCategory("CatImmagini", "Salvataggio immagini");
    ui::PropertyRowOptions saveTo = in("CatImmagini");
    saveTo.items = {{"Immagini interne al database", "0"}, {"Immagini esterne al database", "1"},
                    {"Immagini in un database esterno", "2"}, {"Immagini in ftp", "3"}};
    g->addRow("SAVETO", "Salvataggio predefinito", PropertyEditor::PickList, saveTo);
    folderButton(g->addRow("EXTERNAL_FOLDER", "Cartella per il salvataggio su file", PropertyEditor::Text,
                           in("CatImmagini")),
                 QStringLiteral("Cartella immagini"));
    g->addRow("EXTERNAL_GDB", "Database esterno dedicato", PropertyEditor::Text, in("CatImmagini"));
    ui::PropertyRowOptions delim = in("CatImmagini");
    delim.items = {{"\\", "\\"}, {"/", "/"}};
    g->addRow("PATHDELIM", "Delimitatore di percorso", PropertyEditor::PickList, delim);
    g->addRow("NO_SOTTODIR", "Non creare sottocartelle", PropertyEditor::Check, in("CatImmagini"));
    g->addCategory("CatFtp", "Ftp");
    g->addRow("HOSTFTP", "Server", PropertyEditor::Text, in("CatFtp"));
    g->addRow("USERFTP", "Utente", PropertyEditor::Text, in("CatFtp"));
    // The password row is a plain text row; its editor is masked here.
    if (auto* pwd = qobject_cast<QLineEdit*>(g->addRow("PWDFTP", "Password", PropertyEditor::Text, in("CatFtp"))))
      pwd->setEchoMode(QLineEdit::Password);
    g->addRow("PORTFTP", "Porta", PropertyEditor::Integer, in("CatFtp"));
  } else {
    g->addCategory("CatDocumenti", "Documenti");
    g->addRow("NO_GEN_DOC", "Disabilita gestione documenti", PropertyEditor::Check, in("CatDocumenti"));
    folderButton(g->addRow("SIGNED_FOLDER", "Cartella di archiviazione  file firmati", PropertyEditor::Text,
                           in("CatDocumenti")),
                 QStringLiteral("Cartella archiviazione immagini"));
    ui::PropertyRowOptions cert = in("CatDocumenti");
    cert.ellipsis = true;
    g->addRow("SIGNED_SUBJECT", "ID Certificato del firmatario", PropertyEditor::Text, cert);
    connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString&) {
      const QString id = doselezionacert(m_dm);
      if (id.isEmpty()) return;
      // The row must be in edit state before a field is set; if the user is already editing it,
      // that edit continues.
      if (m_row->state() == ds::State::Browse) m_row->edit();
      m_row->fieldByName(QStringLiteral("SIGNED_SUBJECT")).setAsString(id);
    });
  }
  BtnRipristina = new QPushButton(QStringLiteral("Ripristina"), this);
  BtnRipristina->setObjectName(QStringLiteral("BtnRipristina"));
  BtnRipristina->setToolTip(QStringLiteral("Ripristina le impostazioni generali"));
  // Ripristina clears image and ftp fields only, so the document variant does not offer it.
  BtnRipristina->setVisible(images);
  BtnApri = new QPushButton(QStringLiteral("Apri"), this);
  BtnApri->setObjectName(QStringLiteral("BtnApri"));
  BtnApri->setToolTip(QStringLiteral("Apri altro file"));
  BtnChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  BtnChiudi->setObjectName(QStringLiteral("BtnChiudi"));
  auto* top = new QHBoxLayout;
  top->addWidget(ComboFiles, 1);
  top->addWidget(BtnApri);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtnRipristina);
  bottom->addStretch();
  bottom->addWidget(BtnChiudi);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(g, 1);
  v->addLayout(bottom);
  resize(560, 420);
  connect(BtnChiudi, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnRipristina, &QPushButton::clicked, this, [this] { Ripristina(); });
  connect(BtnApri, &QPushButton::clicked, this, [this] { Apri(); });
  // activated comes from a choice by the user, not from setCurrentIndex, so code that changes the
  // index must call SelectEntry itself.
  connect(ComboFiles, &QComboBox::activated, this, [this](int i) { SelectEntry(i); });
}

// Errors are swallowed because an exception leaving a destructor would end the program.
TImgImpFileDlg::~TImgImpFileDlg() {
  try {
    if (m_row) m_row->close();
    if (m_tr && m_tr->inTransaction()) m_tr->commit();
  } catch (...) {
  }
  // The row's dataset goes before its connection (members go before the children).
  delete m_row;
  m_row = nullptr;
  try {
    if (m_conn && m_conn->connected()) m_conn->close();
  } catch (...) {
  }
}

std::unique_ptr<TImgImpFileDlg> TImgImpFileDlg::CreateWithList(QWidget* owner, TDMClt& dm, bool images,
                                                               const std::vector<Entry>& files) {
  std::unique_ptr<TImgImpFileDlg> d(new TImgImpFileDlg(owner, dm, images));
  // m_entries and ComboFiles are filled in the same order; SelectEntry uses the combo index
  // directly in m_entries.
  d->m_entries = files;
  for (const Entry& e : files) d->ComboFiles->addItem(e.filedb);
  if (!files.empty()) {
    d->ComboFiles->setCurrentIndex(0);
    d->SelectEntry(0);
  }
  return d;
}

// Posts first, then commits, as an unposted row would not be part of the commit. Before the first
// file is opened both tests fail and nothing happens.
void TImgImpFileDlg::postPending() {
  if (m_row->active() && (m_row->state() == ds::State::Edit || m_row->state() == ds::State::Insert)) m_row->post();
  if (m_tr->inTransaction()) m_tr->commit();
}

// Choosing the current file again simply reloads it. An error is passed on to the caller, but only
// after the wait cursor is restored.
void TImgImpFileDlg::SelectEntry(int index) {
  if (index < 0 || index >= int(m_entries.size())) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The pending edit belongs to the old file, so it is stored while that connection is still
    // open; then the dataset closes, then the connection.
    postPending();
    m_row->close();
    if (m_conn->connected()) m_conn->close();
    m_conn->setDatabaseName(m_entries[size_t(index)].filedb);
    m_conn->setParams(m_entries[size_t(index)].params);
    m_conn->open();
    m_row->open();
    // The grid needs a row to edit. The new one gets ID 0 and is committed with the next
    // postPending.
    if (m_row->isEmpty()) {  // a file without its settings row gets one
      m_row->append();
      m_row->fieldByName(QStringLiteral("ID")).setValue(0);
      m_row->post();
    }
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void TImgImpFileDlg::Ripristina() {
  if (!m_row->active()) return;
  if (m_row->state() == ds::State::Browse) m_row->edit();
  // Sets the fields to null, not to an empty text or 0. PATHDELIM and NO_SOTTODIR are not in the
  // list and keep their values; a column the table lacks is skipped.
  for (const char* f : {"SAVETO", "EXTERNAL_FOLDER", "EXTERNAL_GDB", "HOSTFTP", "PORTFTP", "USERFTP", "PWDFTP"})
    if (ds::Field* field = m_row->findField(QString::fromLatin1(f))) field->setValue(QVariant());
  m_row->post();
  if (m_tr->inTransaction()) m_tr->commit();
}

void TImgImpFileDlg::Apri() {
  postPending();
  const size_t before = m_dm.listDB.size();
  m_dm.ActionFileApriExecute();
  // A longer list is the sign that a file was really opened: from 2 to 3 it is added, still 2
  // means there is nothing to add.
  if (m_dm.listDB.size() > before && m_dm.listDB.back()) {
    const db::Database& d = *m_dm.listDB.back();
    // Added to both lists together to keep their indexes equal. The new file is only offered, not
    // selected.
    m_entries.push_back({d.databaseName(), loginParams(d), false});
    ComboFiles->addItem(d.databaseName());
    ++m_opened;
  }
}

// accept() and reject() both end here, so edits are stored whether the dialog is closed by button,
// Esc or title bar.
void TImgImpFileDlg::done(int result) {
  try {
    postPending();
  } catch (...) {
  }
  // The files opened here are closed again, last first; the caller's stay open.
  for (; m_opened > 0; --m_opened) {
    if (m_dm.listDB.empty()) break;
    if (!m_dm.listTR.empty()) {
      // The transaction is committed and removed before its connection is closed.
      if (m_dm.listTR.back() && m_dm.listTR.back()->inTransaction()) m_dm.listTR.back()->commit();
      m_dm.listTR.pop_back();
    }
    if (m_dm.listDB.back() && m_dm.listDB.back()->connected()) m_dm.listDB.back()->close();
    m_dm.listDB.pop_back();
  }
  QDialog::done(result);
}
