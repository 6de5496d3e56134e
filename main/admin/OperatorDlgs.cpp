/*
 * Dialogs for managing operators: the operator's own record, the lock options for clinical
 * records, the rights profiles and the advanced rights grid. They work on datasets handed over in
 * TOperatorData, and the rights dataset IBOP_VAR is shared: its SIGLA parameter decides whose
 * rights are loaded. Code that moves this parameter posts pending edits first, and the operator's
 * rights are reloaded afterwards. Grid rows carry their column name in Qt::UserRole, which ties a
 * tick to its field. The operator record and the rights grid can refuse to close, through
 * FormCloseQuery called from done().
 */
#include "OperatorDlgs.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "LmError.h"
#include "Named.h"
#include "OperatorFilesDlgs.h"
#include "PasswordHash.h"
#include "OperatorRules.h"
#include "OperatorSettingsDlgs.h"
#include "Prompter.h"
#include "QuorDevice.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "ImageData.h"

namespace {

// Tolerant read used throughout the dialogs: a null dataset or an unknown field gives an empty
// string instead of an error. The result is trimmed, so padded codes compare equal to plain ones.
QString text(ds::DataSet* d, const char* field) {
  ds::Field* f = d ? d->findField(QString::fromLatin1(field)) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

// Returns the widget it names, with its own type, so that creation and naming fit in one
// expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace

// The binder is a child of owner and is deleted with it. It keeps plain pointers to the two
// buttons and the dataset, which therefore have to outlive it.
TColorFontBinder::TColorFontBinder(QPushButton* swatch, QPushButton* sample, ds::DataSet* row, QWidget* owner)
    : QObject(owner), m_swatch(swatch), m_sample(sample), m_row(row) {
  connect(swatch, &QPushButton::clicked, this, [this, owner] {
    const QColor c = QColorDialog::getColor(m_swatch->palette().button().color(), owner);
    // Cancelling the colour dialog yields an invalid colour, and the row is then left alone.
    if (c.isValid()) SetColor(c);
  });
  connect(sample, &QPushButton::clicked, this, [this, owner] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, m_sample->font(), owner);
    if (ok) SetFont(f);
  });
}

void TColorFontBinder::Load() {
  // A row being inserted or a null COLORE keeps the button's default colour, so that no choice is
  // not shown as some stored colour.
  if (m_row->state() != ds::State::Insert && !m_row->fieldByName("COLORE").isNull()) {
    QPalette p = m_swatch->palette();
    p.setColor(QPalette::Button, ColorToQColor(m_row->fieldByName("COLORE").asInteger()));
    m_swatch->setPalette(p);
  }
  const QString font = text(m_row, "FONT");
  if (font.isEmpty()) return;
  try {
    QFont f = m_sample->font();
    // m_fontColor is handed to StringToFont here and to FontToString in SetFont, because the
    // stored text has a colour that a QFont cannot carry. It has to stay in the binder between the
    // two calls.
    StringToFont(font, f, m_fontColor);
    m_sample->setFont(f);
  } catch (const EConvertError&) {
    // A text that does not parse leaves the sample as it is.
  }
}

void TColorFontBinder::SetColor(const QColor& c) {
  QPalette p = m_swatch->palette();
  p.setColor(QPalette::Button, c);
  m_swatch->setPalette(p);
  // The row is put into edit state only when it is not already editing, so a choice made during an
  // insert goes into the new record. Nothing is posted here; the owning dialog does that when it
  // closes.
  if (!m_row->isEditing()) m_row->edit();
  m_row->fieldByName("COLORE").setAsInteger(QColorToColor(c));
}

void TColorFontBinder::SetFont(const QFont& f) {
  m_sample->setFont(f);
  if (!m_row->isEditing()) m_row->edit();
  m_row->fieldByName("FONT").setAsString(FontToString(f, m_fontColor));
}

// Fills the grid with the administrator switch, then one heading per category with its rights
// below. A right appears when its PARENT equals the category's ROOT and its SIGLA is also a column
// of the rights dataset: with ROOT -3, a definition with PARENT -3 whose SIGLA matches no column
// gets no row. Within a category the rows follow the order of the columns, not that of the
// definitions.
void BuildRightsGrid(QTreeWidget* grid, db::Database* config, db::Transaction* tr, const QStringList& columns) {
  grid->clear();
  struct Def {
    QString sigla, descr;
    int parent;
  };
  QList<QPair<int, QString>> categories;
  QList<Def> rights;
  {
    db::Query q(config, tr);
    q.setSQL(QStringLiteral("select * from OP_VAR_DEFINE Where root < 0 order by PARENT"));
    q.execute();
    while (q.next()) categories << qMakePair(q.value(QStringLiteral("ROOT")).asInteger(), q.value(QStringLiteral("DESCRIZIONE")).asString().trimmed());
    // The categories are already copied into the list, so the same query object can be closed and
    // reused for the rights.
    q.close();
    q.setSQL(QStringLiteral("select * from OP_VAR_DEFINE Where PARENT < 0 order by PARENT DESC"));
    q.execute();
    while (q.next())
      rights << Def{q.value(QStringLiteral("SIGLA")).asString().trimmed(), q.value(QStringLiteral("DESCRIZIONE")).asString().trimmed(),
                    q.value(QStringLiteral("PARENT")).asInteger()};
    q.close();
  }
  // The administrator switch has no definition of its own: it heads the grid.
  auto* admin = new QTreeWidgetItem(grid, {QStringLiteral("Amministratore")});
  admin->setData(0, Qt::UserRole, QStringLiteral("OP_ADMIN"));
  admin->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  for (const auto& [root, descr] : categories) {
    auto* cat = new QTreeWidgetItem(grid, {descr});
    // A heading gets no UserRole value and no check box. An empty code is how the other functions
    // tell a heading from a right.
    cat->setFlags(Qt::ItemIsEnabled);
    // The loop starts at 1, so the first column of the dataset never becomes a row, even if a
    // definition names it.
    for (int c = 1; c < columns.size(); ++c)
      for (const Def& d : rights)
        if (d.parent == root && d.sigla.compare(columns[c], Qt::CaseInsensitive) == 0) {
          auto* row = new QTreeWidgetItem(cat, {d.descr});
          // The name is stored in upper case although the match ignores case, because the layout
          // code compares it with literals such as "OP_PROFILO" using ==.
          row->setData(0, Qt::UserRole, columns[c].toUpper());
          const QString col = columns[c].toUpper();
          // These two columns hold text, a profile code and a set of options, rather than 0 or 1.
          // Leaving them uncheckable makes ShowRightChecks skip them and keeps a tick from
          // overwriting their text with a number.
          if (col != QLatin1String("OP_PROFILO") && col != QLatin1String("OP_CLIN_BLOCCA"))
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
          else
            row->setFlags(Qt::ItemIsEnabled);
        }
  }
  grid->expandAll();
}

// Looks at the top level as well as the children, since the administrator switch is a top-level
// row. The column must not be empty: a heading's code is empty too and would match. An unknown
// column gives nullptr.
QTreeWidgetItem* FindRightRow(QTreeWidget* grid, const QString& column) {
  for (int i = 0; i < grid->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = grid->topLevelItem(i);
    if (cat->data(0, Qt::UserRole).toString().compare(column, Qt::CaseInsensitive) == 0) return cat;
    for (int j = 0; j < cat->childCount(); ++j)
      if (cat->child(j)->data(0, Qt::UserRole).toString().compare(column, Qt::CaseInsensitive) == 0) return cat->child(j);
  }
  return nullptr;
}

// Sets each tick from the current rights row: 1 is ticked, while another value, a column that is
// not there or a closed dataset is unticked. Changing a tick emits itemChanged, so callers whose
// handler writes to the dataset must set their m_building flag first.
void ShowRightChecks(QTreeWidget* grid, ds::DataSet* rights) {
  for (int i = 0; i < grid->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = grid->topLevelItem(i);
    QList<QTreeWidgetItem*> rows{cat};
    for (int j = 0; j < cat->childCount(); ++j) rows << cat->child(j);
    for (QTreeWidgetItem* row : rows) {
      const QString col = row->data(0, Qt::UserRole).toString();
      if (col.isEmpty() || !(row->flags() & Qt::ItemIsUserCheckable)) continue;
      ds::Field* f = rights->active() ? rights->findField(col) : nullptr;
      row->setCheckState(0, f && f->asInteger() == 1 ? Qt::Checked : Qt::Unchecked);
    }
  }
}

// Asks for the number of active administrators with this operator set aside. With one or more left
// the change may go on; with none the user is warned and the caller has to undo or refuse the
// change.
bool CanStopBeingAdmin(const TOperatorData& d, const QString& sigla) {
  if (ActiveAdministrators(d.config, d.tr, sigla) > 0) return true;
  ui::warning(QString::fromLatin1(kLastAdminMessage));
  return false;
}

// ---------------------------------------------------------------- TOperatoriDlg

TOperatoriDlg::TOperatoriDlg(const TOperatorData& data, QWidget* parent) : QDialog(parent), m_d(data) {
  setObjectName("OperatoriDlg");
  setWindowTitle(QStringLiteral("Operatori"));
  auto* form = new QFormLayout;
  // Creates a line edit bound to a column of the operator's row and adds it to the form, so the
  // order of these calls is the order on screen.
  auto edit = [&](const char* name, const char* field, const QString& label) {
    auto* e = named(new QLineEdit, name);
    ds::FieldBinder::bind(e, ds(), QString::fromLatin1(field));
    form->addRow(label, e);
    return e;
  };
  EditSigla = edit("EditSigla", "SIGLA", "Sigla");
  EditDescrizione = edit("EditDescrizione", "DESCRIZIONE", "Nome breve");
  EditPercentuale = edit("EditPercentuale", "PERCENTUALE", "Percentuale");
  form->addRow(new QLabel(QStringLiteral(" 0 (campo nullo) = 100%\n-1(nessuna percentuale) = 0%")));
  ShapeColore = named(new QPushButton, "ShapeColore");
  ShapeColore->setFixedSize(40, 20);
  form->addRow(QStringLiteral("Colore"), ShapeColore);
  LabelFont = named(new QPushButton(QStringLiteral("AaBbC")), "LabelFont");
  LabelFont->setFlat(true);
  form->addRow(QStringLiteral("Font"), LabelFont);
  EditLogin = edit("EditLogin", "LOGIN", "Login");
  // The password is only checked at log-in: the row keeps its salted hash, never the text.
  EditPwd = named(new QLineEdit, "EditPwd");
  EditPwd->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Password"), EditPwd);
  // The field is not bound, so it does not show the stored hash, and leaving it untouched keeps
  // the present password. textEdited fires for typing only, not for setText. Each keystroke stores
  // the hash of the whole text so far, and emptying the field clears PWD.
  connect(EditPwd, &QLineEdit::textEdited, this, [this](const QString& t) {
    editRow();
    if (t.isEmpty())
      ds()->fieldByName("PWD").clear();
    else
      ds()->fieldByName("PWD").setAsString(PasswordHash(t));
  });
  EditCodiceAut = edit("EditCodiceAut", "CODICE_AUT", "Codice fiscale");
  EditNomeCompleto = edit("EditNomeCompleto", "NOME_COMPLETO", "Nome completo");
  EditMansione = edit("EditMansione", "MANSIONE", "Mansione");
  ComboNoScadPass = named(new QComboBox, "ComboNoScadPass");
  const char* scad[] = {"Scade ogni 3 mesi", "Non scade mai", "Scade ogni giorno", "Scade ogni mese"};
  // The item data is the position as text, "0" to "3", and position 1, "Non scade mai", is tested
  // by number in FormShow and NoScadPassChange. Reordering the captions would change the meaning
  // of stored rows.
  for (int i = 0; i < 4; ++i) ComboNoScadPass->addItem(QString::fromLatin1(scad[i]), QString::number(i));
  ds::FieldBinder::bind(ComboNoScadPass, ds(), "NOSCADPASS");
  form->addRow(QStringLiteral("Scad. password"), ComboNoScadPass);
  EditDataScadPass = named(new ui::DateEdit, "EditDataScadPass");
  ds::FieldBinder::bind(EditDataScadPass, ds(), "DATASCADPASS");
  form->addRow(QStringLiteral("Data scad Password"), EditDataScadPass);
  EditIscrOrdine = edit("EditIscrOrdine", "ISCR_ORDINE", "Num Iscr. Ordine");
  EditShowAgenda = edit("EditShowAgenda", "SHOW_AGENDA", "Mostra Agenda");
  // The form layout created this label; it is kept so that FormShow can hide it together with its
  // field.
  LabelShowAgenda = qobject_cast<QLabel*>(form->labelForField(EditShowAgenda));
  auto check = [&](const char* name, const char* field, const QString& caption) {
    auto* c = named(new QCheckBox(caption), name);
    ds::FieldBinder::bind(c, ds(), QString::fromLatin1(field));
    form->addRow(c);
    return c;
  };
  CheckDisattivo = check("CheckDisattivo", "DISATTIVO", "Account disabilitato");
  CheckNoClinico = check("CheckNoClinico", "OP_NO_CLINICO", "Operatore solo Amministrativo");
  CheckNoRiepiloghi = check("CheckNoRiepiloghi", "NO_RIEPILOGHI", "Non mostrare nei riepiloghi");
  CheckRivalsa = check("CheckRivalsa", "FT_RIVALSA", "Rivalsa INPS");
  CheckRA = check("CheckRA", "FT_RA", "Con Rit. Acc.");
  ImageFirma = named(new QLabel, "ImageFirma");
  ImageFirma->setFixedSize(240, 60);
  ButtonFirma = named(new QToolButton, "ButtonFirma");
  ButtonFirma->setText(QStringLiteral("Firma"));
  ButtonFirma->setToolTip(QStringLiteral("Acquisci Firma"));
  ButtonFirma->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(ButtonFirma);
  QAction* device = menu->addAction(QStringLiteral("da Dispositivo Firma..."));
  // Evaluated once, while the dialog is built: a device configured later shows up in the menu only
  // when the dialog is created again.
  device->setVisible(TQuorDevice::Shared().Configured());
  connect(device, &QAction::triggered, this, [this] {
    try {
      TQuorDevice::Shared().FirmaDocumento(this, ImageFirma);
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
  connect(menu->addAction(QStringLiteral("da File...")), &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Immagini (*.bmp *.png *.jpg *.jpeg)"));
    if (!f.isEmpty()) LoadFirmaFromFile(f);
  });
  connect(menu->addAction(QStringLiteral("Cancella")), &QAction::triggered, this, [this] { ClearFirma(); });
  ButtonFirma->setMenu(menu);
  auto* firma = new QHBoxLayout;
  firma->addWidget(ImageFirma);
  firma->addWidget(ButtonFirma);
  form->addRow(QStringLiteral("Firma"), firma);
  ButtonPerc = ui::Named<QPushButton>("ButtonPerc", "...");
  ButtonPerc->setToolTip(QStringLiteral("Gestione percentuali dell'operatore"));
  form->addRow(QString(), ButtonPerc);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addLayout(ui::OkCancelRow(okCancel));

  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The binder needs both buttons, so it is created after them. Its Load runs from FormShow, when
  // the row to be shown is current.
  ColorFont = new TColorFontBinder(ShapeColore, LabelFont, ds(), this);
  connect(ComboNoScadPass, &QComboBox::currentIndexChanged, this, [this] { NoScadPassChange(); });
  connect(CheckDisattivo, &QCheckBox::clicked, this, [this] { DisattivoClick(); });
  // Opens the percentages dialog limited to one operator: curOp is set before exec and the
  // operator list is hidden, so the user cannot move to another one.
  OpenPercentuali = [this](const QString& sigla) {
    TOperatoriPercentualiDlg p(m_d, m_d.IBDSTipologie, this);
    p.curOp = sigla;
    p.ListOperatori->hide();  // this operator only
    p.exec();
  };
  connect(ButtonPerc, &QPushButton::clicked, this, [this] {
    if (text(ds(), "OP_NO_CLINICO") == QLatin1String("1")) {
      ui::showMessage(QStringLiteral("Operatare amministrativo. Percentuali non impostabili"));
      return;
    }
    if (OpenPercentuali) OpenPercentuali(text(ds(), "SIGLA"));
  });
}

// The row is read when the dialog is shown, not when it is built, so the caller can position the
// dataset, start an insert or set opav in between.
void TOperatoriDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Fills what FieldBinder does not handle: colour, font, signature picture, and which fields are
// visible or enabled. m_loading keeps NoScadPassChange from treating a change made meanwhile as
// the user's and clearing the expiry date.
void TOperatoriDlg::FormShow() {
  m_loading = true;
  ColorFont->Load();
  ImageFirma->clear();
  if (!ds()->fieldByName("FIRMA").isNull()) {
    QImage img;
    // Data that cannot be decoded leaves the label empty, as a null field does. A picture is
    // fitted into the 240 x 60 label with its proportions kept: one of 480 x 240 is scaled by 0.25
    // to 120 x 60.
    if (ui::LoadImageData(img, ds()->fieldByName("FIRMA").asBytes()))
      ImageFirma->setPixmap(QPixmap::fromImage(img).scaled(ImageFirma->size(), Qt::KeepAspectRatio));
  }
  EditShowAgenda->setVisible(opav);
  if (LabelShowAgenda) LabelShowAgenda->setVisible(opav);
  EditDataScadPass->setEnabled(text(ds(), "NOSCADPASS") != QLatin1String("1"));
  m_loading = false;
}

// Called before each direct write to a field, because an insert or edit already under way must not
// be started again.
void TOperatoriDlg::editRow() {
  if (!ds()->isEditing()) ds()->edit();
}

void TOperatoriDlg::NoScadPassChange() {
  if (m_loading) return;
  const bool never = ComboNoScadPass->currentIndex() == 1;
  EditDataScadPass->setEnabled(!never);
  // A password that never expires has no expiry date, so a stored one is cleared. The null test
  // avoids putting the row into edit state when there is nothing to clear.
  if (never && !ds()->fieldByName("DATASCADPASS").isNull()) {
    editRow();
    ds()->fieldByName("DATASCADPASS").clear();
  }
}

// Runs on the user's click, which setChecked does not emit, so undoing the tick below does not
// call it again. A new operator is let through, since his row is not in the table yet.
void TOperatoriDlg::DisattivoClick() {
  // Disabling the last active administrator would lock every administrator out.
  if (!CheckDisattivo->isChecked() || ds()->state() == ds::State::Insert) return;
  const QString sigla = text(ds(), "SIGLA");
  // Two counts are needed. If the operator is the sole active administrator, the count without him
  // is 0 and the total is 1, so the tick is refused; if both are 0 he is not the one keeping
  // access open, and it is allowed.
  if (ActiveAdministrators(m_d.config, m_d.tr, sigla) > 0) return;
  if (ActiveAdministrators(m_d.config, m_d.tr) == 0) return;  // he is no administrator either
  ui::warning(QString::fromLatin1(kLastAdminMessage));
  // Both the box and the field are reset, so that the row posted on OK agrees with what is shown.
  CheckDisattivo->setChecked(false);
  editRow();
  ds()->fieldByName("DISATTIVO").setAsString(QStringLiteral("0"));
}

void TOperatoriDlg::LoadFirmaFromFile(const QString& path) {
  QImage img;
  if (!img.load(path)) return;  // an unreadable picture is ignored
  try {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Whatever the file format, the signature is stored as a 32-bit BMP. The preview is changed
    // only after the field has been set, so if storing throws it still shows the previous picture.
    img.convertToFormat(QImage::Format_ARGB32).save(&buf, "BMP");
    editRow();
    ds()->fieldByName("FIRMA").setAsBytes(bytes);
    ImageFirma->setPixmap(QPixmap::fromImage(img).scaled(ImageFirma->size(), Qt::KeepAspectRatio));
  } catch (const std::exception&) {
    // Failures while storing the signature are ignored.
  }
}

void TOperatoriDlg::ClearFirma() {
  editRow();
  ds()->fieldByName("FIRMA").clear();
  ImageFirma->clear();
}

// Decides whether the dialog may close; false keeps it open with the user's input intact.
// Cancelling drops the pending edit or insert and is not refused.
bool TOperatoriDlg::FormCloseQuery(int result) {
  if (result != QDialog::Accepted) {
    if (ds()->isEditing()) ds()->cancel();
    return true;
  }
  const QString sigla = EditSigla->text().trimmed();
  if (sigla.isEmpty()) {
    QApplication::beep();
    return false;
  }
  // The code must have exactly two characters once trimmed: "AB" and " AB" pass this test, "A" and
  // "ABC" do not. The check comes before the post, so a wrong code does not reach the database.
  if (sigla.size() != 2) {
    ui::warning(LoadLocalizedString(45056));
    return false;
  }
  if (ds()->isEditing()) {
    try {
      ds()->post();
    } catch (const ds::Abort&) {
      return false;
    } catch (const lm::Error& e) {
      ui::error(e.message());
      return false;
    }
  }
  return true;
}

// QDialog's accept() and reject() both end here, and so do Esc and the window's close button.
// Overriding done() therefore puts one check on every way out.
void TOperatoriDlg::done(int r) {
  if (FormCloseQuery(r)) QDialog::done(r);
}

// ---------------------------------------------------------------- TImpCampiClinDlg

TImpCampiClinDlg::TImpCampiClinDlg(ds::DataSet* opVar, QWidget* parent) : QDialog(parent), m_opVar(opVar) {
  setObjectName("ImpCampiClinDlg");
  setWindowTitle(QStringLiteral("Record Clinico"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Opzioni per la modifica dei record clinici delle prestazioni non proprie ancora da fare")));
  cxCheckListBox1 = named(new QListWidget, "cxCheckListBox1");
  // Index -1 names no item of the list, so the stored text goes through ClinBloccaSet without an
  // option being chosen. If the result already differs from the stored text, OK writes it even
  // when the user ticked nothing.
  m_text = ClinBloccaSet(text(opVar, "OP_CLIN_BLOCCA"), -1, false);
  for (const QString& s : ClinBloccaItems()) {
    auto* item = new QListWidgetItem(s, cxCheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  // A list item shows a check box only once it has a check state, so this first sync makes the
  // boxes appear. It comes before the connect, so it does not count as clicks.
  sync();
  v->addWidget(cxCheckListBox1);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel));
  connect(cxCheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (m_sync) return;
    // A click changes the text first, then every box is set again from it. An option whose state
    // depends on another one thus stays right without the list knowing the rule.
    m_text = ClinBloccaSet(m_text, cxCheckListBox1->row(item), item->checkState() == Qt::Checked);
    sync();
  });
  connect(BtnOk, &QPushButton::clicked, this, [this] { Accept(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TImpCampiClinDlg::sync() {
  // setCheckState emits itemChanged, the signal the click handler listens to. Without the flag,
  // setting the boxes would be taken for clicks and alter m_text halfway through the loop.
  m_sync = true;
  for (int i = 0; i < cxCheckListBox1->count(); ++i)
    cxCheckListBox1->item(i)->setCheckState(ClinBloccaChecked(m_text, i) ? Qt::Checked : Qt::Unchecked);
  m_sync = false;
}

void TImpCampiClinDlg::Accept() {
  // An unchanged text is accepted without touching the row. On an error the dialog stays open and
  // the row may still be editing; ButtonClinBloccaClick cancels that edit if the user then gives
  // up.
  if (m_text != text(m_opVar, "OP_CLIN_BLOCCA")) {
    try {
      if (!m_opVar->isEditing()) m_opVar->edit();
      m_opVar->fieldByName("OP_CLIN_BLOCCA").setAsString(m_text);
      m_opVar->fieldByName("OP_ADMIN").setAsInteger(0);
      m_opVar->post();
    } catch (const lm::Error& e) {
      ui::error(e.message());
      return;
    }
  }
  accept();
}

// ---------------------------------------------------------------- TImpProfiliDlg

TImpProfiliDlg::TImpProfiliDlg(const TOperatorData& data, bool picking, QWidget* parent)
    : QDialog(parent), m_d(data) {
  setObjectName("ImpProfiliDlg");
  setWindowTitle(QStringLiteral("Profili Operatori"));
  auto* v = new QVBoxLayout(this);
  ListProfili = named(new QListWidget, "ListProfili");
  v->addWidget(ListProfili);
  ButtonAdd = ui::Named<QPushButton>("ButtonAdd", "+");
  ButtonAdd->setToolTip(QStringLiteral("Nuovo Profilo Operatore"));
  ButtonDel = ui::Named<QPushButton>("ButtonDel", "-");
  ButtonDel->setToolTip(QStringLiteral("Elimina Profilo Operatore"));
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel, {ButtonAdd, ButtonDel}));
  ButtonAdd->setVisible(!picking);
  ButtonDel->setVisible(!picking);
  ds::SqlDataSet* r = m_d.IBOP_VAR;
  // Remembers whose rights the caller had loaded, so that done() can load them again.
  m_operator = r->paramByName(QStringLiteral("SIGLA")).value().toString();
  if (!picking) {
    // A pending edit belongs to the caller's operator and is posted before the dataset moves to a
    // profile. The dataset is then opened if needed, because the grid is built from its field
    // names.
    if (r->isEditing()) r->post();
    if (!r->active()) r->open();
    cxDBVerticalGrid1 = named(new QTreeWidget, "cxDBVerticalGrid1");
    cxDBVerticalGrid1->setHeaderHidden(true);
    BuildRightsGrid(cxDBVerticalGrid1, m_d.config, m_d.tr, r->fieldNames());
    v->insertWidget(1, cxDBVerticalGrid1);
    connect(cxDBVerticalGrid1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
      const QString col = item->data(0, Qt::UserRole).toString();
      // Ignores ticks set by the program, headings, and ticks made while no profile is chosen. A
      // valid tick is posted at once, unlike those in TGestAvOpDlg, which mostly wait for OK or a
      // change of operator.
      if (m_building || col.isEmpty() || ChosenCode().isEmpty()) return;
      try {
        ds::SqlDataSet* rights = m_d.IBOP_VAR;
        if (!rights->isEditing()) rights->edit();
        rights->fieldByName(col).setAsInteger(item->checkState(0) == Qt::Checked ? 1 : 0);
        rights->post();
      } catch (const lm::Error& e) {
        ui::error(e.message());
      }
    });
    connect(ListProfili, &QListWidget::currentRowChanged, this, [this] { ProfileChanged(); });
  } else {
    resize(220, height());  // the list alone
  }
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  Reload();
}

void TImpProfiliDlg::Reload() {
  ListProfili->clear();
  ds::SqlDataSet* p = m_d.IBOPProfili;
  // Closed and reopened so that a profile just created or deleted through a separate query is
  // seen.
  p->close();
  p->open();
  for (p->first(); !p->eof(); p->next()) {
    auto* item = new QListWidgetItem(text(p, "DESCRIZIONE"), ListProfili);
    item->setData(Qt::UserRole, text(p, "SIGLA"));
  }
  if (ListProfili->count() == 0) {
    // The placeholder has no code and cannot be selected, so ChosenCode stays empty and deleting
    // or picking does nothing.
    auto* item = new QListWidgetItem(QStringLiteral("<Profili non impostati>"), ListProfili);
    item->setFlags(Qt::NoItemFlags);
  } else {
    ListProfili->setCurrentRow(0);
  }
  // Needed for an empty list, where no row change is signalled, so that the grid hides its rights.
  // In picking mode it returns at once because there is no grid.
  ProfileChanged();
}

// Loads the chosen profile's rights and adapts the grid. The order matters: post, close, set the
// parameter, open, and only then show the ticks. m_building covers the whole of it, so that
// filling the ticks does not write them back.
void TImpProfiliDlg::ProfileChanged() {
  if (!cxDBVerticalGrid1) return;
  m_building = true;
  ds::SqlDataSet* r = m_d.IBOP_VAR;
  if (r->isEditing()) r->post();
  r->close();
  r->setParam(QStringLiteral("SIGLA"), ChosenCode());
  r->open();
  ShowRightChecks(cxDBVerticalGrid1, r);
  const bool any = !ChosenCode().isEmpty();
  for (int i = 0; i < cxDBVerticalGrid1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = cxDBVerticalGrid1->topLevelItem(i);
    bool shown = false;
    QList<QTreeWidgetItem*> rows{cat};
    for (int j = 0; j < cat->childCount(); ++j) rows << cat->child(j);
    for (QTreeWidgetItem* row : rows) {
      const QString col = row->data(0, Qt::UserRole).toString();
      if (col.isEmpty()) continue;
      // A profile offers neither the administrator switch nor a profile of its own, and with no
      // profile chosen every right is hidden.
      const bool visible = any && col != QLatin1String("OP_ADMIN") && col != QLatin1String("OP_PROFILO");
      row->setHidden(!visible);
      shown = shown || visible;
    }
    // A heading stays visible only while one of its rights is. The administrator row has a code,
    // so the loop above has already dealt with it.
    if (cat->data(0, Qt::UserRole).toString().isEmpty()) cat->setHidden(!shown);
  }
  m_building = false;
}

void TImpProfiliDlg::done(int result) {
  ds::SqlDataSet* r = m_d.IBOP_VAR;
  try {
    if (r->isEditing()) r->post();
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  // The grid exists only in the managing mode, the one that moves the dataset. Picking leaves the
  // parameter alone, so there is nothing to restore.
  if (cxDBVerticalGrid1) {
    r->close();
    r->setParam(QStringLiteral("SIGLA"), m_operator);
    r->open();
  }
  QDialog::done(result);
}

// Empty when nothing is current or only the placeholder is there; callers take an empty code as no
// choice.
QString TImpProfiliDlg::ChosenCode() const {
  QListWidgetItem* i = ListProfili->currentItem();
  return i ? i->data(Qt::UserRole).toString() : QString();
}

void TImpProfiliDlg::ButtonAddClick() {
  QString name;
  if (!ui::inputQuery(QStringLiteral("Nuovo"), QStringLiteral("Inserire nome profilo"), name)) return;
  if (name.trimmed().isEmpty()) return;
  try {
    CreateProfile(m_d.config, m_d.tr, name.trimmed());
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  Reload();
}

void TImpProfiliDlg::ButtonDelClick() {
  const QString code = ChosenCode();
  if (code.isEmpty() || !ui::confirm(QStringLiteral("Eliminare il profilo selezionato"))) return;
  try {
    db::Query q(m_d.config, m_d.tr);
    // Profiles are rows of OPERATORI marked with OP_NO_CLINICO = -1. The second condition keeps
    // the statement from deleting an operator who has the same SIGLA.
    q.setSQL(QStringLiteral("delete from OPERATORI where SIGLA = :S and OP_NO_CLINICO = -1"));
    q.bind(QStringLiteral("S"), code);
    q.execute();
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  Reload();
}

// ---------------------------------------------------------------- TGestAvOpDlg

TGestAvOpDlg::TGestAvOpDlg(const TOperatorData& data, QWidget* parent) : QDialog(parent), m_d(data) {
  setObjectName("GestAvOpDlg");
  setWindowTitle(QStringLiteral("Gestione avanzata operatori"));
  auto* v = new QVBoxLayout(this);
  CheckPostOpFisso = named(new QCheckBox(QStringLiteral("Abilita la gestione avanzata degli operatori")), "CheckPostOpFisso");
  if (m_d.IBIMP_CLIN) {
    if (!m_d.IBIMP_CLIN->active()) m_d.IBIMP_CLIN->open();
    ds::FieldBinder::bind(CheckPostOpFisso, m_d.IBIMP_CLIN, "POST_OP_FISSO");
  }
  v->addWidget(CheckPostOpFisso);
  auto* opts = new QFormLayout;
  auto combo = [&](const char* name, const char* field, const QString& caption, const QStringList& items) {
    auto* c = named(new QComboBox, name);
    // The item data is the position as text, so the order of the captions belongs to the stored
    // values: for ComboOpNewPag the third item, "Operatore indicato a lato", is "2".
    for (int i = 0; i < items.size(); ++i) c->addItem(items[i], QString::number(i));
    if (m_d.IBIMP_CLIN) ds::FieldBinder::bind(c, m_d.IBIMP_CLIN, QString::fromLatin1(field));
    opts->addRow(caption, c);
    return c;
  };
  ComboOpNewPaz = combo("ComboOpNewPaz", "OP_NEWPAZ", QStringLiteral("Assegna un nuovo paziente a"),
                        {QStringLiteral("Operatore principale"), QStringLiteral("Operatore corrente")});
  ComboOpNewCar = combo("ComboOpNewCar", "OP_NEWCAR", QStringLiteral("Assegna un nuova cartella clinica"),
                        {QStringLiteral("Operatore dell'anagrafica"), QStringLiteral("Operatore corrente")});
  ComboOpNewTer = combo("ComboOpNewTer", "OP_NEWTER", QStringLiteral("Assegna un nuova prestazione a"),
                        {QStringLiteral("Operatore predefinito della cartella"), QStringLiteral("Operatore corrente")});
  ComboOpNewPag = combo("ComboOpNewPag", "OP_NEWPAG", QStringLiteral("Operatore nuovo pagamento"),
                        {QStringLiteral("Operatore predefinito della cartella"), QStringLiteral("Operatore corrente"),
                         QStringLiteral("Operatore indicato a lato")});
  connect(ComboOpNewPag, &QComboBox::activated, this, [this] {
    try {
      if (m_d.IBIMP_CLIN->isEditing()) m_d.IBIMP_CLIN->post();  // posted at once
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
  EditOpPag = named(new QLineEdit, "EditOpPag");
  EditOpPag->setMaxLength(2);
  if (m_d.IBIMP_CLIN) ds::FieldBinder::bind(EditOpPag, m_d.IBIMP_CLIN, "OP_PAG");
  opts->addRow(QString(), EditOpPag);
  auto check = [&](const char* name, const char* field, const QString& caption) {
    auto* c = named(new QCheckBox(caption), name);
    if (m_d.IBIMP_CLIN) ds::FieldBinder::bind(c, m_d.IBIMP_CLIN, QString::fromLatin1(field));
    opts->addRow(c);
    return c;
  };
  CheckCambioOpFatte = check("CheckCambioOpFatte", "CAMBIO_OP_FATTE", QStringLiteral("Attibuisce all'operatore corrente la prestazione messa in fatto"));
  CheckConfCambioOp = check("CheckConfCambioOp", "CONF_CAMBIO_OP", QStringLiteral("Conferma cambio operatore sulle prestazioni fatte"));
  CheckCommitAlways = check("CheckCommitAlways", "COMMIT_ALWAYS", QStringLiteral("Attibuisce all'operatore della cartella la prestazione messa in fatto"));
  CheckPwdOp = check("CheckPwdOp", "PWD_OP", QStringLiteral("Richiedi la password al login operatore"));
  CheckOpAutCode = check("CheckOpAutCode", "OP_AUT_CODE", QStringLiteral("Autenticazione con codice personale"));
  CheckNoModAnam = check("CheckNoModAnam", "NO_MOD_ANAM", QStringLiteral("Anamnesi modificabile solo dal compilatore"));
  CheckAbilitaLog = check("CheckAbilitaLog", "ABILITA_LOG", QStringLiteral("Disabilita Log"));
  ButtonLog = ui::Named<QPushButton>("ButtonLog", "...");
  ButtonLog->setToolTip(QStringLiteral("Mostra Log"));
  opts->addRow(QString(), ButtonLog);
  v->addLayout(opts);
  auto* h = new QHBoxLayout;
  cxGridOperatori = named(new QListView, "cxGridOperatori");
  if (!m_d.IBDSOperatori->active()) m_d.IBDSOperatori->open();
  m_model = new ds::DataSetModel(m_d.IBDSOperatori, this);
  m_model->setColumns({QStringLiteral("DESCRIZIONE")});
  cxGridOperatori->setModel(m_model);
  h->addWidget(cxGridOperatori);
  cxDBVerticalGrid1 = named(new QTreeWidget, "cxDBVerticalGrid1");
  cxDBVerticalGrid1->setHeaderHidden(true);
  h->addWidget(cxDBVerticalGrid1, 1);
  v->addLayout(h);
  ButtonProfiloAdd = ui::Named<QPushButton>("ButtonProfiloAdd", "+");
  ButtonProfiloDel = ui::Named<QPushButton>("ButtonProfiloDel", "-");
  ButtonClinBlocca = ui::Named<QPushButton>("ButtonClinBlocca", "...");
  ButtonProfili = ui::Named<QPushButton>("ButtonProfili", "Profili");
  ButtonProfili->setToolTip(QStringLiteral("Gestione profili operatore predefiniti"));
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel, {ButtonProfiloAdd, ButtonProfiloDel, ButtonClinBlocca, ButtonProfili}));

  // The follow-up dialogs are held as callables and tested before each call, so an empty one is
  // simply skipped. An empty result from PickProfile means that no profile was chosen.
  PickProfile = [this] {
    TImpProfiliDlg d(m_d, true, this);
    return d.exec() == QDialog::Accepted ? d.ChosenCode() : QString();
  };
  OpenOpDatabase = [this] {
    if (!m_d.IBSQLDB) return;
    TOpdatabaseDlg d(m_d.config, m_d.tr, m_d.IBSQLDB, currentSigla(), text(m_d.IBDSOperatori, "DESCRIZIONE"), this);
    d.exec();
  };
  OpenLog = [this] {
    TLogDlg d(m_d.config, m_d.tr, this);
    d.exec();
  };
  connect(ButtonLog, &QPushButton::clicked, this, [this] {
    if (OpenLog) OpenLog();
  });
  // The grid is built, the first operator's rights are loaded and the layout is set before the
  // signals below are connected, so none of this reaches the handlers. reopenRights must follow
  // first(), because it takes the SIGLA from the current operator.
  buildGrid();
  m_d.IBDSOperatori->first();
  reopenRights();
  ReLayout();
  connect(cxGridOperatori->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { SelectOperator(i.row()); });
  connect(cxDBVerticalGrid1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) { RightChanged(i); });
  connect(ButtonProfiloAdd, &QPushButton::clicked, this, [this] { ButtonProfiloAddClick(); });
  connect(ButtonProfiloDel, &QPushButton::clicked, this, [this] { ButtonProfiloDelClick(); });
  connect(ButtonClinBlocca, &QPushButton::clicked, this, [this] { ButtonClinBloccaClick(); });
  connect(ButtonProfili, &QPushButton::clicked, this, [this] {
    TImpProfiliDlg d(m_d, false, this);
    d.exec();
    // The profiles dialog used the same rights dataset and may have changed or deleted the profile
    // shown here, so both the rights and the layout are refreshed.
    reopenRights();
    ReLayout();
  });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TGestAvOpDlg::currentSigla() const { return text(m_d.IBDSOperatori, "SIGLA"); }

// Loads the rights of the current operator. An edit still pending belongs to the SIGLA loaded so
// far and has to be posted before the parameter changes. The grid is not updated here; callers run
// ReLayout afterwards.
void TGestAvOpDlg::reopenRights() {
  ds::SqlDataSet* r = m_d.IBOP_VAR;
  if (r->isEditing()) r->post();
  r->close();
  r->setParam(QStringLiteral("SIGLA"), currentSigla());
  r->open();
}

void TGestAvOpDlg::buildGrid() {
  m_building = true;
  // The rows are built from the field names, so a closed dataset is opened first; one that is
  // already open keeps its row.
  if (!m_d.IBOP_VAR->active()) {
    m_d.IBOP_VAR->setParam(QStringLiteral("SIGLA"), currentSigla());
    m_d.IBOP_VAR->open();
  }
  BuildRightsGrid(cxDBVerticalGrid1, m_d.config, m_d.tr, m_d.IBOP_VAR->fieldNames());
  m_building = false;
}

QTreeWidgetItem* TGestAvOpDlg::RightRow(const QString& column) const { return FindRightRow(cxDBVerticalGrid1, column); }

// Brings the grid into line with the rights row, in one of three states. An administrator sees
// only the administrator switch, an operator with a profile sees besides it only the line naming
// that profile, and others see every right. It is run after each change of operator, profile or
// administrator switch. m_building stays set throughout, since changing ticks and texts emits
// itemChanged.
void TGestAvOpDlg::ReLayout() {
  m_building = true;
  ds::DataSet* r = m_d.IBOP_VAR;
  const bool admin = r->findField("OP_ADMIN") && r->fieldByName("OP_ADMIN").asInteger() == 1;
  const QString profilo = text(r, "OP_PROFILO");
  QString profiloDescr;
  bool hasProfile = false;
  // An administrator's profile is not even looked up, so the administrator switch takes precedence
  // over a profile code still in the row.
  if (!admin && !profilo.isEmpty()) {
    ds::SqlDataSet* p = m_d.IBOPProfili;
    if (!p->active()) p->open();
    // A code no longer found among the profiles counts as no profile: the single rights are shown
    // again and "+" is offered to assign another.
    if (p->locate(QStringLiteral("SIGLA"), profilo)) {
      hasProfile = true;
      profiloDescr = text(p, "DESCRIZIONE");
    }
  }
  ShowRightChecks(cxDBVerticalGrid1, r);
  for (int i = 0; i < cxDBVerticalGrid1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = cxDBVerticalGrid1->topLevelItem(i);
    if (!cat->data(0, Qt::UserRole).toString().isEmpty()) continue;  // the administrator row, always shown
    bool any = false;
    for (int j = 0; j < cat->childCount(); ++j) {
      QTreeWidgetItem* row = cat->child(j);
      const QString col = row->data(0, Qt::UserRole).toString();
      bool visible = true;
      if (admin)
        visible = col == QLatin1String("OP_ADMIN");
      else if (hasProfile)
        visible = col == QLatin1String("OP_PROFILO");
      row->setHidden(!visible);
      any = any || visible;
      if (col == QLatin1String("OP_PROFILO"))
        row->setText(0, hasProfile ? QStringLiteral("Assegnato Profilo ") + profiloDescr : QStringLiteral("Assegna Profilo"));
    }
    // With every right below it hidden, the heading goes too; for an administrator this normally
    // removes all categories.
    cat->setHidden(!any);
  }
  ButtonProfiloAdd->setVisible(!admin && !hasProfile);
  ButtonProfiloDel->setVisible(!admin && hasProfile);
  m_building = false;
}

void TGestAvOpDlg::SelectOperator(int row) {
  // Posted before the model moves to the new row, so the ticks are stored while the operator they
  // were made for is still current.
  if (m_d.IBOP_VAR->isEditing()) m_d.IBOP_VAR->post();
  m_model->setCurrentRow(row);
  reopenRights();
  ReLayout();
}

// Writes a user's tick into the rights row. The administrator switch is posted at once because the
// layout depends on it; other rights stay in the pending edit until the operator changes, a
// profile is set or OK is clicked.
void TGestAvOpDlg::RightChanged(QTreeWidgetItem* item) {
  if (m_building || !item) return;
  const QString col = item->data(0, Qt::UserRole).toString();
  if (col.isEmpty()) return;
  const bool on = item->checkState(0) == Qt::Checked;
  ds::DataSet* r = m_d.IBOP_VAR;
  // Unticking the last active administrator is refused at once: the tick is
  // posted now, and a cancelled settings dialog must not leave none.
  if (col == QLatin1String("OP_ADMIN") && !on && r->fieldByName(col).asInteger() == 1 &&
      text(m_d.IBDSOperatori, "DISATTIVO") != QLatin1String("1") && !CanStopBeingAdmin(m_d, currentSigla())) {
    // The field still holds 1, so laying out again from the row puts the tick back. Accounts with
    // DISATTIVO at 1 skip this check, since they do not count as active administrators.
    ReLayout();
    return;
  }
  try {
    if (!r->isEditing()) r->edit();
    r->fieldByName(col).setAsInteger(on ? 1 : 0);
    if (col == QLatin1String("OP_ADMIN")) {
      r->post();
      ReLayout();
    } else if (col == QLatin1String("OP_GDB") && on && OpenOpDatabase) {
      OpenOpDatabase();
    }
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
}

void TGestAvOpDlg::ButtonProfiloAddClick() {
  ds::SqlDataSet* p = m_d.IBOPProfili;
  // Reread first, so that the test for an empty list sees the profiles as they are now.
  p->close();
  p->open();
  if (p->isEmpty()) {
    ui::showMessage(QStringLiteral("Profili non creati"));
    return;
  }
  const QString code = PickProfile ? PickProfile() : QString();
  if (code.isEmpty()) return;
  ds::DataSet* r = m_d.IBOP_VAR;
  if (!r->isEditing()) r->edit();
  // Only the profile's code is stored. The operator's single rights keep their values and are
  // shown again once the profile is removed.
  r->fieldByName("OP_PROFILO").setAsString(code);
  r->post();
  ReLayout();
}

void TGestAvOpDlg::ButtonProfiloDelClick() {
  ds::DataSet* r = m_d.IBOP_VAR;
  if (!r->isEditing()) r->edit();
  r->fieldByName("OP_PROFILO").clear();
  r->post();
  ReLayout();
}

void TGestAvOpDlg::ButtonClinBloccaClick() {
  TImpCampiClinDlg d(m_d.IBOP_VAR, this);
  // After a cancel, an edit still open, such as one left by a failed post in the options dialog,
  // is dropped, so that OK does not store it later.
  if (d.exec() != QDialog::Accepted && m_d.IBOP_VAR->isEditing()) m_d.IBOP_VAR->cancel();
  ReLayout();
}

bool TGestAvOpDlg::FormCloseQuery(int result) {
  if (result != QDialog::Accepted) return true;
  try {
    // Both datasets are posted before the administrators are counted, so that the count takes in
    // the changes just made. A failed post or a count of 0 keeps the dialog open.
    if (m_d.IBOP_VAR->isEditing()) m_d.IBOP_VAR->post();
    if (m_d.IBIMP_CLIN && m_d.IBIMP_CLIN->isEditing()) m_d.IBIMP_CLIN->post();
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return false;
  }
  if (ActiveAdministrators(m_d.config, m_d.tr) == 0) {
    ui::warning(QString::fromLatin1(kLastAdminMessage));
    return false;
  }
  return true;
}

void TGestAvOpDlg::done(int r) {
  if (FormCloseQuery(r)) QDialog::done(r);
}
