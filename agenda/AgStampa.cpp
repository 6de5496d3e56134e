// TStampaDlg: the agenda print of a day or a week, its preview and PDF, and
// the templates of group "Agenda".
#include "AgStampa.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "AgAbs.h"
#include "AgAccoppia.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "AgendaConfig.h"
#include "AgStrumenti.h"
#include "AgPeriodo.h"
#include "Ipc.h"
#include "reports/NuovoReportDlg.h"
#include "LmError.h"
#include "Prompter.h"
#include "Report.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "Window.h"
#include "Named.h"

namespace {

// Prints one day or one week of the ticked agendas through a report template, and manages those
// templates. Printing, preview, design, export and PDF go through Prepara, which reads the
// controls, fills kbmGiorno or kbmSettimana, then loads the template named in comboReport into a
// report that points at those tables. The two tables belong to the dialog and are refilled for
// each agenda, so a report has to be used before the next Prepara call. List items carry positions
// in DM1->listAg, which is how a tick leads back to its agenda. TQUOR_AGENDA::Print opens the
// dialog preset from the current view.
const QString kStampaKey = QStringLiteral("\\Software\\quor software\\Vudive Zir\\Stampa\\");


// Qt numbers weekdays from 1 for Monday to 7 for Sunday, so a Thursday moves by 1 - 4 = -3 days
// and a Sunday by -6, back to the Monday of the same week. A Monday stays put.
QDate lunediDi(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

}  // namespace

TStampaDlg::TStampaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StampaDlg"));
  setWindowTitle(QStringLiteral("Stampa"));
  // The two print tables get their fields here, before any Prepara call fills them.
  TDM1::DefinisciStampaGiorno(kbmGiorno);
  TDM1::DefinisciStampaSettimana(kbmSettimana);
  auto* main = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Agende da stampare")));
  RxCheckListBox1 = new QListWidget;
  RxCheckListBox1->setObjectName(QStringLiteral("RxCheckListBox1"));
  left->addWidget(RxCheckListBox1);
  auto* row = new QHBoxLayout;
  ButtonS = new QPushButton(QStringLiteral("..."));
  ButtonS->setObjectName(QStringLiteral("ButtonS"));
  ButtonS->setToolTip(QStringLiteral("Seleziona/Deseleziona"));
  CBAll = new QCheckBox(QStringLiteral("Tutte"));
  CBAll->setObjectName(QStringLiteral("CBAll"));
  row->addWidget(ButtonS);
  row->addWidget(CBAll);
  left->addLayout(row);
  main->addLayout(left);

  auto* mid = new QVBoxLayout;
  mid->addWidget(new QLabel(QStringLiteral("Periodo")));
  MonthCalendar1 = new QCalendarWidget;
  MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
  MonthCalendar1->setFirstDayOfWeek(Qt::Monday);
  mid->addWidget(MonthCalendar1);
  auto* tipo = new QGroupBox(QStringLiteral("Tipo di stampa"));
  auto* tl = new QHBoxLayout(tipo);
  RBSettimana = new QRadioButton(QStringLiteral("Settimana"));
  RBSettimana->setObjectName(QStringLiteral("RBSettimana"));
  RBGiorno = new QRadioButton(QStringLiteral("Giorno"));
  RBGiorno->setObjectName(QStringLiteral("RBGiorno"));
  RBSettimana->setChecked(true);
  tl->addWidget(RBSettimana);
  tl->addWidget(RBGiorno);
  mid->addWidget(tipo);
  main->addLayout(mid);

  auto* right = new QGridLayout;
  int r = 0;
  right->addWidget(new QLabel(QStringLiteral("Report da utilizzare")), r++, 0, 1, 2);
  comboReport = new QComboBox;
  comboReport->setObjectName(QStringLiteral("comboReport"));
  right->addWidget(comboReport, r++, 0, 1, 2);
  CBIcona = new QCheckBox(QStringLiteral("Filtra in base all'icona"));
  CBIcona->setObjectName(QStringLiteral("CBIcona"));
  ImgCb = new QComboBox;
  ImgCb->setObjectName(QStringLiteral("ImgCb"));
  // The item's index doubles as the icon number that Prepara takes as filter, so the icons have to
  // stay in order from 0 with no gaps.
  for (int i = 0; i <= 9; ++i) ImgCb->addItem(AgStateIcon(i), QString::number(i));
  right->addWidget(CBIcona, r, 0);
  right->addWidget(ImgCb, r++, 1);
  auto* lbAtt = new QLabel(QStringLiteral("Filtro per Attività"));
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  right->addWidget(lbAtt, r, 0);
  right->addWidget(CBAttivita, r++, 1);
  CBColori = new QCheckBox(QStringLiteral("Stampa a Colori"));
  CBColori->setObjectName(QStringLiteral("CBColori"));
  CBTel = new QCheckBox(QStringLiteral("Ricerca ed Includi i Telefoni Pazienti"));
  CBTel->setObjectName(QStringLiteral("CBTel"));
  CBMemo = new QCheckBox(QStringLiteral("Memo"));
  CBMemo->setObjectName(QStringLiteral("CBMemo"));
  for (QCheckBox* c : {CBColori, CBTel, CBMemo}) right->addWidget(c, r++, 0, 1, 2);
  QPushButton* stampa = ui::Named<QPushButton>("ButtonStampa", QStringLiteral("&Stampa"));
  QPushButton* pdf = ui::Named<QPushButton>("ButtonPdf", QStringLiteral("Pdf"));
  QPushButton* anteprima = ui::Named<QPushButton>("ButtonAnteprima", QStringLiteral("&Anteprima"));
  QPushButton* nuovo = ui::Named<QPushButton>("ButtonNuovo", QStringLiteral("Nuovo report"));
  QPushButton* design = ui::Named<QPushButton>("ButtonDesign", QStringLiteral("D"));
  QPushButton* imp = ui::Named<QPushButton>("ButtonImporta", QStringLiteral("I"));
  QPushButton* esp = ui::Named<QPushButton>("ButtonEsporta", QStringLiteral("E"));
  QPushButton* del = ui::Named<QPushButton>("ButtonElimina", QStringLiteral("-"));
  QPushButton* esci = ui::Named<QPushButton>("ButtonEsci", QStringLiteral("Esci"));
  auto* menuPdf = new QMenu(this);
  QAction* inEmail = menuPdf->addAction(QStringLiteral("Pdf in Email"));
  inEmail->setObjectName(QStringLiteral("ItemPdfEmail"));
  QAction* genera = menuPdf->addAction(QStringLiteral("Genera Pdf"));
  genera->setObjectName(QStringLiteral("ItemGeneraPdf"));
  pdf->setMenu(menuPdf);
  auto* tb = new QHBoxLayout;
  for (QPushButton* b : {nuovo, design, imp, esp, del}) tb->addWidget(b);
  right->addLayout(tb, r++, 0, 1, 2);
  auto* bb = new QHBoxLayout;
  for (QPushButton* b : {stampa, pdf, anteprima, esci}) bb->addWidget(b);
  right->addLayout(bb, r++, 0, 1, 2);
  main->addLayout(right);

  // Inverts each tick rather than setting them all alike: with two of five agendas ticked, the
  // other three are ticked afterwards.
  connect(ButtonS, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < RxCheckListBox1->count(); ++i) {
      QListWidgetItem* it = RxCheckListBox1->item(i);
      it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  });
  connect(CBAll, &QCheckBox::toggled, this, [this](bool on) { ElencaAgende(on); });
  // Brings the controls in line with the chosen period: phones belong to the day print, memo to
  // the week print. It also selects the template of the matching standard name; if there is none,
  // the current choice stays.
  const auto tipoCambiato = [this] {
    const bool sett = Settimana();
    CBTel->setEnabled(!sett);
    CBMemo->setVisible(sett);
    const int i = comboReport->findText(sett ? QStringLiteral("Settimanale") : QStringLiteral("Giornaliero"));
    if (i >= 0) comboReport->setCurrentIndex(i);
  };
  // One connection serves both buttons: they exclude each other within the group box, so choosing
  // the day also toggles RBSettimana.
  connect(RBSettimana, &QRadioButton::toggled, this, tipoCambiato);
  // Each command runs inside AgProtetto, so the lm::Error thrown by Stampa, GeneraPdf or
  // PdfInEmail ends as a message instead of escaping into Qt's event loop.
  connect(stampa, &QPushButton::clicked, this, AgProtetto([this] { Stampa(); }));
  connect(anteprima, &QPushButton::clicked, this, AgProtetto([this] { Anteprima(); }));
  connect(design, &QPushButton::clicked, this, AgProtetto([this] { Design(); }));
  connect(genera, &QAction::triggered, this, AgProtetto([this] {
            const QString f = ui::saveFileName(QStringLiteral("Agenda_") + QDate::currentDate().toString(QStringLiteral("dd_MM")) +
                                                   QStringLiteral(".pdf"),
                                               QStringLiteral("*.pdf (*.pdf)"));
            if (!f.isEmpty()) GeneraPdf(f);
          }));
  connect(inEmail, &QAction::triggered, this, AgProtetto([this] { PdfInEmail(); }));
  connect(nuovo, &QPushButton::clicked, this, AgProtetto([this] { NuovoReport(); }));
  connect(imp, &QPushButton::clicked, this, AgProtetto([this] { Importa(); }));
  connect(esp, &QPushButton::clicked, this, AgProtetto([this] { Esporta(); }));
  connect(del, &QPushButton::clicked, this, AgProtetto([this] { EliminaReport(); }));
  connect(esci, &QPushButton::clicked, this, &QDialog::accept);

  // Entries have the form name=colour and the combo shows the part before the sign. Positions
  // match listAtt one to one, with entry 0 relabelled as "no filter", so a list of one entry
  // offers nothing to filter and the combo is hidden.
  if (DM1 && DM1->listAtt.size() > 1) {
    for (const QString& l : DM1->listAtt) CBAttivita->addItem(l.section(QLatin1Char('='), 0, 0));
    CBAttivita->setItemText(0, QStringLiteral("Filtro escluso"));
  } else {
    CBAttivita->hide();
    lbAtt->hide();
  }
  CBAll->setVisible(DM1 && DM1->listGr.size() > 1);
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kStampaKey)) {
    CBColori->setChecked(reg.ReadBool(QStringLiteral("CBColori"), false));
    CBTel->setChecked(reg.ReadBool(QStringLiteral("CBTel"), false));
  }
  ElencaAgende(false);
  ElencaReport();
  // Has to follow ElencaReport, because it looks for the standard template among the names already
  // in the combo.
  tipoCambiato();
}

// The widgets still exist here, since QObject deletes its children after this body has run. The
// two options are therefore saved however the dialog was closed, even when nothing was printed.
TStampaDlg::~TStampaDlg() {
  settings::UserRegistry reg;
  if (reg.OpenKey(kStampaKey, true)) {
    reg.WriteBool(QStringLiteral("CBColori"), CBColori->isChecked());
    reg.WriteBool(QStringLiteral("CBTel"), CBTel->isChecked());
  }
}

bool TStampaDlg::Settimana() const { return RBSettimana->isChecked(); }

// Rebuilds the list from the whole of listAg or from the current group. Every row comes back
// ticked, so ticks changed by hand are lost when CBAll is toggled.
void TStampaDlg::ElencaAgende(bool tutte) {
  RxCheckListBox1->clear();
  if (!DM1) return;
  const auto [first, count] = tutte ? std::pair<int, int>{0, int(DM1->listAg.size())} : DM1->AgendeGruppo(DM1->indexCurGr);
  for (int i = first; i < first + count; ++i) {
    auto* it = new QListWidgetItem(DM1->listAg[size_t(i)].agenda, RxCheckListBox1);
    // The row number is not enough, as a group can start anywhere in listAg: for a group starting
    // at 4 with three agendas, rows 0 to 2 hold 4, 5 and 6.
    it->setData(Qt::UserRole, i);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
}

// Reloads the template names from IBStampe. Clearing the combo loses the selection and the first
// name becomes current, so callers that need a given template select it again afterwards.
void TStampaDlg::ElencaReport() {
  comboReport->clear();
  if (!DM1) return;
  DM1->ImportaStampeAgenda();
  QStringList names;
  DM1->IBStampe.fetchAll();
  for (DM1->IBStampe.first(); !DM1->IBStampe.eof(); DM1->IBStampe.next()) {
    const QString n = DM1->IBStampe.fieldByName(QStringLiteral("NOME_REPORT")).asString();
    // These two templates stay out of the list, so they can't be chosen, overwritten or deleted
    // from this dialog; NuovoReport also refuses their names.
    if (n != QLatin1String("Memo") && n != QLatin1String("MemoOP")) names << n;
  }
  names.sort(Qt::CaseInsensitive);
  comboReport->addItems(names);
}

QList<int> TStampaDlg::AgendeScelte() const {
  QList<int> out;
  for (int i = 0; i < RxCheckListBox1->count(); ++i)
    if (RxCheckListBox1->item(i)->checkState() == Qt::Checked) out << RxCheckListBox1->item(i)->data(Qt::UserRole).toInt();
  return out;
}

// Expects DM1 to be set and agenda to be a valid position in listAg; the callers check DM1 first.
// On false the user has already been told why, so callers just stop.
bool TStampaDlg::Prepara(rpt::Report& r, int agenda) {
  TDM1::TFiltroStampa f;
  if (CBIcona->isChecked()) f.icona = ImgCb->currentIndex();
  const int att = CBAttivita->isVisibleTo(this) || !CBAttivita->isHidden() ? CBAttivita->currentIndex() : 0;
  // Entry 0 means no filter. Otherwise the colour is the number after the equals sign: with
  // "Visita=255" at position 2, choosing the third item sets colore to 255.
  if (DM1->listAtt.size() > 1 && att > 0 && att < DM1->listAtt.size())
    f.colore = DM1->listAtt[att].section('=', 1).trimmed().toInt();
  f.memo = CBMemo->isChecked();
  const QDate giorno = MonthCalendar1->selectedDate();
  // A week print starts on the Monday of the selected date, whichever day was clicked; a day print
  // uses the date itself.
  const QDate d1 = Settimana() ? lunediDi(giorno) : giorno;
  try {
    if (Settimana())
      DM1->RiempiStampaSettimana(agenda, d1, f, kbmSettimana);
    else
      DM1->RiempiStampaGiorno(agenda, d1, f, kbmGiorno);
  } catch (const std::exception& e) {
    // Said, and nothing more printed; the application goes on.
    ui::error(QStringLiteral("Impossibile leggere l'agenda ") + DM1->listAg[size_t(agenda)].agenda +
              QStringLiteral(": ") + QString::fromUtf8(e.what()));
    return false;
  }
  r.setProperty("TimeFormat", agenda::AgendaTimeFormat());
  // Phone numbers missing from the day's rows are asked of the main program. The badges are
  // gathered without repeats, so a patient with three appointments is requested once.
  if (!Settimana() && CBTel->isChecked()) {
    QStringList badges;
    for (kbmGiorno.first(); !kbmGiorno.eof(); kbmGiorno.next()) {
      const QString b = kbmGiorno.fieldByName(QStringLiteral("badge")).asString();
      if (!b.isEmpty() && !badges.contains(b)) badges << b;
    }
    const ipc::HWND main = AgMainProgramWindow();
    if (!badges.isEmpty() && main) {
      // This temporary window exists to receive the answer, and its handle travels with the
      // request. The handler writes straight into kbmGiorno, so the answer has to arrive before w
      // goes out of scope at the end of this block.
      ipc::Window w(QStringLiteral("TStampaDlg"), [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
        if (m != ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA"))) return ipc::DefWindowProc(h, m, wp, lp);
        for (const QString& line : ipc::TextOf(lp).split(QRegularExpression(QStringLiteral("\r?\n")))) {
          // Each answer line is a badge, a tab and a phone number: "12\t555" gives badge 12 and
          // phone 555. Lines without a tab are skipped.
          const int tab = line.indexOf(QLatin1Char('\t'));
          if (tab < 0) continue;
          // The scan doesn't stop at the first match, because one badge can occur on several rows.
          // Rows that already have a number keep it.
          for (kbmGiorno.first(); !kbmGiorno.eof(); kbmGiorno.next())
            if (kbmGiorno.fieldByName(QStringLiteral("Telefono")).asString().isEmpty() &&
                kbmGiorno.fieldByName(QStringLiteral("badge")).asString() == line.left(tab)) {
              kbmGiorno.edit();
              kbmGiorno.fieldByName(QStringLiteral("Telefono")).setAsString(line.mid(tab + 1).left(100));
              kbmGiorno.post();
            }
        }
        return 1;
      });
      ipc::SendTextMessage(main, ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA")), w.handle(),
                           badges.join(QStringLiteral("\r\n")));
    }
    // The scans above leave the cursor past the last row, so it is put back on the first one
    // before the report uses the table.
    kbmGiorno.first();
  }
  const QString nome = comboReport->currentText();
  const QByteArray stream = nome.isEmpty() ? QByteArray() : DM1->LeggiStampa(nome);
  // An empty combo and a stored template without content end in the same warning, before anything
  // is loaded into r.
  if (stream.isEmpty()) {
    ui::warning(QStringLiteral("Report non trovato"));
    return false;
  }
  r.LoadFromStream(stream);
  // The template name is kept in FileName because the save handler in Design stores the changed
  // template under it.
  r.FileName = nome;
  r.SetDataSet(QStringLiteral("kbmGiorno"), &kbmGiorno);
  r.SetDataSet(QStringLiteral("kbmSettimana"), &kbmSettimana);
  // The week notes come from the open week view's own table, so this data set is supplied just
  // when the current view is a TAgSettForm.
  if (auto* sett = qobject_cast<TAgSettForm*>(VistaCorrente.data())) r.SetDataSet(QStringLiteral("frxDBNoteSett"), &sett->kbmMemTable2);
  r.SetVariable(QStringLiteral("StampaColori"), CBColori->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  r.SetVariable(QStringLiteral("NomeAg"), rpt::Report::QuotedString(DM1->listAg[size_t(agenda)].agenda));
  // D1 to D7 are consecutive dates from the first printed day: for a week starting on 04/03/2024,
  // D7 is 10/03/2024. A day print sets them too, with D1 as the printed day.
  for (int i = 0; i < 7; ++i)
    r.SetVariable(QStringLiteral("D%1").arg(i + 1),
                  rpt::Report::QuotedString(d1.addDays(i).toString(QStringLiteral("dd/MM/yyyy"))));
  return true;
}

// Prints the ticked agendas one after another, each with a fresh report. The first failure or a
// cancelled dialog ends the loop; agendas already printed stay printed.
void TStampaDlg::Stampa() {
  const QList<int> scelte = AgendeScelte();
  if (scelte.isEmpty() || !DM1) return;
  // The printer dialog once; every ticked agenda on the printer chosen there
  // (without a printer queue: a PDF file each, beside the first).
  QString printer, file;
  int copies = 1;
  bool collate = true;
  // PrintDialog is shared by all reports, so the previous handler is kept here and put back after
  // each Print, whether it returns or throws. Otherwise a later print elsewhere would call a
  // lambda whose captured locals are gone.
  const auto was = rpt::Report::PrintDialog;
  for (int i = 0; i < scelte.size(); ++i) {
    rpt::Report r(this);
    if (!Prepara(r, scelte[i])) break;
    if (!r.PrepareReport()) throw lm::Error(r.ErrorText());
    if (i == 0) {
      // For the first agenda the real dialog is shown and its choices are copied out, to be
      // replayed for the others. A false return passes the user's cancel on to Print.
      rpt::Report::PrintDialog = [&](QPrinter& p, QWidget* parent) {
        if (!was(p, parent)) return false;
        printer = p.printerName();
        file = p.outputFileName();
        copies = p.copyCount();
        collate = p.collateCopies();
        return true;
      };
    } else {
      const QString agenda = DM1->listAg[size_t(scelte[i])].agenda;
      // The name is captured by value because the local variable ends with this branch, before
      // Print calls the lambda. The settings captured by reference live until Stampa returns.
      rpt::Report::PrintDialog = [&, agenda](QPrinter& p, QWidget*) {
        if (!printer.isEmpty()) p.setPrinterName(printer);
        if (!file.isEmpty()) {
          const QFileInfo fi(file);
          // Each further agenda gets its own file name, so it doesn't overwrite the first: after
          // "stampa.pdf", the agenda "Sala 2" goes to "stampa_Sala 2.pdf" in the same folder.
          p.setOutputFileName(fi.dir().filePath(fi.completeBaseName() + QLatin1Char('_') + agenda + QStringLiteral(".pdf")));
        }
        p.setCopyCount(copies);
        p.setCollateCopies(collate);
        return true;
      };
    }
    bool ok = false;
    try {
      ok = r.Print(this);
    } catch (...) {
      rpt::Report::PrintDialog = was;
      throw;
    }
    rpt::Report::PrintDialog = was;
    if (!ok) break;
  }
}

// Several ticks make no difference here: the preview shows the first ticked agenda.
void TStampaDlg::Anteprima() {
  const QList<int> scelte = AgendeScelte();
  if (scelte.isEmpty() || !DM1) return;
  rpt::Report r(this);
  if (Prepara(r, scelte.first())) r.ShowPreview(this);
}

// Opens the designer on the chosen template, filled with the first ticked agenda's data. With
// nothing ticked it returns without a message.
void TStampaDlg::Design() {
  const QList<int> scelte = AgendeScelte();
  if (scelte.isEmpty() || !DM1) return;
  rpt::Report r(this);
  if (!Prepara(r, scelte.first())) return;
  // Called by the designer to save. A plain save writes under the current FileName, while "save
  // as" asks for a name; cancelling that question returns false and stores nothing.
  r.Design(this, [this](rpt::Report& rep, bool saveAs) {
    QString nome = rep.FileName;
    if (saveAs && !ui::inputQuery(QStringLiteral("Salva"), QStringLiteral("Nome da assegnare al report"), nome))
      return false;
    DM1->ScriviStampa(nome, rep.SaveToStream());
    // A new name may have been added, so the list is read again and that name selected. A plain
    // save changes no names and skips this.
    if (saveAs) {
      ElencaReport();
      comboReport->setCurrentIndex(comboReport->findText(nome));
    }
    return true;
  });
}

// Returns the path on success and an empty string when no agenda is ticked or Prepara has already
// reported a problem. A failed rendering or export throws instead, so the two cases differ for the
// caller.
QString TStampaDlg::GeneraPdf(const QString& file) {
  const QList<int> scelte = AgendeScelte();
  if (scelte.isEmpty() || !DM1) return {};
  rpt::Report r(this);
  if (!Prepara(r, scelte.first())) return {};
  if (!r.PrepareReport() || !r.ExportPdf(file)) throw lm::Error(QStringLiteral("Errore nella creazione Pdf"));
  return file;
}

void TStampaDlg::PdfInEmail() {
  QTemporaryFile tmp(QDir::temp().filePath(QStringLiteral("AgendaXXXXXX.pdf")));
  // The temporary file just reserves a unique name. It must outlive this method, because the main
  // program is given its path, and it is closed before the export writes to that path.
  tmp.setAutoRemove(false);
  if (!tmp.open()) throw lm::Error(QStringLiteral("Errore nella creazione Pdf"));
  const QString path = tmp.fileName();
  tmp.close();
  if (GeneraPdf(path).isEmpty()) {
    QFile::remove(path);
    return;
  }
  if (const ipc::HWND main = AgMainProgramWindow())
    ipc::SendTextMessage(main, ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA")), 99, path);
}

void TStampaDlg::NuovoReport() {
  if (!DM1) return;
  TNuovoReportDlg dlg(this);
  // The blank first entry means "no model" and shifts the real templates by one, which is why an
  // index above 0 is tested below.
  dlg.ComboBoxReport->addItem(QString());
  for (int i = 0; i < comboReport->count(); ++i) dlg.ComboBoxReport->addItem(comboReport->itemText(i));
  if (AgEseguiDialogo(dlg) != QDialog::Accepted) return;
  const QString nome = dlg.Edit1->text().trimmed();
  const QString file = dlg.Edit2->text().trimmed();
  const QString modello = dlg.ComboBoxReport->currentIndex() > 0 ? dlg.ComboBoxReport->currentText() : QString();
  if (nome.isEmpty()) return;
  // Memo and MemoOP are compared by name because ElencaReport leaves them out of the combo, where
  // findText would not find them.
  if (nome == QLatin1String("Memo") || nome == QLatin1String("MemoOP") || comboReport->findText(nome) >= 0)
    return ui::error(QStringLiteral("Esiste già un report di nome %1").arg(nome));
  // A file takes precedence over a chosen model; with neither, the template starts as the stream
  // of an empty report.
  if (!file.isEmpty()) {
    if (!QFileInfo::exists(file)) return ui::showMessage(QStringLiteral("il file non esiste"));
    DM1->ImportaStampaDaFile(nome, file);  // a file that is not a template is refused before anything is stored
  } else if (!modello.isEmpty()) {
    DM1->ScriviStampa(nome, DM1->LeggiStampa(modello));
  } else {
    rpt::Report vuoto;
    DM1->ScriviStampa(nome, vuoto.SaveToStream());
  }
  // The order matters: the new name has to be in the combo and selected before Design, since
  // Prepara loads whichever template is current there.
  ElencaReport();
  comboReport->setCurrentIndex(comboReport->findText(nome));
  Design();
}

// The file's content is stored under the name currently selected; the file's own name plays no
// part.
void TStampaDlg::Importa() {
  const QString nome = comboReport->currentText();
  if (nome.isEmpty() || !DM1) return;
  const QString file = ui::openFileName(QString(), QStringLiteral("*.fr3 (*.fr3)"));
  if (!file.isEmpty()) DM1->ImportaStampaDaFile(nome, file);
}

void TStampaDlg::Esporta() {
  const QString nome = comboReport->currentText();
  if (nome.isEmpty() || !DM1 || RxCheckListBox1->count() == 0) return;
  rpt::Report r(this);
  // The first listed agenda is used whether ticked or not, since it just serves to get the
  // template loaded through Prepara.
  if (!Prepara(r, RxCheckListBox1->item(0)->data(Qt::UserRole).toInt())) return;
  const QString file = ui::saveFileName(nome + QStringLiteral(".fr3"), QStringLiteral("*.fr3 (*.fr3)"));
  if (!file.isEmpty()) r.SaveToFile(file);
}

void TStampaDlg::EliminaReport() {
  const QString nome = comboReport->currentText();
  if (nome.isEmpty() || !DM1 || !ui::confirm(QStringLiteral("Eliminare il report corrente?"))) return;
  DM1->EliminaStampa(nome);
  ElencaReport();
}

// ---------------------------------------------------------------- the window's command

void TQUOR_AGENDA::Print() {
  // The side-by-side view has its own printing and bypasses this dialog.
  auto* acc = qobject_cast<TAgAccForm*>(VistaCorrente.data());
  if (acc && acc->IsSideBySide()) {
    acc->Print();
    return;
  }
  if (!VistaCorrente || !DM1) return;
  // The timer is stopped before the dialog opens, and both ways out, normal or by exception, run
  // ActionRefreshExecute.
  Timer1.stop();
  try {
    TStampaDlg dlg(this);
    VistaCorrente->GetEditParam(-1);
    // The date being edited wins; without a valid one, the view's current date is used.
    const QDate d = VistaCorrente->CurDataEdit.isValid() ? VistaCorrente->CurDataEdit : VistaCorrente->CurData;
    dlg.MonthCalendar1->setSelectedDate(d);
    dlg.CBMemo->setChecked(ShowMemo);
    // The dialog starts on the week, so other views switch it to the day. This fires the toggle
    // handler, which also selects the day template.
    if (!qobject_cast<TAgSettForm*>(VistaCorrente.data())) dlg.RBGiorno->setChecked(true);
    EseguiDialogo(dlg);
  } catch (...) {
    ActionRefreshExecute();
    throw;
  }
  ActionRefreshExecute();
}
