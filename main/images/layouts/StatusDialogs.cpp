/*
 * Lets the user create, rename, delete and apply a patient's picture layouts, and copy the
 * patient's pictures into a folder. RegisterLayoutCommands puts the entry points into LayoutLink;
 * the commands that open a dialog first check that their datasets are there. A template picked in
 * TStatusNuovoDlg is written by SalvaNuovo once the dialog is accepted, under an index drawn just
 * before. TImgStatusDlg works on its own copy of the status list and hands it back through OnApply
 * or Entries. LayoutArchiveHook is shared with the archive window: it supplies the selected
 * picture ids and is told of new layouts.
 */
#include "StatusDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Alias.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "ImpostazioniStatusFrm.h"
#include "LayerView.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "images/LayoutLink.h"
#include "patient/PatientSession.h"

namespace {

QString today() { return QLocale(QLocale::Italian).toString(QDate::currentDate(), QLocale::ShortFormat); }

// Holds "path" and "OpenFolder", which the export dialog reads when it is built and writes back
// only after an export that went through.
const QString kExportKey = QStringLiteral("\\software\\quor software\\lumetra\\Esporta Immagini");

db::Database* patientDb(TDMClt& dm) { return dmshared::IBAn(dm) ? dmshared::IBAn(dm)->database() : nullptr; }
db::Transaction* patientTr(TDMClt& dm) { return dmshared::IBAn(dm) ? dmshared::IBAn(dm)->transaction() : nullptr; }

// A retaining commit makes the change permanent but keeps the transaction context, so datasets
// working on it can stay open.
void commitPatient(TDMClt& dm) {
  if (db::Transaction* t = patientTr(dm)) t->commitRetaining();
}

}  // namespace

// Built on the first call and kept until the program ends, so the window and the commands share
// one object whatever the start-up order.
TLayoutArchiveHook& LayoutArchiveHook() {
  static TLayoutArchiveHook hook;
  return hook;
}

// --- TStatusNuovoDlg

TStatusNuovoDlg::TStatusNuovoDlg(ds::DataSet& impImg, bool libera, QWidget* parent)
    : QDialog(parent), posLibera(libera), m_impImg(impImg) {
  setObjectName(QStringLiteral("TStatusNuovoDlg"));
  setWindowTitle(QStringLiteral("Seleziona Set"));
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Tipo di set"), this), 0, 0);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->addItem(QStringLiteral("Posizione Libera"));
  g->addWidget(ListBox1, 1, 0);
  Image321 = new imaging::LayerView(this);
  Image321->setObjectName(QStringLiteral("Image321"));
  Image321->setMinimumSize(260, 260);
  g->addWidget(Image321, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Nome"), this), 2, 0);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(30);
  g->addWidget(Edit1, 3, 0, 1, 2);
  auto* box = new QDialogButtonBox(this);
  OKBtn = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = box->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  g->addWidget(box, 4, 0, 1, 2);
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
}

// Callers may run FormShow themselves before exec. m_shown then stops the show event from loading
// again, which would list the templates twice after the free row and replace the list
// CurStatusArray points into.
void TStatusNuovoDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_shown) FormShow();
}

void TStatusNuovoDlg::FormShow() {
  m_shown = true;
  // Keeps ListBox1Click from running while the rows are being filled; the explicit call at the end
  // runs it once, also when there is no row at all.
  QSignalBlocker b(ListBox1);
  if (!posLibera) ListBox1->clear();
  ImpListOfStatus = layouts::LoadTemplateList(m_impImg);
  for (int i = 1; i <= ImpListOfStatus->Count(); ++i) ListBox1->addItem(ImpListOfStatus->Items(i)->Descrizione);
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  ListBox1Click();
}

// Row 0 is the free board only with posLibera, since FormShow then keeps the row added by the
// constructor; otherwise row 0 is the first template.
bool TStatusNuovoDlg::FreeChosen() const { return posLibera && ListBox1->currentRow() == 0; }

void TStatusNuovoDlg::ListBox1Click() {
  // Cleared first, so that the free row or no row leaves no earlier template for SalvaNuovo to
  // store.
  CurStatusArray = nullptr;
  const int row = ListBox1->currentRow();
  if (row >= 0 && FreeChosen()) Edit1->setText(today());
  else if (row >= 0) {
    // Turns the zero-based row into the one-based template number, allowing for the free row: row
    // 2 gives 2 + 1 - 1 = 2 with posLibera and 3 without it.
    const int i = row + 1 - (posLibera ? 1 : 0);
    if (ImpListOfStatus && i >= 1 && i <= ImpListOfStatus->Count()) {
      CurStatusArray = ImpListOfStatus->Items(i);
      Edit1->setText((today() + QLatin1Char(' ') + CurStatusArray->Descrizione).left(30));
    }
  }
  Preview();
}

// Layers and page are emptied before the null test, so the free board shows a blank preview
// instead of the last template.
void TStatusNuovoDlg::Preview() {
  Image321->clearLayers();
  Image321->setPage(QSize());
  if (!CurStatusArray) return;
  Image321->setPage(CurStatusArray->PageSize(), palette().color(QPalette::Button));
  for (int i = 1; i <= CurStatusArray->Count(); ++i) {
    auto* l = Image321->addLayer();
    l->location = CurStatusArray->Items(i)->Rect();
    l->mouseEvents = false;
    l->paint = [](QPainter& p, const QRectF& r) {
      p.setPen(QColor(0xFF, 0, 0));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r);
    };
  }
  Image321->fit();
}

// CurStatusArray still points into ImpListOfStatus after exec returns, so this must run before the
// dialog is destroyed or its list reloaded.
void TStatusNuovoDlg::SalvaNuovo(int IndexStatus, ds::DataSet& IBImmaginiDet) {
  if (FreeChosen() || !CurStatusArray) return;
  layouts::AppendInstance(IBImmaginiDet, *CurStatusArray, IndexStatus, Edit1->text());
}

// --- TImgStatusDlg

TImgStatusDlg::TImgStatusDlg(TDMClt& dm, ds::DataSet& imgDet, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_imgDet(imgDet) {
  setObjectName(QStringLiteral("TImgStatusDlg"));
  setWindowTitle(QStringLiteral("Gestione Status"));
  auto* h = new QHBoxLayout(this);
  ListBoxStatus = new QListWidget(this);
  ListBoxStatus->setObjectName(QStringLiteral("ListBoxStatus"));
  h->addWidget(ListBoxStatus, 1);
  auto* v = new QVBoxLayout;
  h->addLayout(v);
  auto button = [this, v](const char* name, const char* caption, void (TImgStatusDlg::*fn)()) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, fn);
    v->addWidget(b);
    return b;
  };
  Button1 = button("Button1", "Nuovo", &TImgStatusDlg::NuovoClick);
  Button3 = button("Button3", "Nuovo Libero", &TImgStatusDlg::NuovoLiberoClick);
  Button3->setToolTip(QStringLiteral("Crea un nuovo status ad inserimento libero"));
  Button2 = button("Button2", "Rinomina", &TImgStatusDlg::RinominaClick);
  BtnDel = button("BtnDel", "Elimina", &TImgStatusDlg::EliminaClick);
  BtApply = button("BtApply", "Applica", &TImgStatusDlg::ApplicaClick);
  v->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("Esci"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(OKBtn);
}

// The index is a row in entries, not an INDEX_STATUS value.
void TImgStatusDlg::SetEntries(const QList<layouts::TStatusEntry>& entries, int index) {
  m_entries = entries;
  Refill(index);
}

int TImgStatusDlg::ItemIndex() const { return ListBoxStatus->currentRow(); }

// Rebuilds the widget so that row n shows m_entries[n], which the other methods rely on when they
// use the row as an index. A select value out of range sets no current row.
void TImgStatusDlg::Refill(int select) {
  ListBoxStatus->clear();
  for (const auto& e : m_entries) ListBoxStatus->addItem(e.name);
  if (select >= 0 && select < ListBoxStatus->count()) ListBoxStatus->setCurrentRow(select);
}

void TImgStatusDlg::NuovoClick() {
  if (!dmshared::IB_IMPIMG(m_dm)) return;
  TStatusNuovoDlg dlg(*dmshared::IB_IMPIMG(m_dm), false, this);
  dlg.FormShow();
  // ListBox1Click replaces this with date and description when a template is selected, so the
  // plain date remains only if there are no templates.
  dlg.Edit1->setText(today());
  dlg.ListBox1Click();
  if (dlg.exec() != QDialog::Accepted || !dlg.CurStatusArray) return;
  const int index = layouts::NextIndexStatus(patientDb(m_dm), patientTr(m_dm), dmshared::Patient(m_dm).CurId());
  m_entries << layouts::TStatusEntry{dlg.Edit1->text(), index};
  // ApplicaClick passes on the current row, so the new entry must be listed and selected, and its
  // slots stored, before that call.
  Refill(int(m_entries.size()) - 1);
  dlg.SalvaNuovo(index, m_imgDet);
  ApplicaClick();
  accept();
}

// Adds to the list only; no row is written for a free layout here. That is why the indexes already
// listed are passed to DrawFreeIndex: the table alone need not show them.
void TImgStatusDlg::NuovoLiberoClick() {
  QString name = today() + QStringLiteral(" Libero");
  if (!ui::inputQuery(QStringLiteral("Nome Status Libero"), QStringLiteral("Nome Status"), name)) return;
  QList<int> listed;
  for (const auto& e : m_entries) listed << e.index;
  const int index = layouts::DrawFreeIndex(patientDb(m_dm), patientTr(m_dm), dmshared::Patient(m_dm).CurId(), listed);
  m_entries << layouts::TStatusEntry{name.left(30), index};
  Refill(int(m_entries.size()) - 1);
  accept();
}

void TImgStatusDlg::RinominaClick() {
  const int row = ItemIndex();
  if (row < 0) return;
  const QString old = m_entries[row].name;
  QString name = old;
  if (!ui::inputQuery(QStringLiteral("Rinomina"), QStringLiteral("Nome Status"), name)) return;
  // Cutting comes before the comparison: a 31st character typed after a 30-character name is
  // dropped, the name equals the old one and nothing is written.
  name = name.left(30);
  if (name.trimmed().isEmpty() || name == old) return;
  db::Query q(patientDb(m_dm), patientTr(m_dm));
  // The old description in the where clause limits the change to the rows of this layout that
  // still bear the name shown in the list.
  q.setSQL(QStringLiteral("update IMMAGINI_DET\nset\nDESCRIZIONE = :DESCRIZIONE\nwhere\nCODICE_CLIENTE = "
                          ":OLD_CODICE_CLIENTE and\nINDEX_STATUS = :OLD_INDEX_STATUS and\nDESCRIZIONE = :OLD_DESCRIZIONE"));
  q.bind(QStringLiteral("DESCRIZIONE"), name);
  q.bind(QStringLiteral("OLD_CODICE_CLIENTE"), dmshared::Patient(m_dm).CurId());
  q.bind(QStringLiteral("OLD_INDEX_STATUS"), m_entries[row].index);
  q.bind(QStringLiteral("OLD_DESCRIZIONE"), old);
  q.execute();
  commitPatient(m_dm);
  // The list follows only after the commit, so an exception from the update leaves the old name on
  // screen.
  m_entries[row].name = name;
  ListBoxStatus->item(row)->setText(name);
}

void TImgStatusDlg::EliminaClick() {
  const int row = ItemIndex();
  if (row < 0) return;
  if (!ui::confirm(QStringLiteral("Cancellare lo status ") + m_entries[row].name + QStringLiteral("?"))) return;
  db::Query q(patientDb(m_dm), patientTr(m_dm));
  // Matches by patient and index, whatever the description. A free layout without rows matches
  // nothing and simply leaves the list.
  q.setSQL(QStringLiteral("delete from IMMAGINI_DET\nwhere\nCODICE_CLIENTE = :OLD_CODICE_CLIENTE and\n"
                          "INDEX_STATUS = :OLD_INDEX_STATUS"));
  q.bind(QStringLiteral("OLD_CODICE_CLIENTE"), dmshared::Patient(m_dm).CurId());
  q.bind(QStringLiteral("OLD_INDEX_STATUS"), m_entries[row].index);
  q.execute();
  commitPatient(m_dm);
  m_entries.removeAt(row);
  // Selects the first remaining entry; once the last one is gone, row 0 is out of range and
  // nothing is selected.
  Refill(0);
}

void TImgStatusDlg::ApplicaClick() {
  if (ItemIndex() < 0) return;
  if (OnApply) OnApply(m_entries, ItemIndex());
}

// --- TImgEsportaDlg

TImgEsportaDlg::TImgEsportaDlg(TDMClt& dm, ds::DataSet& images, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_images(images) {
  setObjectName(QStringLiteral("TImgEsportaDlg"));
  setWindowTitle(QStringLiteral("Esporta Immagini"));
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  SpeedButtonApriCod = new QToolButton(this);
  SpeedButtonApriCod->setObjectName(QStringLiteral("SpeedButtonApriCod"));
  SpeedButtonApriCod->setText(QStringLiteral("..."));
  SpeedButtonApriCod->setToolTip(QStringLiteral("Cambia Cartella Esportazione"));
  row->addWidget(Label2, 1);
  row->addWidget(SpeedButtonApriCod);
  v->addLayout(row);
  RadioButton1 = new QRadioButton(QStringLiteral("Tutte le Immagini"), this);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton2 = new QRadioButton(QStringLiteral("Immagini Selezionate"), this);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setChecked(true);
  CheckBox1 = new QCheckBox(QStringLiteral("Apri Cartella dopo l'esportazione"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                     static_cast<QWidget*>(CheckBox1)})
    v->addWidget(w);
  auto* box = new QDialogButtonBox(this);
  // ActionRole does not close the dialog. EsportaClick calls accept itself on success, so after an
  // error the user can choose another folder and try again.
  Button1 = box->addButton(QStringLiteral("Esporta"), QDialogButtonBox::ActionRole);
  Button1->setObjectName(QStringLiteral("Button1"));
  CancelBtn = box->addButton(QStringLiteral("Esci"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] { EsportaClick(); });
  v->addWidget(box);
  connect(SpeedButtonApriCod, &QToolButton::clicked, this, [this] {
    const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Cartella immagini"), Label2->text());
    if (!d.isEmpty()) Label2->setText(d);
  });
  // 1.
  settings::UserRegistry r;
  QString path;
  if (r.OpenKeyReadOnly(kExportKey)) {
    path = r.ReadString(QStringLiteral("path"));
    if (r.ValueExists(QStringLiteral("OpenFolder"))) CheckBox1->setChecked(r.ReadBool(QStringLiteral("OpenFolder"), true));
  }
  Label2->setText(path.isEmpty() ? settings::programFolder() + QStringLiteral("/EsportaImmagini/") : path);
}

void TImgEsportaDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Runs when the dialog is shown, not in the constructor, because listSelectedImg is filled in
// between. Without ids only the export of all pictures is left.
void TImgEsportaDlg::FormShow() {
  if (listSelectedImg.isEmpty()) {
    RadioButton1->setChecked(true);
    RadioButton2->setEnabled(false);
  }
}

// Collects the wanted records in memory first, then lets ExportImages write them, with callbacks
// for path resolution and FTP. If the folder cannot be made or the export throws, a message
// appears and the settings stay as they were.
void TImgEsportaDlg::EsportaClick() {
  QString base = Label2->text().trimmed();
  if (base.isEmpty()) base = settings::programFolder() + QStringLiteral("/EsportaImmagini/");
  ds::DataSet* an = dmshared::IBAn(m_dm);
  const QString folder = layouts::ExportFolder(base, FieldText(an, "COGNOME"), FieldText(an, "NOME"));
  if (!QDir().mkpath(folder)) {
    ui::error(QStringLiteral("Impossibile creare la cartella ") + folder);
    return;
  }
  LastFolder = folder;
  QList<layouts::TExportRow> rows;
  // Reads the dataset's current record, so it must be called right after positioning. A missing
  // DATA or GRAPHICS field leaves the row's default.
  auto take = [&rows, this] {
    layouts::TExportRow r;
    r.autoId = FieldInt(&m_images, "AUTOID");
    if (ds::Field* d = m_images.findField(QStringLiteral("DATA"))) r.date = d->asDate();
    r.extFile = FieldText(&m_images, "EXTFILE");
    if (ds::Field* g = m_images.findField(QStringLiteral("GRAPHICS"))) r.graphics = g->asBytes();
    rows << r;
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Counter = 0;
  m_images.disableControls();
  // Undoes the wait cursor and the disabled controls on every way out, including the return in the
  // catch block and an exception while records are read.
  auto restore = qScopeGuard([this] {
    m_images.enableControls();
    QApplication::restoreOverrideCursor();
  });
  if (!m_images.active()) m_images.open();
  if (RadioButton2->isChecked() && RadioButton2->isEnabled()) {
    // An id that locate does not find is skipped without a message.
    for (const QString& id : listSelectedImg)
      if (m_images.locate(QStringLiteral("AUTOID"), id.toInt())) take();
  } else {
    for (m_images.first(); !m_images.eof(); m_images.next()) take();
  }
  // Set by the first ftpGet call, so an export that fetches nothing remotely asks for no
  // connection. It is declared outside the try so that the catch block can disconnect it too.
  net::FtpClient* ftp = nullptr;
  layouts::TExportIo io;
  io.resolve = [this](const QString& ext) {
    return dmshared::Alias(m_dm) ? dmshared::Alias(m_dm)->AliasToPath(ext) : ext;
  };
  io.ftpGet = [this, &ftp](const QString& remote, const QString& local) {
    if (!ftp) ftp = &dmshared::ConnectedFtpStore(m_dm);
    // Makes the remote path absolute: a/b.jpg becomes /a/b.jpg, while /a/b.jpg stays as it is.
    return ftp->getResumedIfThere(remote.startsWith(QLatin1Char('/')) ? remote : QLatin1Char('/') + remote, local);
  };
  try {
    Counter = layouts::ExportImages(rows, folder, io);
  } catch (const std::exception& e) {
    if (ftp) ftp->disconnect();
    const auto* le = dynamic_cast<const lm::Error*>(&e);
    ui::error(le ? le->message() : QString::fromUtf8(e.what()));
    return;
  }
  if (ftp) ftp->disconnect();
  settings::UserRegistry r;
  if (r.OpenKey(kExportKey, true)) {
    // Stores the base folder shown in the label, not the one derived from the patient's name, so
    // the next patient's export starts from the same base.
    r.WriteString(QStringLiteral("path"), Label2->text());
    r.WriteBool(QStringLiteral("OpenFolder"), CheckBox1->isChecked());
  }
  if (CheckBox1->isChecked()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  else ui::showMessage(QString::asprintf("%d immagini esportazione %s", Counter, qPrintable(folder)));
  accept();
}

// --- the commands

void RegisterLayoutCommands() {
  LayoutLink().ImpStatus = [](TDMClt& dm) {
    if (!dmshared::IB_IMPIMG(dm)) return;
    TImpostazioniStatusFrm frm(*dmshared::IB_IMPIMG(dm), QApplication::activeWindow());
    frm.exec();
  };
  LayoutLink().StatusAdd = [](TDMClt& dm, int tag) {
    if (dmshared::Patient(dm).CurId() <= 0 || !dmshared::IB_IMPIMG(dm) || !dmshared::IBImmaginiDet(dm)) return;
    // A tag of 0 offers the free board beside the templates; any other value offers templates
    // only.
    TStatusNuovoDlg dlg(*dmshared::IB_IMPIMG(dm), tag == 0, QApplication::activeWindow());
    dlg.FormShow();
    dlg.Edit1->setText(today());
    dlg.ListBox1Click();
    if (dlg.exec() != QDialog::Accepted) return;
    const int index = layouts::NextIndexStatus(patientDb(dm), patientTr(dm), dmshared::Patient(dm).CurId());
    auto* det = dmshared::IBImmaginiDet(dm);
    // Reopened on the patient and the new index before SalvaNuovo appends, so the dataset is set
    // to this layout and not to the one open before.
    det->close();
    det->setParam(QStringLiteral("codice_cliente"), dmshared::Patient(dm).CurId());
    det->setParam(QStringLiteral("index_status"), index);
    det->open();
    dlg.SalvaNuovo(index, *det);
    // A free board has an index but no rows stored by SalvaNuovo, so this call is how the archive
    // learns of it.
    if (LayoutArchiveHook().Added) LayoutArchiveHook().Added(dlg.Edit1->text().left(30), index, dlg.FreeChosen());
  };
  LayoutLink().RegisterRenderer = [](TDMClt& dm, void* renderer) {
    static_cast<TRenderStatus*>(renderer)->Source = layouts::PictureSource(dm);
  };
  LayoutLink().StoreDraggedFile = [](TDMClt& dm, void* renderer) {
    const QString file = static_cast<TRenderStatus*>(renderer)->DraggedFile;
    return !file.isEmpty() && dmshared::InsertImgFromStream(dm, QByteArray(), file, false, false);
  };
  LayoutLink().Export = [](TDMClt& dm) {
    if (dmshared::Patient(dm).CurId() <= 0 || !dmshared::IBImmagini(dm)) return;
    TImgEsportaDlg dlg(dm, *dmshared::IBImmagini(dm), QApplication::activeWindow());
    // Without this callback the ids stay empty, and FormShow switches the dialog to all pictures.
    if (LayoutArchiveHook().SelectedIds) dlg.listSelectedImg = LayoutArchiveHook().SelectedIds();
    dlg.exec();
  };
}
