// Finding appointments: the result window, the criteria dialog, the tick list,
// the printing of the list and the window's search commands.
#include "AgRicerca.h"
#include "AgCalendar.h"

#include <QCheckBox>
#include <cmath>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinterInfo>
#include <QPrinter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "AgendaConfig.h"
#include "AgAbs.h"
#include "AgCopia.h"
#include "AgGridPaint.h"
#include "AgLegenda.h"
#include "AgMain.h"
#include "AgMemo.h"
#include "AgStrumenti.h"
#include "DM1.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FormSaver.h"
#include "GridView.h"
#include "CopyData.h"
#include "Ipc.h"
#include "Window.h"
#include "Session.h"
#include "IniFile.h"
#include "LmError.h"
#include "Prompter.h"
#include "Report.h"
#include "UnhandledError.h"
#include "dbNameUtils.h"

namespace {

// Runs appointment searches and works on their result in one tool window. A command fills the
// window's Arec (start date, text, badge) or its operator list; Ricerca turns that into criteria,
// and DM1 fills kbmMemTable1, which the grid, tick list, reports, SMS and e-mail share.
// MostraOperatore must come before Ricerca, because it selects the kind of search, and
// FiltraRisultati after it, because a search clears the filter. The pointer below empties itself
// when the window is destroyed, so the next command builds a new one.
QPointer<TAppRicercaFrm> g_ricerca;



// Uses the settings file DM1 holds open, and opens the configuration itself when there is none, so
// the window can read its settings without DM1.
int leggiConfig(const QString& section, const QString& key, int def) {
  if (DM1 && DM1->iniF) return DM1->iniF->ReadInteger(section, key, def);
  return OpenConfigIni()->ReadInteger(section, key, def);
}
void scriviConfig(const QString& section, const QString& key, int value) {
  if (DM1 && DM1->iniF)
    DM1->iniF->WriteInteger(section, key, value);
  else
    OpenConfigIni()->WriteInteger(section, key, value);
}

// The cloud column, the notification column and the colour column filled as the search paints them.
class TRicercaDelegate : public QStyledItemDelegate {
public:
  TRicercaDelegate(ui::TGridView* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

protected:
  // The base class fills the option first, so the text and brush set here win. The raw EditRole
  // value is tested rather than the displayed text. A cloud or colour cell shows its fill without
  // text, while a notification keeps its text on red; a colour of 0 or an empty notification
  // leaves the cell as it was.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const QString field = m_grid->fieldOfColumn(index.column());
    const QVariant v = index.data(Qt::EditRole);
    if (field == QLatin1String("Ora") && v.isValid()) o->text = v.toTime().toString(QStringLiteral("hh.mm"));
    QColor c;
    if (field == QLatin1String("id_web") && v.toInt() == 1) c = ColorToQColor(15053634);
    if (field == QLatin1String("NOTIFICA") && !v.toString().isEmpty()) c = Qt::red;
    if (field == QLatin1String("Colore") && v.toInt() != 0) c = ColorToQColor(v.toInt());
    if (c.isValid()) {
      o->backgroundBrush = c;
      if (field != QLatin1String("NOTIFICA")) o->text.clear();
    }
  }

private:
  ui::TGridView* m_grid;
};


}  // namespace

// Gives the open window or null and creates nothing, unlike AppRicerca.
TAppRicercaFrm* AppRicercaFrmCorrente() { return g_ricerca.data(); }

// Reuses the open window, so a new search replaces the list of the previous one. The result should
// not be kept across a close, which deletes the window.
TAppRicercaFrm* AppRicerca() {
  if (!g_ricerca) g_ricerca = new TAppRicercaFrm(AgendaWindow());
  return g_ricerca.data();
}

// ---------------------------------------------------------------- the result window

TAppRicercaFrm::TAppRicercaFrm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("AppRicercaFrm"));
  setWindowTitle(QStringLiteral("Ricerca Appuntamenti"));
  // Closing destroys the window and its rows. What has to outlive it is written in closeEvent.
  setAttribute(Qt::WA_DeleteOnClose);
  kbmMemTable1.setName(QStringLiteral("kbmMemTable1"));
  // The fields are defined before the grid below is bound to them by name.
  TDM1::DefinisciRisultatiRicerca(kbmMemTable1);
  // Icon 0 and an invalid colour mean no condition. With both set, a row has to match both: icon 3
  // with colour 255 keeps rows whose Stato is 3 and whose Colore is 255.
  kbmMemTable1.onFilterRecord = [this](ds::DataSet& d) {
    if (m_icona > 0 && d.fieldByName(QStringLiteral("Stato")).asInteger() != m_icona) return false;
    if (m_colore.isValid() && d.fieldByName(QStringLiteral("Colore")).asInteger() != m_colore.toInt()) return false;
    return true;
  };
  auto* l = new QVBoxLayout(this);
  Barra = new QToolBar;
  Barra->setObjectName(QStringLiteral("Barra"));
  l->addWidget(Barra);
  // Creates an action and records it in Comandi under its object name, through which Ricerca finds
  // "ButtonPdfEmail" again. Renaming an action therefore breaks such lookups without a compile
  // error.
  const auto add = [this](const char* name, const char* caption, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, AgProtetto(std::move(fn)));
    Comandi.insert(a->objectName(), a);
    return a;
  };
  ButtonStampa = add("ButtonStampa", "Stampa immediata", [this] { Stampa(TStampa::Immediata); });
  auto* menuStampa = new QMenu(this);
  menuStampa->addAction(add("ItemStampa", "Stampa", [this] { Stampa(TStampa::Dialogo); }));
  menuStampa->addAction(add("ItemAnteprima", "Anteprima", [this] { Stampa(TStampa::Anteprima); }));
  menuStampa->addAction(add("ItemDesign", "Design", [this] { Stampa(TStampa::Design); }));
  menuStampa->addSeparator();
  menuStampa->addAction(add("ItemImporta", "Importa da file", [this] { ImportaReport(); }));
  menuStampa->addAction(add("ItemEsporta", "Esporta su file", [this] { EsportaReport(); }));
  menuStampa->addAction(add("ItemImpostazioni", "Impostazioni di stampa", [this] { ImpostazioniStampa(); }));
  // The action prints at once when clicked and carries the other print commands as its menu.
  ButtonStampa->setMenu(menuStampa);
  Barra->addAction(ButtonStampa);
  QAction* pdf = add("ButtonPdf", "Pdf", [this] { Stampa(TStampa::Pdf); });
  pdf->setToolTip(QStringLiteral("Genera PDF"));
  Barra->addAction(pdf);
  QAction* email = add("ButtonPdfEmail", "PDF/ICAL Email", [this] { EmailAppuntamenti(); });
  email->setToolTip(QStringLiteral("File Pdf e Calendar in Email"));
  Barra->addAction(email);
  Barra->addSeparator();
  Barra->addAction(add("ButtonVaiA", "Vai a", [this] { VaiA(); }));
  QAction* memo = add("ButtonMemo", "Memo", [this] {
    const int c = cxGrid1DBTableView1->columnOfField(QStringLiteral("Note"));
    cxGrid1DBTableView1->table()->setColumnHidden(c, !cxGrid1DBTableView1->table()->isColumnHidden(c));
  });
  memo->setToolTip(QStringLiteral("Mostra/Nascondi il memo"));
  Barra->addAction(memo);
  // Rewrites the start date in Arec, in the dd/MM/yyyy form that Ricerca parses, and searches
  // again with the other criteria unchanged. A cancelled dialog or an invalid date changes
  // nothing.
  QAction* data = add("ButtonData", "Data", [this] {
    TgotodataDlg dlg(QDate::fromString(Arec.Data, QStringLiteral("dd/MM/yyyy")), this);
    if (AgEseguiDialogo(dlg) != QDialog::Accepted || !dlg.DataScelta().isValid()) return;
    Arec.Data = dlg.DataScelta().toString(QStringLiteral("dd/MM/yyyy"));
    Ricerca();
  });
  data->setToolTip(QStringLiteral("Cambia data di ricerca"));
  Barra->addAction(data);
  QAction* agg = add("ButtonAggiorna", "Aggiorna", [this] { Ricerca(); });
  agg->setToolTip(QStringLiteral("Aggiorna la visualizzazione"));
  Barra->addAction(agg);
  QAction* canc = add("ButtonCancella", "Cancella", [this] { CancellaTutti(); });
  canc->setToolTip(QStringLiteral("Cancella dall'agenda tutti"));
  Barra->addAction(canc);
  QAction* sms = add("SpTBXItemSms", "Sms Appuntamenti", [this] { SmsAppuntamenti(); });
  Barra->addAction(sms);
  TBXOp = new QComboBox;
  TBXOp->setObjectName(QStringLiteral("TBXOp"));
  CBOggi = new QCheckBox(QStringLiteral("Singola Giornata"));
  CBOggi->setObjectName(QStringLiteral("CBOggi"));
  // A widget on a toolbar is shown or hidden through the action addWidget returns, so that action
  // is named here for MostraOperatore to find.
  Barra->addWidget(TBXOp)->setObjectName(QStringLiteral("TBXOpItem"));
  Barra->addWidget(CBOggi)->setObjectName(QStringLiteral("CBOggiItem"));
  // activated reports a choice by the user, not a change made in code, so RicercaOperatore can
  // fill the list and set its index without starting a search.
  connect(TBXOp, &QComboBox::activated, this, AgProtetto([this] { Ricerca(TModo::Operatore); }));
  connect(CBOggi, &QCheckBox::clicked, this, AgProtetto([this] {
            if (!m_impostando) Ricerca(TModo::Giornata);
          }));

  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(
      &kbmMemTable1, {QStringLiteral("Giorno"), QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("id_web"),
                      QStringLiteral("NOTIFICA"), QStringLiteral("Appunt"), QStringLiteral("Agenda"),
                      QStringLiteral("Gruppo"), QStringLiteral("Tempo"), QStringLiteral("OP"), QStringLiteral("Colore"),
                      QStringLiteral("P"), QStringLiteral("Note")});
  ds::DataSetModel* m = cxGrid1DBTableView1->model();
  m->setColumnLabel(QStringLiteral("id_web"), QStringLiteral("   app su Cloud"));
  m->setColumnLabel(QStringLiteral("NOTIFICA"), QStringLiteral("    Notifica"));
  m->setColumnLabel(QStringLiteral("Tempo"), QStringLiteral("Un.T."));
  m->setColumnLabel(QStringLiteral("Appunt"), QStringLiteral("Appuntamento"));
  QTableView* t = cxGrid1DBTableView1->table();
  t->setColumnHidden(cxGrid1DBTableView1->columnOfField(QStringLiteral("P")), true);
  // The group column is shown just for an SQL agenda with more than one group.
  t->setColumnHidden(cxGrid1DBTableView1->columnOfField(QStringLiteral("Gruppo")),
                     !(DM1 && DM1->isAgSql && DM1->listGr.size() > 1));
  t->setColumnHidden(cxGrid1DBTableView1->columnOfField(QStringLiteral("id_web")), !(DM1 && DM1->isAreaOnLine));
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Appunt"), ui::TGridView::Summary::Count);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Tempo"), ui::TGridView::Summary::Sum);
  // Cloud, notification and colour columns painted as the search shows them.
  t->setItemDelegate(new TRicercaDelegate(cxGrid1DBTableView1, t));
  connect(t, &QTableView::doubleClicked, this, AgProtetto([this] { VaiA(); }));
  QMenu* pop = cxGrid1DBTableView1->popupMenu();
  if (pop) {
    pop->addSeparator();
    // Deletes the stored layout and sets m_ripristina, without which closeEvent would save the
    // present columns again and undo the reset. This window keeps its columns; the next one built
    // finds no stored layout.
    pop->addAction(add("ItemRipristina", "Ripristina campi", [this] {
      ui::DeleteGridLayout(QStringLiteral("AppRicercaFrm.cxGrid1DBTableView1"));
      m_ripristina = true;
      ui::information(QStringLiteral("I campi saranno ripristinati al prossima ricerca"));
    }));
  }
  l->addWidget(cxGrid1DBTableView1);
  cxGrid1DBTableView1->restoreLayout(QStringLiteral("AppRicercaFrm.cxGrid1DBTableView1"));
  resize(800, 450);
  ui::RestoreFormPlacement(this, QStringLiteral("AppRicercaFrm"));
  MostraOperatore(false);
  leggiStampante();
}

TAppRicercaFrm::~TAppRicercaFrm() = default;

void TAppRicercaFrm::closeEvent(QCloseEvent* e) {
  // The tick is saved in operator mode alone, because MostraOperatore loads it in that mode alone.
  // Saving it after a plain search could overwrite the stored choice with an unticked box.
  if (m_operatore) scriviConfig(QStringLiteral("CBOggi"), QStringLiteral("Visibile"), CBOggi->isChecked() ? 1 : 0);
  ui::SaveFormPlacement(this, QStringLiteral("AppRicercaFrm"));
  if (!m_ripristina) cxGrid1DBTableView1->saveLayout(QStringLiteral("AppRicercaFrm.cxGrid1DBTableView1"));
  QWidget::closeEvent(e);
}

// Chooses between operator and plain search and shows or hides the two toolbar widgets to match.
// m_impostando is up while the tick is loaded, and Ricerca returns at once while it is, so
// changing the mode does not start a search.
void TAppRicercaFrm::MostraOperatore(bool on) {
  m_operatore = on;
  m_impostando = true;
  for (QAction* a : Barra->actions())
    if (a->objectName() == QLatin1String("TBXOpItem") || a->objectName() == QLatin1String("CBOggiItem")) a->setVisible(on);
  if (on) CBOggi->setChecked(leggiConfig(QStringLiteral("CBOggi"), QStringLiteral("Visibile"), 0) == 1);
  m_impostando = false;
}

// Builds the criteria from Arec or from the operator widgets and refills kbmMemTable1. It returns
// silently without DM1 and throws when Arec.Data is not a dd/MM/yyyy date, before the title,
// filter or rows are touched.
void TAppRicercaFrm::Ricerca(TModo modo) {
  if (!DM1 || m_impostando) return;
  // The e-mail is addressed through the badge, so its command is off when the criteria carry none.
  if (QAction* a = Comandi.value(QStringLiteral("ButtonPdfEmail"))) a->setEnabled(!Arec.Badge.isEmpty());
  const QDate dal = QDate::fromString(Arec.Data, QStringLiteral("dd/MM/yyyy"));
  if (!dal.isValid()) throw lm::Error(QStringLiteral("'") + Arec.Data + QStringLiteral("' non è una data valida"));
  TDM1::TCriteriRicerca c;
  c.dal = dal;
  const QString data = dal.toString(QStringLiteral("dd/MM/yyyy"));
  // m_operatore keeps an operator list an operator list even when the mode passed is Semplice.
  const bool operatore = m_operatore || modo != TModo::Semplice;
  // Giornata with no operator chosen falls through to the text and badge search. The other
  // operator cases search by operator even when its text is empty.
  if (operatore && (modo != TModo::Giornata || !TBXOp->currentText().isEmpty())) {
    // The operator code is the first two characters without blanks: "12 Sala" gives "12" and "7
    // Sala" gives "7".
    c.op = TBXOp->currentText().left(2).trimmed();
    c.singolaGiornata = CBOggi->isChecked();
    setWindowTitle((c.singolaGiornata ? QStringLiteral("Appuntamenti Operatore del ")
                                      : QStringLiteral("Appuntamenti Operatore dal ")) + data);
  } else {
    setWindowTitle(QStringLiteral("Ricerca appuntamenti dal ") + data);
    c.testo = Arec.App;
    c.badge = Arec.Badge;
  }
  // The icon and activity filter belongs to the previous result. Left on, it would hide rows of
  // the new one, so a caller that wants a filter sets it after this method.
  m_icona = 0;
  m_colore = QVariant();
  kbmMemTable1.setFiltered(false);
  DM1->RicercaAppuntamenti(c, kbmMemTable1);
}

// Narrows the rows already found without searching again. An invalid variant means no colour
// condition, whereas a valid 0 is a condition and keeps rows whose Colore is 0. The cursor ends on
// the first row left.
void TAppRicercaFrm::FiltraRisultati(int icona, const QVariant& colore) {
  m_icona = icona;
  m_colore = colore;
  kbmMemTable1.setFiltered(icona > 0 || colore.isValid());
  kbmMemTable1.refilter();
  kbmMemTable1.first();
}

// Takes date, time, group and agenda from the table's current record and lets the agenda window
// move there. With no rows or no agenda window nothing happens.
void TAppRicercaFrm::VaiA() {
  if (kbmMemTable1.isEmpty()) return;
  auto* w = AgendaWindow();
  if (!w) return;
  const auto f = [this](const char* n) { return kbmMemTable1.fieldByName(QString::fromLatin1(n)); };
  w->VaiAppuntamento(f("Data").asDate(), f("Ora").asTime(), f("Gruppo").asString(), f("Agenda").asString());
}

// Deletes the ticked appointments in two steps: the tick list, then a confirmation. The references
// are collected into a vector before anything is deleted, because the search at the end refills
// the table they come from.
void TAppRicercaFrm::CancellaTutti() {
  if (!DM1 || kbmMemTable1.isEmpty()) return;
  TSelectAppDlg dlg(kbmMemTable1, DM1->isAgSql, this);
  if (AgEseguiDialogo(dlg) != QDialog::Accepted) return;
  // The ticks are stored in the Select field before the question, so after a "no" the next tick
  // list opens with the same choice.
  dlg.Applica(kbmMemTable1);
  if (!ui::confirm(QStringLiteral("Cancellare definitivamente dalle agende gli appuntamenti selezionati"))) return;
  std::vector<TDM1::TAppRif> rows;
  for (kbmMemTable1.first(); !kbmMemTable1.eof(); kbmMemTable1.next()) {
    if (!kbmMemTable1.fieldByName(QStringLiteral("Select")).asBoolean()) continue;
    rows.push_back({kbmMemTable1.fieldByName(QStringLiteral("File")).asString(),
                    kbmMemTable1.fieldByName(QStringLiteral("Agenda")).asString(),
                    kbmMemTable1.fieldByName(QStringLiteral("GDB")).asInteger(),
                    kbmMemTable1.fieldByName(QStringLiteral("Data")).asDate(),
                    kbmMemTable1.fieldByName(QStringLiteral("Ora")).asTime()});
  }
  if (rows.empty()) return;
  DM1->CancellaAppuntamenti(rows);
  // The agenda is reloaded first and the list afterwards, so both drop the deleted appointments.
  // The new search also removes an icon or activity filter.
  if (auto* w = AgendaWindow()) w->ActionRefreshExecute();
  Ricerca(m_operatore ? TModo::Operatore : TModo::Semplice);
}

// ---------------------------------------------------------------- printing

QString TAppRicercaFrm::NomeReport() const {
  // Operator lists and plain lists have separate layouts. Loading, importing and exporting go
  // through this name, so they act on the layout of the current mode.
  return m_operatore ? QStringLiteral("MemoOP") : QStringLiteral("Memo");
}

void TAppRicercaFrm::leggiStampante() {
  // The setting is a position in the system's list of printers, not a name. With three printers 1
  // means the second, while -1 or 3 falls outside and the button reads "Stampa immediata".
  const int p = leggiConfig(QStringLiteral("Memo"), QStringLiteral("Stampante"), -1);
  const QStringList names = QPrinterInfo::availablePrinterNames();
  ButtonStampa->setText(p >= 0 && p < names.size() ? QStringLiteral("Stampa su ") + names[p]
                                                     : QStringLiteral("Stampa immediata"));
}

// Loads the layout of the current mode into r and attaches the rows, the operator and the chosen
// printer. On false the user has already been warned and r must not be used. DM1 must exist, which
// the callers check.
bool TAppRicercaFrm::caricaReport(rpt::Report& r) {
  DM1->ImportaStampeAgenda();
  const QString nome = NomeReport();
  const QByteArray t = DM1->LeggiStampa(nome);
  if (t.isEmpty() && nome == QLatin1String("MemoOP")) {
    // "MemoOP" starts as a copy of "Memo".
    DM1->ScriviStampa(nome, DM1->LeggiStampa(QStringLiteral("Memo")));
  }
  // Read again because the copy above may just have created "MemoOP". It is still empty when
  // "Memo" is empty too, and then the warning follows.
  const QByteArray stream = DM1->LeggiStampa(nome);
  if (stream.isEmpty()) {
    ui::warning(QStringLiteral("Report non trovato"));
    return false;
  }
  r.LoadFromStream(stream);
  r.FileName = nome;
  r.SetVariable(QStringLiteral("Operatore"), rpt::Report::QuotedString(TBXOp->currentText()));
  r.SetDataSet(QStringLiteral("kbmMemTable1"), &kbmMemTable1);
  r.setProperty("TimeFormat", agenda::AgendaTimeFormat());
  const int p = leggiConfig(QStringLiteral("Memo"), QStringLiteral("Stampante"), -1);
  const QStringList names = QPrinterInfo::availablePrinterNames();
  // An index outside the list leaves r.PrinterName as the report has it.
  if (p >= 0 && p < names.size()) r.PrinterName = names[p];
  return true;
}

void TAppRicercaFrm::Stampa(TStampa how) {
  if (!DM1) return;
  rpt::Report r(this);
  if (!caricaReport(r)) return;
  switch (how) {
    case TStampa::Anteprima:
      r.ShowPreview(this);
      return;
    case TStampa::Design:
      // The callback stores the edited layout. "Save as" asks for a name first, and cancelling
      // returns false with nothing stored. A layout saved under another name does not replace the
      // one caricaReport loads, which goes by NomeReport.
      r.Design(this, [this](rpt::Report& rep, bool saveAs) {
        QString nome = rep.FileName;
        if (saveAs && !ui::inputQuery(QStringLiteral("Salva"), QStringLiteral("Nome da assegnare al report"), nome))
          return false;
        DM1->ScriviStampa(nome, rep.SaveToStream());
        return true;
      });
      return;
    case TStampa::Pdf: {
      // The report is prepared before a file name is asked, so an empty or failing one stops here
      // instead of after the choice.
      if (!r.PrepareReport() || r.PageCount() == 0) throw lm::Error(QStringLiteral("Errore nella creazione Pdf"));
      const QString file = ui::saveFileName(QStringLiteral("ElencoApp.pdf"), QStringLiteral("File Acrobat (*.pdf)"));
      if (file.isEmpty()) return;
      if (!r.ExportPdf(file)) throw lm::Error(QStringLiteral("Errore nella creazione Pdf"));
      ApriIndirizzo(QUrl::fromLocalFile(file).toString());
      return;
    }
    case TStampa::Immediata:
    case TStampa::Dialogo:
      if (!r.PrepareReport()) throw lm::Error(r.ErrorText());
      // Direct printing needs both the immediate command and a "Conferma" setting other than 1;
      // the default of 1 leads to r.Print below.
      if (how == TStampa::Immediata && leggiConfig(QStringLiteral("Memo"), QStringLiteral("Conferma"), 1) != 1) {
        QPrinter printer;
        if (!r.PrinterName.isEmpty()) printer.setPrinterName(r.PrinterName);
        // With no usable printer the code falls through to r.Print instead of ending without
        // output.
        if (printer.isValid() && QPrinterInfo::availablePrinterNames().size() > 0) {
          r.PrintOn(printer);
          return;
        }
      }
      r.Print(this);
      return;
  }
}

void TAppRicercaFrm::ImportaReport() {
  if (!DM1) return;
  const QString file = ui::openFileName(QString(), QStringLiteral("Report (*.fr3)"));
  // Stores the file under the current mode's layout name; a cancelled file dialog leaves the
  // layout alone.
  if (!file.isEmpty()) DM1->ImportaStampaDaFile(NomeReport(), file);
}

void TAppRicercaFrm::EsportaReport() {
  if (!DM1) return;
  rpt::Report r(this);
  // Exporting loads the layout like a print does, so in operator mode it can create "MemoOP" as a
  // side effect.
  if (!caricaReport(r)) return;
  const QString file = ui::saveFileName(NomeReport() + QStringLiteral(".fr3"), QStringLiteral("Report (*.fr3)"));
  if (file.isEmpty()) return;
  r.SaveToFile(file);
}

void TAppRicercaFrm::ImpostazioniStampa() {
  TImpStMemoDlg dlg(this);
  AgEseguiDialogo(dlg);
  // Runs after a cancelled dialog too; the caption is simply read again from the settings.
  leggiStampante();
}

// ---------------------------------------------------------------- criteria dialog

TRicercaAppDlg::TRicercaAppDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RicercaAppDlg"));
  setWindowTitle(QStringLiteral("Ricerca"));
  auto* form = new QFormLayout(this);
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit2 = new QLineEdit;
  Edit2->setObjectName(QStringLiteral("Edit2"));
  DateTimePicker1 = new ui::DateEdit(nullptr, false);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setDate(QDate::currentDate());
  ImgCb = new QComboBox;
  ImgCb->setObjectName(QStringLiteral("ImgCb"));
  // The position in the list is the state number itself, 0 to 9, which lets Applica pass
  // currentIndex straight on as the icon filter, with 0 meaning none.
  for (int i = 0; i <= 9; ++i) ImgCb->addItem(AgStateIcon(i), i == 0 ? QString() : QString::number(i));
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  Shape1 = new QFrame;
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedSize(20, 20);
  Shape1->setAutoFillBackground(true);
  auto* att = new QHBoxLayout;
  att->addWidget(CBAttivita);
  att->addWidget(Shape1);
  form->addRow(QStringLiteral("Testo"), Edit1);
  form->addRow(QStringLiteral("codice di ricerca"), Edit2);
  form->addRow(QStringLiteral("dalla data"), DateTimePicker1);
  form->addRow(QStringLiteral("Filtro per icona"), ImgCb);
  auto* lbAtt = new QLabel(QStringLiteral("Filtro per Attività"));
  form->addRow(lbAtt, att);
  auto* bb = new QDialogButtonBox;
  bb->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  bb->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole);
  QPushButton* applica = bb->addButton(QStringLiteral("A&pplica"), QDialogButtonBox::ApplyRole);
  applica->setObjectName(QStringLiteral("ButtonApplica"));
  QPushButton* seleziona = bb->addButton(QStringLiteral("&Seleziona"), QDialogButtonBox::ActionRole);
  seleziona->setObjectName(QStringLiteral("ButtonSeleziona"));
  // The patient search is done by the main program, so its button is hidden when that program's
  // window is not found on opening.
  seleziona->setVisible(AgMainProgramWindow() != 0);
  form->addRow(bb);
  // OK just closes the dialog; TrovaAppuntamenti runs the search afterwards. "Applica" searches
  // while the dialog stays open.
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(applica, &QPushButton::clicked, this, AgProtetto([this] { Applica(); }));
  // The main program answers its patient search with WM_COPYDATA to the dialog's window.
  m_window = new ipc::Window(QStringLiteral("TRicercaAppDlg"), [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
    if (m != ipc::WM_COPYDATA) return ipc::DefWindowProc(h, m, wp, lp);
    const ipc::CopyDataRecord* r = ipc::CopyDataOf(lp);
    if (!r) return 0;
    // Prefers the decoded text and otherwise reads the raw bytes as Latin-1. The text then ends at
    // its first null character, so padding behind it does not reach the fields.
    QString text = r->text.isEmpty() ? QString::fromLatin1(r->data) : r->text;
    if (const int z = text.indexOf(QChar(0)); z >= 0) text.truncate(z);
    PazienteScelto(text);
    return 1;
  }, this);
  connect(seleziona, &QPushButton::clicked, this, [this] {
    // The window is looked up again at the click, since the main program may have closed in the
    // meantime. The message carries this dialog's handle, to which the answer comes back, and
    // PostMessage does not wait for it.
    if (const ipc::HWND main = AgMainProgramWindow())
      ipc::PostMessage(main, ipc::RegisterWindowMessage(QStringLiteral("CERCAPAZIENTENOM")), handle(), 0);
  });
  // An entry of listAtt reads "name=colour", and its position is also the position in CBAttivita.
  // "Visita=255" paints the swatch with colour 255; position 0 or one past the list paints it
  // white.
  const auto colore = [this](int i) {
    QColor c = Qt::white;
    if (DM1 && i > 0 && i < DM1->listAtt.size()) c = ColorToQColor(DM1->listAtt[i].section('=', 1).trimmed().toInt());
    QPalette p = Shape1->palette();
    p.setColor(QPalette::Window, c);
    Shape1->setPalette(p);
  };
  connect(CBAttivita, &QComboBox::currentIndexChanged, this, colore);
  // Entry 0 serves as "no filter" here, so at least two entries are needed for a choice. Otherwise
  // the combo stays empty and hidden, and its index cannot count as a criterion.
  if (DM1 && DM1->listAtt.size() > 1) {
    for (const QString& l : DM1->listAtt) CBAttivita->addItem(l.section(QLatin1Char('='), 0, 0));
    CBAttivita->setItemText(0, QStringLiteral("Filtro escluso"));
  } else {
    CBAttivita->hide();
    lbAtt->hide();
    Shape1->hide();
  }
  colore(0);
}

ipc::HWND TRicercaAppDlg::handle() const { return m_window->handle(); }

// Splits the main program's answer at its commas: "AB CD,123,x" puts "AB CD" in the text and "123"
// in the search code, and the rest is dropped. Without a comma the whole text goes to Edit1 and
// Edit2 keeps its content.
void TRicercaAppDlg::PazienteScelto(const QString& text) {
  const int c = text.indexOf(QLatin1Char(','));
  if (c < 0) {
    Edit1->setText(text);
    return;
  }
  Edit1->setText(text.left(c));
  Edit2->setText(text.mid(c + 1).section(QLatin1Char(','), 0, 0));
}

// The date does not count as a criterion, because it is filled in from the start.
bool TRicercaAppDlg::HaCriteri() const {
  return !Edit1->text().isEmpty() || !Edit2->text().isEmpty() || ImgCb->currentIndex() > 0 ||
         CBAttivita->currentIndex() > 0;
}

// Passes the dialog's values to the result window and searches. Text, code and date go into Arec
// as search criteria, while icon and activity filter the rows found; with an icon alone the search
// is limited by the date and FiltraRisultati does the rest.
void TRicercaAppDlg::Applica() {
  if (!HaCriteri() || !DM1) return;
  if (!DateTimePicker1->typedTextValid()) throw lm::Error(QStringLiteral("La data indicata non è valida"));
  TAppRicercaFrm* f = AppRicerca();
  // Leaves operator mode before the search, which would otherwise ignore the text and the code.
  f->MostraOperatore(false);
  f->show();
  f->Arec.Data = DateTimePicker1->date().toString(QStringLiteral("dd/MM/yyyy"));
  f->Arec.App = Edit1->text();
  f->Arec.Badge = Edit2->text();
  f->Ricerca();
  const int att = CBAttivita->currentIndex();
  QVariant colore;
  // The variant stays invalid, meaning no colour filter, unless an activity past entry 0 is
  // chosen.
  if (att > 0 && att < DM1->listAtt.size()) colore = DM1->listAtt[att].section('=', 1).trimmed().toInt();
  // Has to follow Ricerca, which resets the icon and colour.
  f->FiltraRisultati(ImgCb->currentIndex(), colore);
}

// ---------------------------------------------------------------- tick list

TSelectAppDlg::TSelectAppDlg(ds::MemDataSet& rows, bool conGruppo, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelectAppDlg"));
  setWindowTitle(QStringLiteral("Selezionare gli appuntamenti"));
  auto* l = new QVBoxLayout(this);
  Lista = new QListWidget;
  Lista->setObjectName(QStringLiteral("Lista"));
  // Adds one item per row in table order. The item keeps no key of its row, so its position is the
  // sole link that Applica has to go by.
  for (rows.first(); !rows.eof(); rows.next()) {
    QString text = rows.fieldByName(QStringLiteral("Giorno")).asString() + QLatin1Char(' ') +
                   rows.fieldByName(QStringLiteral("Data")).asDate().toString(QStringLiteral("dd/MM/yyyy")) +
                   QLatin1Char(' ') + rows.fieldByName(QStringLiteral("Ora")).asTime().toString(QStringLiteral("hh.mm")) +
                   QLatin1Char(' ') + rows.fieldByName(QStringLiteral("Appunt")).asString() + QStringLiteral(" - ") +
                   rows.fieldByName(QStringLiteral("Agenda")).asString();
    if (conGruppo) text += QStringLiteral(" (") + rows.fieldByName(QStringLiteral("Gruppo")).asString() + QLatin1Char(')');
    auto* it = new QListWidgetItem(text, Lista);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(rows.fieldByName(QStringLiteral("Select")).asBoolean() ? Qt::Checked : Qt::Unchecked);
  }
  rows.first();
  l->addWidget(Lista);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  l->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Pairs the i-th item with the i-th row, so the table must not be refilled, sorted or filtered
// between building the dialog and this call. Both ticked and unticked states are written, which
// clears ticks of an earlier round.
void TSelectAppDlg::Applica(ds::MemDataSet& rows) {
  int i = 0;
  for (rows.first(); !rows.eof() && i < Lista->count(); rows.next(), ++i) {
    rows.edit();
    rows.fieldByName(QStringLiteral("Select")).setAsBoolean(Lista->item(i)->checkState() == Qt::Checked);
    rows.post();
  }
  rows.first();
}

// ---------------------------------------------------------------- the window's commands

void TQUOR_AGENDA::RicercaOperatore() {
  TAppRicercaFrm* f = AppRicerca();
  f->TBXOp->clear();
  for (int i = 0; i < TBXOp->count(); ++i) f->TBXOp->addItem(TBXOp->itemText(i));
  // The operator chosen in the agenda window is taken over as the starting choice.
  f->TBXOp->setCurrentIndex(TBXOp->currentIndex());
  // Loads the stored "Singola Giornata" tick, which Ricerca reads below, so it cannot come after
  // the search.
  f->MostraOperatore(true);
  f->show();
  f->raise();
  f->Arec.Data = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  f->Ricerca(TAppRicercaFrm::TModo::Operatore);
}

void TQUOR_AGENDA::RicercaDaAppuntamento() {
  TAppRicercaFrm* f = AppRicerca();
  f->MostraOperatore(false);
  f->show();
  f->raise();
  agenda::TAgRec rec;
  // Without a view, or when no record can be made, the window stays open with the rows it had.
  if (!VistaCorrente || !VistaCorrente->CreaDatiRec(rec, true)) return;
  // The whole record becomes the criteria: its date is the start of the search, with its text and
  // badge.
  f->Arec = rec;
  f->Ricerca();
}

void TQUOR_AGENDA::TrovaAppuntamenti() {
  TRicercaAppDlg dlg(this);
  if (VistaCorrente) {
    // Called before CurDataEdit is read just below. An invalid date there gives way to today.
    VistaCorrente->GetEditParam(-1);
    dlg.DateTimePicker1->setDate(VistaCorrente->CurDataEdit.isValid() ? VistaCorrente->CurDataEdit : QDate::currentDate());
  }
  // Accepting with no criteria ends without a search. If "Applica" was used before, OK searches
  // once more with the values now in the fields.
  if (EseguiDialogo(dlg) == QDialog::Accepted && dlg.HaCriteri()) dlg.Applica();
}

void TQUOR_AGENDA::RicercaPaziente(const QString& text) {
  // "surname,name,badge,...": the first comma becomes a blank.
  QString t = text;
  // "AB,CD,123,x" becomes "AB CD,123,x" and splits into the text "AB CD" and the badge "123". With
  // "AB,CD" the badge is empty, since value() returns an empty string past the end; a text without
  // a comma is ignored.
  const int c = t.indexOf(QLatin1Char(','));
  if (c < 0) return;
  t[c] = QLatin1Char(' ');
  const QStringList parts = t.split(QLatin1Char(','));
  AvviaRicercaPaziente(parts.value(0).trimmed(), parts.value(1).trimmed());
}

void TQUOR_AGENDA::CercaAppPazienteCorrente() {
  agenda::TAgRec rec;
  // Clipboard text that does not parse as an appointment stops the command before the result
  // window is opened.
  if (!agenda::LeggiTestoClipboard(ipc::ClipboardText(), rec, DM1 && DM1->ModProtetta, 15)) return;
  AvviaRicercaPaziente(rec.App, rec.Badge);
}

// Common end of the two patient searches: shows the window in plain mode and searches by text and
// badge from a start date near today.
void TQUOR_AGENDA::AvviaRicercaPaziente(const QString& app, const QString& badge) {
  TAppRicercaFrm* f = AppRicerca();
  f->MostraOperatore(false);
  f->show();
  f->raise();
  // With the setting at 1, or absent, the search starts tomorrow and leaves out today's
  // appointments; another value starts it today.
  const bool domani = leggiConfig(QStringLiteral("Setup"), QStringLiteral("Avanza Ricerca"), 1) == 1;
  // A fresh record drops what an earlier search left in the other fields.
  f->Arec = agenda::TAgRec();
  f->Arec.Data = QDate::currentDate().addDays(domani ? 1 : 0).toString(QStringLiteral("dd/MM/yyyy"));
  f->Arec.App = app;
  f->Arec.Badge = badge;
  f->Ricerca();
}

// Connects the action names of the agenda window to their methods, for searching, activities and
// reserved mode. The actions are looked up by name, so a name here has to match the action's own.
void TQUOR_AGENDA::bindRicercaCommands() {
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  bind("ActionRicerca", [this] { RicercaDaAppuntamento(); });
  bind("ActionRicercaAppOp", [this] { RicercaOperatore(); });
  bind("ActionRicercaApp", [this] { TrovaAppuntamenti(); });
  bind("ActionAppLiberi", [this] { PrimoOrarioDisponibile(); });
  bind("ActionImpAtt", [this] { ImpostazioniAttivita(); });
  bind("ActionAttivitaVaria", [this] { RiprogrammaAttivita(); });
  bind("ActionAttivitaVariaGlobale", [this] { ListaAttivitaRiprogrammate(); });
  bind("ActionLegendaAtt", [this] {
    TLegendaAttivitaDlg dlg(this);
    EseguiDialogo(dlg);
  });
  Action(QStringLiteral("ActionModProtetta"))->setCheckable(true);
  Action(QStringLiteral("ActionModProtetta"))->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
  Action(QStringLiteral("ActionModProtetta"))->setShortcutContext(Qt::WindowShortcut);
  bind("ActionModProtetta", [this] { ModalitaRiservata(); });
  bind("ActionImpModProtetta", [this] { ImpostazioniRiservata(); });
  bind("ActionCancProtetti", [this] { CancellaRiservati(); });
  // Hidden from the start; AggiornaRiservata shows it when reserved mode is on and the settings
  // allow the menu.
  Action(QStringLiteral("ActionCancProtetti"))->setVisible(false);
}

// ---------------------------------------------------------------- SMS and e-mail of the list

QString TAppRicercaFrm::TestoSmsAppuntamenti() {
  // Builds the message from the rows of the list, whether ticked or not. One row gives a single
  // line starting "Appuntamento del", several give a heading with a line for each, and an empty
  // list gives an empty text, on which SmsAppuntamenti stops.
  QStringList righe;
  for (kbmMemTable1.first(); !kbmMemTable1.eof(); kbmMemTable1.next())
    righe << kbmMemTable1.fieldByName(QStringLiteral("Data")).asDate().toString(QStringLiteral("dd/MM/yyyy")) +
                 QStringLiteral(" alle ") +
                 kbmMemTable1.fieldByName(QStringLiteral("Ora")).asTime().toString(QStringLiteral("hh.mm"));
  kbmMemTable1.first();
  if (righe.isEmpty()) return {};
  if (righe.size() == 1) return QStringLiteral("Appuntamento del ") + righe.first();
  return QStringLiteral("Appuntamenti\n") + righe.join(QLatin1Char('\n'));
}

void TAppRicercaFrm::SmsAppuntamenti() {
  const QString text = TestoSmsAppuntamenti();
  if (!DM1 || text.isEmpty()) return;
  DM1->SmsApp({}, text, Arec.Badge);
}

void TAppRicercaFrm::EmailAppuntamenti() {
  if (!DM1 || Arec.Badge.isEmpty()) return;
  std::vector<TAppICal> apps;
  for (kbmMemTable1.first(); !kbmMemTable1.eof(); kbmMemTable1.next()) {
    // Finterv is a fraction of a day: 15 minutes are 1/96, and 1/96 * 1440 gives 15. Rounding
    // guards against a product just under the whole number, which a plain cast would cut to 14.
    // This is the value for a row whose agenda is not found in dxOrari.
    int interv = int(std::lround(DM1->Finterv * 1440.0));
    const QString file = kbmMemTable1.fieldByName(QStringLiteral("File")).asString();
    ds::MemDataSet& o = DM1->dxOrari;
    for (o.first(); !o.eof(); o.next())
      if (o.fieldByName(QStringLiteral("File")).asString().compare(file, Qt::CaseInsensitive) == 0) {
        // The agenda's own interval, matched by file name without regard to case, replaces the
        // general one.
        interv = o.fieldByName(QStringLiteral("Intervallo")).asInteger();
        break;
      }
    // A zero or negative interval would give an appointment without a proper end, so 15 minutes
    // are used.
    if (interv <= 0) interv = 15;
    const QTime ora = kbmMemTable1.fieldByName(QStringLiteral("Ora")).asTime();
    const int tempo = kbmMemTable1.fieldByName(QStringLiteral("Tempo")).asInteger();
    // Tempo counts the slots after the first, so 0 still lasts one interval. At 09.00 with Tempo 2
    // and 15 minutes the length is 3 * 15 = 45 minutes and the end is 09.45.
    apps.push_back({kbmMemTable1.fieldByName(QStringLiteral("Data")).asDate(), ora,
                    ora.addSecs(qint64(tempo + 1) * interv * 60)});
  }
  kbmMemTable1.first();
  // The callback writes the list's report to the path it is given. It returns false when the
  // layout cannot be loaded, about which the user has been warned, and throws when the report is
  // empty or cannot be prepared.
  InviaPdfICal(this, Arec.Badge, apps, QStringLiteral("Appuntamenti.pdf"), [this](const QString& pdf) {
    rpt::Report r(this);
    if (!caricaReport(r)) return false;
    if (!r.PrepareReport() || r.PageCount() == 0) throw lm::Error(QStringLiteral("Errore nella creazione Pdf"));
    return r.ExportPdf(pdf);
  });
}
