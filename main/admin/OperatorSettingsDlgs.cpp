/*
 * Edits operators' economic settings and single treatment types. The economic dialog shows one
 * operator at a time in one of two modes: whole percentages per treatment type, kept in config.ini
 * in a section named by the operator's code, or fixed amounts, kept as text in the operator's row.
 * Changing operator or mode calls Save for what is being left, then load refills the table from
 * the store. m_changed tells Save whether there is anything to write, and m_loading keeps the
 * handlers quiet while code fills the widgets. The treatment type dialog works directly on the
 * dataset row it is given and ends that edit in done.
 */
#include "OperatorSettingsDlgs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DialogButtons.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "LmError.h"
#include "Named.h"
#include "OperatorRules.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace {

QPushButton* button(const QString& caption, const char* name, const QString& hint = QString()) {
  auto* b = ui::Named<QPushButton>(name, caption);
  b->setToolTip(hint);
  return b;
}

// A missing dataset, a missing column and a blank value all come back as an empty string. Trimming
// lets codes padded with blanks compare equal to m_loaded and to the list's keys.
QString fieldText(ds::DataSet* d, const char* field) {
  ds::Field* f = d ? d->findField(QString::fromLatin1(field)) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

}  // namespace

// ---------------------------------------------------------------- TOperatoriPercentualiDlg

TOperatoriPercentualiDlg::TOperatoriPercentualiDlg(const TOperatorData& data, ds::DataSet* types, QWidget* parent)
    : QDialog(parent), m_d(data), m_types(types) {
  setObjectName("OperatoriPercentualiDlg");
  setWindowTitle(QStringLiteral("Impostazioni Economiche Operatori"));
  auto* v = new QVBoxLayout(this);
  RadioPerc = new QRadioButton(QStringLiteral("Imposta percentuali per Tipologia di prestazioni"));
  RadioPerc->setObjectName("RadioPerc");
  RadioFissi = new QRadioButton(QStringLiteral("Imposta importi fissi per Singola Prestazione"));
  RadioFissi->setObjectName("RadioFissi");
  // Checked before the toggled handler is connected, so no mode change runs; it matches m_fixed,
  // which starts false.
  RadioPerc->setChecked(true);
  v->addWidget(RadioPerc);
  v->addWidget(RadioFissi);
  auto* h = new QHBoxLayout;
  ListOperatori = new QListWidget;
  ListOperatori->setObjectName("ListOperatori");
  h->addWidget(ListOperatori);
  cxGridPerc = new QTableWidget(0, 3);
  cxGridPerc->setObjectName("cxGridPerc");
  cxGridPerc->setHorizontalHeaderLabels({QStringLiteral("Sigla"), QStringLiteral("Descrizione"), QStringLiteral("Percentuale")});
  cxGridFissi = new QTableWidget(0, 2);
  cxGridFissi->setObjectName("cxGridFissi");
  cxGridFissi->setHorizontalHeaderLabels({QStringLiteral("Prestazione"), QStringLiteral("Importo")});
  cxGridFissi->hide();
  h->addWidget(cxGridPerc, 1);
  h->addWidget(cxGridFissi, 1);
  v->addLayout(h);
  ButtonAddFisso = button("+", "ButtonAddFisso");
  ButtonDelFisso = button("-", "ButtonDelFisso");
  ButtonCopia = button("C", "ButtonCopia", QStringLiteral("Copia Impostazioni"));
  ButtonIncolla = button("I", "ButtonIncolla", QStringLiteral("Incolla Impostazioni"));
  ButtonSvuota = button("S", "ButtonSvuota", QStringLiteral("Svuota impostazioni operatore"));
  // Stays off until Copia has stored something worth pasting.
  ButtonIncolla->setEnabled(false);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel, {ButtonAddFisso, ButtonDelFisso, ButtonCopia, ButtonIncolla, ButtonSvuota}));
  ButtonAddFisso->hide();
  ButtonDelFisso->hide();

  // The two radio buttons exclude each other, so watching this one is enough: on means fixed
  // amounts, off means percentages.
  connect(RadioFissi, &QRadioButton::toggled, this, [this](bool on) {
    if (!m_loading) SetFixedMode(on);
  });
  // The row is -1 when the list has no current item. The m_loading test also stops SelectOperator
  // from being entered again when it moves the highlight itself.
  connect(ListOperatori, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_loading && row >= 0) SelectOperator(ListOperatori->item(row)->data(Qt::UserRole).toString());
  });
  for (QTableWidget* t : {cxGridPerc, cxGridFissi})
    connect(t, &QTableWidget::itemChanged, this, [this] {
      // itemChanged also fires when code sets a cell, so without this test a plain load would
      // count as an edit.
      if (!m_loading) m_changed = true;
    });
  connect(ButtonAddFisso, &QPushButton::clicked, this, [this] {
    // An empty row is not yet a change; typing in it is, through itemChanged.
    m_loading = true;
    const int r = cxGridFissi->rowCount();
    cxGridFissi->insertRow(r);
    cxGridFissi->setItem(r, 0, new QTableWidgetItem);
    cxGridFissi->setItem(r, 1, new QTableWidgetItem);
    m_loading = false;
  });
  connect(ButtonDelFisso, &QPushButton::clicked, this, [this] {
    if (cxGridFissi->currentRow() < 0) return;
    cxGridFissi->removeRow(cxGridFissi->currentRow());
    // Removing a row does not emit itemChanged, so the flag is set by hand; otherwise Save would
    // skip the deletion.
    m_changed = true;
  });
  connect(ButtonCopia, &QPushButton::clicked, this, [this] { Copia(); });
  connect(ButtonIncolla, &QPushButton::clicked, this, [this] { Incolla(); });
  connect(ButtonSvuota, &QPushButton::clicked, this, [this] { Svuota(); });
  // A failed save keeps the dialog open with the edits still in the table.
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    if (Save()) accept();
  });
  // Cancel drops just the edits since the last save. What was written by changing operator or
  // mode, by copying, pasting or emptying stays written.
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Qt sends a show event each time the window appears, but the lists are filled once: FormShow sets
// m_shown, so a direct call made earlier counts too.
void TOperatoriPercentualiDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_shown) FormShow();
}

void TOperatoriPercentualiDlg::FormShow() {
  m_shown = true;
  m_loading = true;
  ListOperatori->clear();
  cxGridPerc->setRowCount(0);
  ds::SqlDataSet* ops = m_d.IBDSOperatori;
  if (!ops->active()) ops->open();
  // The loop moves the dataset's current row, so the place is kept and restored if it still
  // exists. When there is an operator to show, SelectOperator then moves to that one.
  const ds::Bookmark keep = ops->bookmark();
  for (ops->first(); !ops->eof(); ops->next())
    if (ops->fieldByName("OP_NO_CLINICO").asInteger() == 0) {
      // The item shows the name and carries the code in UserRole; the code is what SelectOperator
      // and the stores work with.
      auto* item = new QListWidgetItem(fieldText(ops, "DESCRIZIONE"), ListOperatori);
      item->setData(Qt::UserRole, fieldText(ops, "SIGLA"));
    }
  if (ops->bookmarkValid(keep)) ops->gotoBookmark(keep);
  if (m_types) {
    if (!m_types->active()) m_types->open();
    // Types are read by position through valueAt, which leaves their dataset on its current row.
    const int n = m_types->recordCount();
    for (int pos = 0; pos < n; ++pos) {
      const int r = cxGridPerc->rowCount();
      cxGridPerc->insertRow(r);
      auto* code = new QTableWidgetItem(m_types->valueAt(pos, m_types->fieldByName("SIGLA").index()).toString().trimmed());
      auto* descr = new QTableWidgetItem(m_types->valueAt(pos, m_types->fieldByName("DESCRIZIONE").index()).toString());
      // Enabled but neither editable nor selectable: the code is the key under which savePerc
      // stores the percentage, so it must not be typed over.
      code->setFlags(Qt::ItemIsEnabled);
      descr->setFlags(Qt::ItemIsEnabled);
      cxGridPerc->setItem(r, 0, code);
      cxGridPerc->setItem(r, 1, descr);
      cxGridPerc->setItem(r, 2, new QTableWidgetItem);
    }
  }
  m_loading = false;
  // curOp wins over the first in the list. With no operator at all m_loaded stays empty, and then
  // Save, Incolla and Svuota do nothing.
  QString first = curOp;
  if (first.isEmpty() && ListOperatori->count() > 0) first = ListOperatori->item(0)->data(Qt::UserRole).toString();
  if (!first.isEmpty()) SelectOperator(first);
}

bool TOperatoriPercentualiDlg::FixedMode() const { return m_fixed; }

// Refills the table of the current mode from its store and clears m_changed. Whatever was typed
// and not saved is lost, so callers that want to keep it call Save first.
void TOperatoriPercentualiDlg::load() {
  m_loading = true;
  if (!FixedMode()) {
    QStringList types;
    for (int r = 0; r < cxGridPerc->rowCount(); ++r) {
      types << cxGridPerc->item(r, 0)->text();
      cxGridPerc->item(r, 2)->setText(QString());
    }
    // types was filled in row order, so types[r] is the code of row r. A type with no stored
    // percentage keeps the blank cell set above.
    const QMap<QString, int> p = ReadPercentages(*OpenConfigIni(), m_loaded, types);
    for (int r = 0; r < cxGridPerc->rowCount(); ++r)
      if (p.contains(types[r])) cxGridPerc->item(r, 2)->setText(QString::number(p[types[r]]));
  } else {
    cxGridFissi->setRowCount(0);
    ds::SqlDataSet* ops = m_d.IBDSOperatori;
    // Besides finding the text, this puts the dataset on the operator, which saveFissi later
    // checks. If the operator is not found the table stays empty.
    if (ops->locate(QStringLiteral("SIGLA"), m_loaded))
      for (const TFixedAmount& f : ParsePrezziPrest(fieldText(ops, "PREZZI_PREST"))) {
        const int r = cxGridFissi->rowCount();
        cxGridFissi->insertRow(r);
        cxGridFissi->setItem(r, 0, new QTableWidgetItem(f.code));
        cxGridFissi->setItem(r, 1, new QTableWidgetItem(f.amount.toString(2)));
      }
  }
  m_changed = false;
  m_loading = false;
}

// Collects the rows that hold a whole number other than zero and hands them over as one map keyed
// by type code. A cell with "30" gives an entry; blank, "0" and "12.5" give none, the last because
// toInt fails on it.
bool TOperatoriPercentualiDlg::savePerc() {
  QMap<QString, int> p;
  for (int r = 0; r < cxGridPerc->rowCount(); ++r) {
    bool ok = false;
    const int v = cxGridPerc->item(r, 2)->text().trimmed().toInt(&ok);
    if (ok && v != 0) p[cxGridPerc->item(r, 0)->text()] = v;
  }
  WritePercentages(*OpenConfigIni(), m_loaded, p);
  return true;
}

// Rebuilds the whole text from the table and posts it to the dataset's current row. The row must
// be the one of m_loaded, or the amounts would land on another operator.
bool TOperatoriPercentualiDlg::saveFissi() {
  ds::SqlDataSet* ops = m_d.IBDSOperatori;
  if (fieldText(ops, "SIGLA") != m_loaded) {
    ui::error(QStringLiteral("Errore posizionamento operatore"));
    return false;
  }
  QList<TFixedAmount> rows;
  for (int r = 0; r < cxGridFissi->rowCount(); ++r) {
    const QString text = cxGridFissi->item(r, 0) ? cxGridFissi->item(r, 0)->text() : QString();
    const QString amount = cxGridFissi->item(r, 1) ? cxGridFissi->item(r, 1)->text() : QString();
    // Each row passes through the parser used for the stored text: code "X1" and amount "25"
    // become "X1=25". Rows from which the parser gets nothing, such as one it cannot read, are
    // left out.
    const QList<TFixedAmount> one = ParsePrezziPrest(text + '=' + amount);
    if (!one.isEmpty()) rows << one.first();
  }
  try {
    if (!ops->isEditing()) ops->edit();
    ops->fieldByName("PREZZI_PREST").setAsString(FormatPrezziPrest(rows));
    ops->post();
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return false;
  }
  return true;
}

// True also means there was nothing to write, so OK can close the dialog. After a failure
// m_changed stays set and a later Save tries again.
bool TOperatoriPercentualiDlg::Save() {
  if (!m_changed || m_loaded.isEmpty()) return true;
  const bool ok = FixedMode() ? saveFissi() : savePerc();
  if (ok) m_changed = false;
  return ok;
}

void TOperatoriPercentualiDlg::SetFixedMode(bool fixed) {
  if (fixed == m_fixed) return;
  // Has to come before m_fixed changes, because Save chooses the table and the store by the
  // current mode.
  Save();  // the mode being left
  m_fixed = fixed;
  // When the call comes from code and not from a click, setChecked emits toggled, which must not
  // start another mode change.
  m_loading = true;
  (fixed ? RadioFissi : RadioPerc)->setChecked(true);
  m_loading = false;
  cxGridPerc->setVisible(!fixed);
  cxGridFissi->setVisible(fixed);
  ButtonAddFisso->setVisible(fixed);
  ButtonDelFisso->setVisible(fixed);
  // Copied percentages and copied amounts have different forms, so each mode change asks for a new
  // Copia before pasting.
  ButtonIncolla->setEnabled(false);
  load();
}

// Order matters: Save needs m_loaded and the dataset still on the old operator, so both move to
// the new one after it. The highlight follows for calls that did not come from the list.
void TOperatoriPercentualiDlg::SelectOperator(const QString& sigla) {
  if (!m_loaded.isEmpty() && sigla != m_loaded) Save();  // still on the old operator
  m_loaded = sigla;
  m_d.IBDSOperatori->locate(QStringLiteral("SIGLA"), sigla);
  m_loading = true;
  for (int i = 0; i < ListOperatori->count(); ++i)
    if (ListOperatori->item(i)->data(Qt::UserRole).toString() == sigla) ListOperatori->setCurrentRow(i);
  m_loading = false;
  load();
}

void TOperatoriPercentualiDlg::Copia() {
  // The copy is taken from the store and not from the table, so pending edits are written first.
  Save();
  m_clipFixed = FixedMode();
  m_clip = m_clipFixed ? QStringList{fieldText(m_d.IBDSOperatori, "PREZZI_PREST")}
                       : OpenConfigIni()->ReadSectionValues(m_loaded);
  // An empty section gives no lines, while an empty PREZZI_PREST gives one empty line; both tests
  // are needed to keep paste off in either case.
  ButtonIncolla->setEnabled(!m_clip.isEmpty() && !m_clip.join(QString()).isEmpty());
}

// Writes straight to the store, without waiting for OK, and then reloads the table. Does nothing
// when the copy was made in the other mode.
void TOperatoriPercentualiDlg::Incolla() {
  if (m_loaded.isEmpty() || m_clipFixed != FixedMode()) return;
  if (!FixedMode()) {
    auto ini = OpenConfigIni();
    // Erased first, or types absent from the copy would keep the target operator's old
    // percentages.
    ini->EraseSection(m_loaded);
    for (const QString& line : m_clip) {
      // Split at the first equals sign: "AB=30" gives key "AB" and value "30". A line with no
      // sign, or with nothing before it, is skipped.
      const int eq = line.indexOf('=');
      if (eq > 0) ini->WriteString(m_loaded, line.left(eq), line.mid(eq + 1));
    }
  } else {
    ds::SqlDataSet* ops = m_d.IBDSOperatori;
    if (fieldText(ops, "SIGLA") != m_loaded) {
      ui::error(QStringLiteral("Errore posizionamento operatore"));
      return;
    }
    ops->edit();
    ops->fieldByName("PREZZI_PREST").setAsString(m_clip.value(0));
    ops->post();
  }
  load();
}

// After confirmation empties the store of the mode on show at once; the operator's settings for
// the other mode are left alone.
void TOperatoriPercentualiDlg::Svuota() {
  if (m_loaded.isEmpty() || !ui::confirm(QStringLiteral("Cancellare le impostazioni operatore"))) return;
  if (!FixedMode()) {
    OpenConfigIni()->EraseSection(m_loaded);
  } else {
    ds::SqlDataSet* ops = m_d.IBDSOperatori;
    if (fieldText(ops, "SIGLA") == m_loaded) {
      ops->edit();
      ops->fieldByName("PREZZI_PREST").clear();
      ops->post();
    }
  }
  load();
}

// ---------------------------------------------------------------- TTipologieDlg

TTipologieDlg::TTipologieDlg(ds::DataSet* row, QWidget* parent) : QDialog(parent), m_row(row) {
  setObjectName("TipologieDlg");
  auto* f = new QFormLayout;
  EditSigla = new QLineEdit;
  EditSigla->setObjectName("EditSigla");
  EditSigla->setMaxLength(2);
  // textEdited fires for typing and not for setText, so neither the upper-casing here nor the fill
  // in showEvent comes back into this handler. Typing "ab" shows and stores "AB".
  connect(EditSigla, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) EditSigla->setText(t.toUpper());
    if (!m_row->isEditing()) m_row->edit();
    m_row->fieldByName("SIGLA").setAsString(t.toUpper());
  });
  EditNome = new QLineEdit;
  EditNome->setObjectName("EditNome");
  ds::FieldBinder::bind(EditNome, row, "DESCRIZIONE");
  ShapeColore = button(QString(), "ShapeColore");
  ShapeColore->setFixedSize(40, 20);
  SampleFont = button(QStringLiteral("AaBbCcDd"), "SampleFont");
  SampleFont->setFlat(true);
  LabelSigla = new QLabel;
  LabelNome = new QLabel;
  LabelFont = new QLabel;
  LabelColore = new QLabel;
  f->addRow(LabelSigla, EditSigla);
  f->addRow(LabelNome, EditNome);
  f->addRow(LabelFont, SampleFont);
  f->addRow(LabelColore, ShapeColore);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel));
  ColorFont = new TColorFontBinder(ShapeColore, SampleFont, row, this);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The labels are created empty and get their text here, on each show.
void TTipologieDlg::Localize() {
  setWindowTitle(LoadLocalizedString(47331));
  BtnCancel->setText(LoadLocalizedString(47332));
  LabelSigla->setText(LoadLocalizedString(47333));
  LabelNome->setText(LoadLocalizedString(47334));
  LabelFont->setText(LoadLocalizedString(47335));
  LabelColore->setText(LoadLocalizedString(47336));
  BtnOk->setText(LoadLocalizedString(47337));
}

void TTipologieDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Localize();
  // The code field is handled by hand, so it is filled here; setText does not put the row into
  // edit.
  EditSigla->setText(fieldText(m_row, "SIGLA"));
  ColorFont->Load();
}

// Both buttons end here through accept and reject, as does closing with Esc. Accept posts the
// pending edit, anything else cancels it. When that throws, QDialog::done is not reached and the
// dialog stays open: silently for ds::Abort, with a message for lm::Error.
void TTipologieDlg::done(int r) {
  try {
    if (r == QDialog::Accepted) {
      if (m_row->isEditing()) m_row->post();
    } else if (m_row->isEditing()) {
      m_row->cancel();
    }
  } catch (const ds::Abort&) {
    return;
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;
  }
  QDialog::done(r);
}
