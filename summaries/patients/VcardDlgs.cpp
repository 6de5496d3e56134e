/*
 * Builds the dialogs for exporting and importing contacts. The export dialog only offers a choice
 * of rows, which the caller reads from its radio buttons. The import dialog reads its file shortly
 * after it is shown: a timer calls LeggiFile, which fills both the full card rows and the list cut
 * to column widths. OK runs through done to FormCloseQuery, which asks, opens the chosen data file
 * and writes the full rows; the dialog closes only when that succeeds or there was nothing to
 * import.
 */
#include "VcardDlgs.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "FileReading.h"
#include "GridView.h"
#include "PatientLists.h"
#include "Prompter.h"

namespace {

// "OK" (default, accepts) and "Annulla" (rejects) at the right of a row under the layout.
void addOkCancel(QDialog* d, QVBoxLayout* l, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Annulla"));
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  row->addWidget(ok);
  row->addWidget(cancel);
  l->addLayout(row);
  // QDialog::accept ends in the virtual done, and that is how OK reaches the import dialog's own
  // checks.
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

}  // namespace

TVcardExportDlg::TVcardExportDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VcardExportDlg"));
  setWindowTitle(QStringLiteral("Esportazione Contatti"));
  auto* l = new QVBoxLayout(this);
  RadioButton1 = new QRadioButton(QStringLiteral("Tutti i Contatti"));
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton2 = new QRadioButton(QStringLiteral("Ccontatti Selezionati"));
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  // Both buttons get the dialog as parent through the layout, so Qt lets only one be checked at a
  // time; the selected rows are the default.
  RadioButton2->setChecked(true);
  l->addWidget(RadioButton1);
  l->addWidget(RadioButton2);
  addOkCancel(this, l, OKBtn, CancelBtn);
  setFixedSize(sizeHint().expandedTo(QSize(320, 120)));
}

// Keeps a reference to the form, which must outlive the dialog. The file is not opened here.
TVcardimportDlg::TVcardimportDlg(TDatiGenForm& form, const QString& file, QWidget* parent)
    : QDialog(parent), fileName(file), m_form(form) {
  setObjectName(QStringLiteral("VcardimportDlg"));
  setWindowTitle(QStringLiteral("Importazione Contatti"));
  // LeggiFile builds its rows by position, so this order must match the order of its values. The
  // sizes given here also set where it cuts the texts.
  AddFields(dxMemData1, {{"Cognome", ds::FieldType::String, 25},  {"Nome", ds::FieldType::String, 25},
                         {"Indirizzo", ds::FieldType::String, 40}, {"Citta", ds::FieldType::String, 30},
                         {"Provincia", ds::FieldType::String, 2},  {"Cap", ds::FieldType::String, 5},
                         {"TelCell", ds::FieldType::String, 30},   {"Badge", ds::FieldType::String, 15},
                         {"Telefono", ds::FieldType::String, 30},  {"TelUfficio", ds::FieldType::String, 30},
                         {"Email", ds::FieldType::String, 60},     {"Suffisso", ds::FieldType::String, 15},
                         {"CF", ds::FieldType::String, 16},        {"data_di_nascita", ds::FieldType::Date},
                         {"sesso", ds::FieldType::String, 1}});
  auto* l = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Importa nel file")));
  CBFile = new QComboBox;
  CBFile->setObjectName(QStringLiteral("CBFile"));
  // The form's position travels as item data because unticked files are left out: with files 0 and
  // 2 ticked, the second entry has combo index 1 but carries 2.
  for (int i = 0; i < form.FileCount(); ++i)
    if (form.FileTicked(i)) CBFile->addItem(form.FileCaption(i), i);
  top->addWidget(CBFile, 1);
  l->addLayout(top);
  cxGrid1 = new ui::TGridView;
  cxGrid1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // Badge is in the data set but not among the columns shown.
  cxGrid1->setDataSet(&dxMemData1, {"Cognome", "Nome", "Indirizzo", "Citta", "Provincia", "Cap", "TelCell", "Telefono",
                                    "TelUfficio", "Email", "Suffisso", "CF", "data_di_nascita", "sesso"});
  SetColumnCaptions(*cxGrid1, {{"Citta", QStringLiteral("Città")},         {"Cap", QStringLiteral("CAP")},
                               {"TelCell", QStringLiteral("Tel. Cell.")},   {"TelUfficio", QStringLiteral("Tel. Ufficio")},
                               {"CF", QStringLiteral("Cod.Fisc")},          {"data_di_nascita", QStringLiteral("Nato il")},
                               {"sesso", QStringLiteral("Sesso")}});
  cxGrid1->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  l->addWidget(cxGrid1, 1);
  addOkCancel(this, l, OKBtn, CancelBtn);
  Timer1 = new QTimer(this);
  Timer1->setInterval(300);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // A QTimer repeats until stopped. Stopping it before the reading keeps a second LeggiFile from
    // starting while an error message is open.
    Timer1->stop();
    LeggiFile();
  });
  resize(900, 480);
}

// Starting the timer here instead of reading at once lets the window be painted before the file is
// worked through.
void TVcardimportDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Timer1->start();
}

void TVcardimportDlg::LeggiFile() {
  // Emptied before anything can fail, so after an unreadable file there are no cards and OK closes
  // the dialog without a question.
  cards.clear();
  dxMemData1.emptyTable();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Il file %1 non può essere letto:\n%2").arg(fileName, f.errorString()));
    return;
  }
  QStringList lines;
  QString why;
  if (!VCardLines(f.readAll(), lines, &why)) {
    ui::error(QStringLiteral("Il file %1 non può essere importato.\n%2").arg(fileName, why));
    return;
  }
  std::vector<std::vector<QVariant>> rows;
  for (const TVCard& c : ReadVCards(lines)) {
    cards.push_back(PatientOfCard(c));
    const TVCardPatient& p = cards.back();
    std::vector<QVariant> v;
    // v.size() is the index of the field about to be added, so each text is cut to its own column:
    // the first, Cognome, to 25 characters. The row in cards keeps the whole text.
    for (const QString& s : {p.Cognome, p.Nome, p.Indirizzo, p.Citta, p.Provincia, p.Cap, p.TelCell, p.Badge, p.Telefono,
                             p.TelUfficio, p.Email, p.Suffisso, p.CF})
      v.push_back(s.left(dxMemData1.field(int(v.size())).size()));
    // An invalid date goes in as an empty QVariant, so the column has no value.
    v.push_back(p.data_di_nascita.isValid() ? QVariant(p.data_di_nascita) : QVariant());
    v.push_back(p.sesso.left(1));
    rows.push_back(std::move(v));
  }
  dxMemData1.appendRows(std::move(rows));
  dxMemData1.first();
}

bool TVcardimportDlg::FormCloseQuery() {
  if (cards.empty()) return true;
  if (!ui::confirm(QStringLiteral("Importare i dati nel file ") + CBFile->currentText() + QStringLiteral("?"))) return false;
  // An empty combo box has index -1; that case and a file that does not open both give a null
  // pointer and the same message.
  db::Database* d = CBFile->currentIndex() < 0 ? nullptr : m_form.OpenDataFile(CBFile->currentData().toInt());
  if (!d) {
    ui::error(QStringLiteral("Nessun file in cui importare: spuntare un file in \"Periodo e file\"."));
    return false;
  }
  try {
    // Takes the uncut rows from cards, not the list's. They stay in place when an exception
    // arrives, so OK can be pressed again, perhaps with another file chosen.
    const TVCardImportResult r = ImportVCardRows(*d, cards, QDate::currentDate());
    ui::information(QStringLiteral("Importazione terminata: %1 nuove anagrafiche, %2 aggiornate.").arg(r.created).arg(r.updated));
    return true;
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Importazione non riuscita, nessuna anagrafica è stata scritta:\n") + QString::fromUtf8(e.what()));
    return false;
  }
}

void TVcardimportDlg::done(int r) {
  // Only accepting asks. Cancelling goes straight to the base class, and returning without calling
  // it leaves the dialog open.
  if (r == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(r);
}
