/*
 * Three dialogs that edit rows of datasets handed in by the caller. The first two bind their
 * widgets to the current row and keep no copy of the values; OK, Cancel and Esc all end in done(),
 * where closeRow posts or cancels and a refused post keeps the window open. The municipality list
 * works differently: it browses and edits a whole table through a grid model, posts by its own
 * button and reports a pick through Scelto.
 */
#include "CodeSettingsDlgs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "LmError.h"
#include "Named.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Hands the buttons back through the references, so they fill the dialog's own BtnOk and
// BtnCancel. accept and reject both lead to the virtual done(), which is why the dialogs below
// override done() and not the two slots.
void okCancel(QDialog* d, QVBoxLayout* v, QPushButton*& ok, QPushButton*& cancel) {
  const ui::OkCancelButtons b = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  ok = b.ok;
  cancel = b.cancel;
  v->addLayout(ui::OkCancelRow(b));
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

// Posts on OK, cancels otherwise; false when the post was refused.
bool closeRow(ds::DataSet* row, int result) {
  try {
    if (result == QDialog::Accepted) {
      if (row->isEditing()) row->post();
    } else if (row->isEditing()) {
      row->cancel();
    }
  } catch (const ds::Abort&) {
    // Abort ends the attempt without a message, while an lm::Error is shown first. In both cases
    // false tells done() not to close the window.
    return false;
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return false;
  }
  return true;
}

// The text is shown and the code sits in the item's data, so list order and codes are independent:
// the second entry of ComboSupporto carries code 2.
QComboBox* codeCombo(const char* name, const QList<QPair<QString, QString>>& items) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  for (const auto& [value, text] : items) c->addItem(text, value);
  return c;
}

}  // namespace

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference.
const QList<QPair<QString, QString>>& ModalitaIva() {
  static const QList<QPair<QString, QString>> modes{{"0", QStringLiteral("0 - Prestazioni esenti Iva")},
                                                    {"1", QStringLiteral("1 - Iva aggiunta (listino prezzi senza iva)")},
                                                    {"2", QStringLiteral("2 - Iva scorporta  (listino prezzi con iva)")}};
  return modes;
}

// ---------------------------------------------------------------- TTLSupportDlg

TTLSupportDlg::TTLSupportDlg(ds::DataSet* settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
  setObjectName("TLSupportDlg");
  setWindowTitle(QStringLiteral("Supporto Tracelon"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Stato di utilizzo di Tracelon")));
  ComboSupporto = codeCombo("ComboSupporto", {{"0", QStringLiteral("Disabilita supporto Tracelon")},
                                              {"2", QStringLiteral("Abilita supporto Tracelon in modalità Finestra")},
                                              {"1", QStringLiteral("Abilita supporto Tracelon in modalità Dialogo")}});
  v->addWidget(ComboSupporto);
  okCancel(this, v, BtnOk, BtnCancel);
  if (!m_settings->active()) m_settings->open();
  // Gives the combo a value it can show. The 0 is posted at once, before the user chooses, so
  // Cancel does not take it back.
  if (m_settings->fieldByName("SUPPORTOTL").isNull()) {
    m_settings->edit();
    m_settings->fieldByName("SUPPORTOTL").setAsInteger(0);
    m_settings->post();
  }
  ds::FieldBinder::bind(ComboSupporto, m_settings, "SUPPORTOTL");
}

void TTLSupportDlg::done(int r) {
  // The dataset is closed only once the row is settled; after a refused post it must stay open, as
  // the window is still bound to it.
  if (!closeRow(m_settings, r)) return;
  m_settings->close();
  QDialog::done(r);
}

// ---------------------------------------------------------------- TIntestazioniDlg

TIntestazioniDlg::TIntestazioniDlg(ds::DataSet* headings, ds::DataSet* operators, const QStringList& reports,
                                   QWidget* parent)
    : QDialog(parent), m_row(headings) {
  setObjectName("IntestazioniDlg");
  setWindowTitle(QStringLiteral("Intestazioni fiscali"));
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  // Makes one bound line edit with its form row; the form shows the fields in the order of the
  // calls below.
  auto edit = [&](const char* name, const char* field, const QString& label) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    ds::FieldBinder::bind(e, headings, QString::fromLatin1(field));
    f->addRow(label, e);
    return e;
  };
  EditSigla = edit("EditSigla", "SIGLA", QStringLiteral("Sigla"));
  // setText does not emit textEdited, so this handler does not call itself again, and the
  // upper-case text is written to the field explicitly. setText also moves the cursor to the end,
  // hence the saved position: typing "x" in the middle of "AB" leaves the cursor after the X.
  connect(EditSigla, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) {
      const int pos = EditSigla->cursorPosition();
      EditSigla->setText(t.toUpper());
      EditSigla->setCursorPosition(pos);
      m_row->fieldByName("SIGLA").setAsString(t.toUpper());
    }
  });
  EditDescrizione = edit("EditDescrizione", "DESCRIZIONE", QStringLiteral("Descrizione"));
  EditProgressivo = edit("EditProgressivo", "PROGRESSIVO", QStringLiteral("Progressivo Fatture"));
  EditApice = edit("EditApice", "APICE", QStringLiteral("Apice"));
  EditProgressivoP = edit("EditProgressivoP", "PROGRESSIVOP", QStringLiteral("Progressivo Preventivi"));
  EditProgressivoV = edit("EditProgressivoV", "PROGRESSIVOV", QStringLiteral("Progressivo Avvisi di fattura"));
  EditProgressivoD = edit("EditProgressivoD", "PROGRESSIVOD", QStringLiteral("Progressivo Depositi"));
  MemoAssicurazioni = new QPlainTextEdit;
  MemoAssicurazioni->setObjectName("MemoAssicurazioni");
  ds::FieldBinder::bind(MemoAssicurazioni, headings, "ASSICURAZIONI");
  f->addRow(QStringLiteral("Estremi assicurativi"), MemoAssicurazioni);
  ComboScorporoIva = codeCombo("ComboScorporoIva", ModalitaIva());
  ds::FieldBinder::bind(ComboScorporoIva, headings, "SCORPOROIVA");
  f->addRow(QStringLiteral("Modalità di applicazione dell'Iva"), ComboScorporoIva);
  ComboOp = new QComboBox;
  ComboOp->setObjectName("ComboOp");
  // The empty first entry stands for no operator; without an operators dataset it is the only one.
  ComboOp->addItem(QString(), QString());
  if (operators) {
    if (!operators->active()) operators->open();
    const int n = operators->recordCount();
    const int s = operators->fieldByName("SIGLA").index(), d = operators->fieldByName("DESCRIZIONE").index();
    // Trimmed, so a code padded as "AB  " is kept as "AB".
    for (int i = 0; i < n; ++i) ComboOp->addItem(operators->valueAt(i, d).toString(), operators->valueAt(i, s).toString().trimmed());
  }
  ds::FieldBinder::bind(ComboOp, headings, "OP");
  f->addRow(QStringLiteral("Operatore"), ComboOp);
  f->addRow(new QLabel(QStringLiteral(
      "Inserire l'operatore se questa Intestazione è riferita ad un operatore che fattura per proprio conto al paziente "
      "e si intende attivare la ripartizione automatica dei prezzi delle prestazioni")));
  ComboApplPercOp = codeCombo("ComboApplPercOp", {{"0", QStringLiteral("Fattura su base percentuale dell'op.")},
                                                  {"1", QStringLiteral("Fattura il 100% all'operatore")}});
  ds::FieldBinder::bind(ComboApplPercOp, headings, "APPLPERCOP");
  f->addRow(QStringLiteral("Tipo di calcolo"), ComboApplPercOp);
  ComboReport = new QComboBox;
  ComboReport->setObjectName("ComboReport");
  ComboReport->addItem(QString(), QString());
  for (const QString& r : reports) ComboReport->addItem(r, r);
  ds::FieldBinder::bind(ComboReport, headings, "NOME_REPORT");
  f->addRow(QStringLiteral("Report in stampa"), ComboReport);
  v->addLayout(f);
  okCancel(this, v, BtnOk, BtnCancel);
  // The first heading is the practice's own: no operator invoices through it.
  const bool notFirst = headings->recNo() > 1;
  ComboOp->setEnabled(notFirst);
  ComboApplPercOp->setEnabled(notFirst);
}

void TIntestazioniDlg::done(int r) {
  // A refused post skips the base call, so the window stays open for a correction.
  if (closeRow(m_row, r)) QDialog::done(r);
}

// ---------------------------------------------------------------- TComuniPopFrm

TComuniPopFrm::TComuniPopFrm(ds::SqlDataSet* comuni, QWidget* parent) : QDialog(parent), m_ds(comuni) {
  setObjectName("ComuniPopFrm");
  auto* v = new QVBoxLayout(this);
  EditCerca = new QLineEdit;
  EditCerca->setObjectName("EditCerca");
  v->addWidget(EditCerca);
  cxGrid1 = new QTableView;
  cxGrid1->setObjectName("cxGrid1");
  if (!m_ds->active()) m_ds->open();
  m_model = new ds::DataSetModel(m_ds, this);
  m_model->setColumns({"COMUNE", "CODICE", "PROVINCIA", "CAP", "PREFISSO"});
  m_model->setColumnLabel("COMUNE", QStringLiteral("Comune"));
  m_model->setColumnLabel("CODICE", QStringLiteral("Codice"));
  m_model->setColumnLabel("PROVINCIA", QStringLiteral("Prov."));
  m_model->setColumnLabel("CAP", QStringLiteral("Cap"));
  m_model->setColumnLabel("PREFISSO", QStringLiteral("Pref."));
  cxGrid1->setModel(m_model);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->addWidget(cxGrid1);
  auto* h = new QHBoxLayout;
  ButtonInsert = ui::Named<QPushButton>("ButtonInsert", QStringLiteral("+"));
  ButtonPost = ui::Named<QPushButton>("ButtonPost", QStringLiteral("Salva"));
  ButtonCancel = ui::Named<QPushButton>("ButtonCancel", QStringLiteral("Annulla"));
  ButtonOk = ui::Named<QPushButton>("ButtonOk", QStringLiteral("Ok"));
  for (QPushButton* b : {ButtonInsert, ButtonPost, ButtonCancel}) h->addWidget(b);
  h->addStretch();
  h->addWidget(ButtonOk);
  v->addLayout(h);
  // Municipalities are edited in upper case.
  for (const char* f : {"COMUNE", "CODICE", "PROVINCIA", "CAP", "PREFISSO"})
    m_ds->setFieldChangeHandler(QString::fromLatin1(f), [](ds::Field& field) {
      // Should setting the field run this handler again, the comparison ends it on the second
      // pass. The lambda captures nothing, so it does not depend on this window still existing.
      const QString t = field.asString();
      if (t != t.toUpper()) field.setAsString(t.toUpper());
    });
  connect(EditCerca, &QLineEdit::textEdited, this, [this](const QString& t) { Search(t); });
  connect(cxGrid1, &QTableView::doubleClicked, this, [this] { Choose(); });
  connect(ButtonInsert, &QPushButton::clicked, this, [this] { m_ds->append(); });
  connect(ButtonPost, &QPushButton::clicked, this, [this] {
    try {
      if (m_ds->isEditing()) m_ds->post();
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] {
    if (m_ds->isEditing()) m_ds->cancel();
  });
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    // In a pop-up the button makes the choice, which closes the pop-up. As a window of its own it
    // ends with Accepted and leaves Scelto as it was.
    if (InPopup)
      Choose();
    else
      accept();
  });
}

void TComuniPopFrm::showEvent(QShowEvent* e) {
  // A window object shown again must not report the previous pick.
  Scelto = false;
  QDialog::showEvent(e);
}

void TComuniPopFrm::keyPressEvent(QKeyEvent* e) {
  // Enter is taken here, because QDialog would otherwise press its default button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Choose();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TComuniPopFrm::Choose() {
  Scelto = true;
  // Outside a pop-up only the flag is set and the window stays open. ClosePopup may be unset, so
  // it is tested before the call.
  if (InPopup && ClosePopup) ClosePopup();
}

void TComuniPopFrm::Search(const QString& text) {
  if (text.isEmpty()) return;
  // Matches the start of the name, ignoring case: "mil" can land on MILANO. A text without a match
  // leaves the grid's selection as it is.
  if (m_ds->locate(QStringLiteral("COMUNE"), text, ds::LocateCaseInsensitive | ds::LocatePartialKey))
    cxGrid1->selectRow(m_model->currentRow());
}
