/*
 * Two settings dialogs for numbering: one picks how personal patient codes are formed, the other
 * whether invoice numbers carry the year. Each builds its widgets in the constructor, preselects
 * the current choice and writes the new one in Save when OK is clicked. The database part goes
 * through SaveCodPersRule and ApplyYearSuffix on the transaction passed in, while the code prefix
 * and the "no year" choice go to config.ini. The dataset showing the affected rows is then closed
 * and reopened, so that it does not go on showing the old values.
 */
#include "NumberingDlgs.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CodeNumbering.h"
#include "DataSet.h"
#include "DialogButtons.h"
#include "IniFile.h"
#include "LmError.h"
#include "Prompter.h"
#include "dbNameUtils.h"

namespace {

// Appends the button row at the current end of the layout, so it has to be called after the
// widgets that belong above it. Cancel is connected here; OK is left to each dialog, which has to
// save before it accepts.
void okCancel(QDialog* d, QVBoxLayout* v, QPushButton*& ok, QPushButton*& cancel) {
  const ui::OkCancelButtons b = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  ok = b.ok;
  cancel = b.cancel;
  v->addLayout(ui::OkCancelRow(b));
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

}  // namespace

TCodPersImpDlg::TCodPersImpDlg(db::Database* config, db::Transaction* tr, ds::DataSet* settings, QWidget* parent)
    : QDialog(parent), m_config(config), m_tr(tr), m_settings(settings) {
  setObjectName("CodPersImpDlg");
  setWindowTitle(QStringLiteral("Impostazione anagrafica"));
  auto* v = new QVBoxLayout(this);
  RadioNumerico = new QRadioButton(QStringLiteral("Codice Numerico progressivo"));
  RadioNumerico->setObjectName("RadioNumerico");
  RadioAlfa = new QRadioButton(QStringLiteral("Codice AlfaNumerico casuale basato sulle iniziali del nome e cognome"));
  RadioAlfa->setObjectName("RadioAlfa");
  EditProgressivo = new QLineEdit;
  EditProgressivo->setObjectName("EditProgressivo");
  EditApice = new QLineEdit;
  EditApice->setObjectName("EditApice");
  v->addWidget(RadioNumerico);
  v->addWidget(RadioAlfa);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Progressivo"), EditProgressivo);
  f->addRow(QStringLiteral("Sigla Pre Codice"), EditApice);
  v->addLayout(f);
  okCancel(this, v, BtnOk, BtnCancel);
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    Save();
    accept();
  });
  FormShow();
}

// "1" in MOD_COD_PERS selects the numeric rule; any other content, blank included, selects the
// alphanumeric one. The constructor calls this last because it fills widgets that must already
// exist.
void TCodPersImpDlg::FormShow() {
  if (!m_settings->active()) m_settings->open();
  const bool numeric = m_settings->fieldByName("MOD_COD_PERS").asString().trimmed() == QLatin1String("1");
  RadioNumerico->setChecked(numeric);
  RadioAlfa->setChecked(!numeric);
  EditProgressivo->setText(QString::number(m_settings->fieldByName("PROGRESSIVO_COD_PERS").asInteger()));
  EditApice->setText(OpenConfigIni()->ReadString(QStringLiteral("codpers"), QStringLiteral("apice")));
}

void TCodPersImpDlg::Save() {
  // Edits pending in the settings row are posted before the rule is saved, and the row is then
  // reread to show the result. The prefix comes last: a database error returns before it, so
  // config.ini keeps the old prefix when the rule was not stored.
  try {
    if (m_settings->isEditing()) m_settings->post();
    SaveCodPersRule(m_config, m_tr, RadioNumerico->isChecked(), EditProgressivo->text());
    m_settings->close();
    m_settings->open();
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return;
  }
  OpenConfigIni()->WriteString(QStringLiteral("codpers"), QStringLiteral("apice"), EditApice->text());
}

TImpApiceFattureDlg::TImpApiceFattureDlg(db::Database* config, db::Transaction* tr, ds::DataSet* headings,
                                         bool* noAnno, QWidget* parent)
    : QDialog(parent), m_config(config), m_tr(tr), m_headings(headings), m_noAnno(noAnno) {
  setObjectName("ImpApiceFattureDlg");
  setWindowTitle(QStringLiteral("Imposta Numero/Anno in fattura"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral(
      "Il numero di fattura dovra' evidenziare un 'numero progressivo che la identifichi in modo univoco'.\n"
      "A tal fine è consigliabile utilizzare la notazione Numero/Anno")));
  v->addWidget(new QLabel(QStringLiteral("Legge di stabilità 2013\nRecepimento Normativa Europea  2010/45/UE")));
  RadioAnno = new QRadioButton(QStringLiteral("Imposta l'Anno come apice nella Numerazione delle Fatture"));
  RadioAnno->setObjectName("RadioAnno");
  RadioNoAnno = new QRadioButton(QStringLiteral("Non utilizzare l'Anno come apice nella Numerazione Fatture"));
  RadioNoAnno->setObjectName("RadioNoAnno");
  v->addWidget(RadioAnno);
  v->addWidget(RadioNoAnno);
  LabelUnaVolta = new QLabel(QStringLiteral("Questo messaggio viene mostrato solo una volta."));
  LabelUnaVolta->setObjectName("LabelUnaVolta");
  v->addWidget(LabelUnaVolta);
  okCancel(this, v, BtnOk, BtnCancel);
  (m_noAnno && *m_noAnno ? RadioNoAnno : RadioAnno)->setChecked(true);
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    Save(QDate::currentDate().year());
    accept();
  });
}

void TImpApiceFattureDlg::Save(int year) {
  // This choice is only recorded, in config.ini and in the caller's flag when one was passed, so
  // that the running program sees it too. No suffix is touched and the headings are not reread.
  if (RadioNoAnno->isChecked()) {
    OpenConfigIni()->WriteBool(QStringLiteral("Fatturazione"), QStringLiteral("NoAnno"), true);
    if (m_noAnno) *m_noAnno = true;
    return;
  }
  try {
    ApplyYearSuffix(m_config, m_tr, year);
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  if (m_headings && m_headings->active()) {
    // The SIGLA is read before closing, since reopening loses the position. If the dataset lacks
    // that field or the value is empty, the cursor stays where open() puts it.
    const QString sigla = m_headings->findField("SIGLA") ? m_headings->fieldByName("SIGLA").asString() : QString();
    m_headings->close();
    m_headings->open();
    if (!sigla.isEmpty()) m_headings->locate(QStringLiteral("SIGLA"), sigla);
  }
}

bool ShowImpApiceFatture(db::Database* config, db::Transaction* tr, ds::DataSet* headings, bool* noAnno,
                         bool showOnce) {
  TImpApiceFattureDlg d(config, tr, headings, noAnno);
  d.LabelUnaVolta->setVisible(showOnce);
  return d.exec() == QDialog::Accepted;
}
