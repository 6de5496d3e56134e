/*
 * Edits the agenda settings in one dialog and, in a second one, picks the agendas that feed a
 * patient list. The settings dialog works on its own copy of the agendas, filtered to the group on
 * show, while days, hours and interval pass between the controls and the open settings text when
 * the group changes. Salva then rebuilds the group sections of that text from the copy and has the
 * data module store it. The selection dialog keeps its choices in the user's registry and has the
 * window open another group's file before listing its agendas.
 */
#include "AgImposta.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AgEsterni.h"
#include "AgMain.h"
#include "AgStrumenti.h"
#include "AgendaConfig.h"
#include "AgendaDlgs.h"
#include "DM1.h"
#include "GridView.h"
#include "IniFile.h"
#include "LmError.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

namespace {

// Takes the bytes as Latin-1, so it suits the plain keys and object names used here; captions with
// accents go through QStringLiteral instead.
QString K(const char* s) { return QString::fromLatin1(s); }

// The one way in for code that writes settings: it throws rather than return a reference to
// nothing. The constructor creates an empty IniFile when the data module has none, and the
// destructor drops it, so the reference must not be kept beyond the dialog.
settings::IniFile& ini() {
  if (!DM1 || !DM1->iniLocal) throw lm::Error(QStringLiteral("Impostazioni dell'agenda non lette"));
  return *DM1->iniLocal;
}

// Zero and negative values count as no colour and show as white, the same test the colour picker
// uses for its starting colour.
void coloraCampione(QPushButton* b, TColor c) {
  const QColor q = c > 0 ? ColorToQColor(c) : QColor(Qt::white);
  b->setStyleSheet(QStringLiteral("background-color: %1").arg(q.name()));
}

}  // namespace

// Stands in the password field for a stored password. Salva compares the field with it to learn
// that nothing new was typed, so the text shown and the text compared must stay the same constant.
const QString TImpostaAgDlg::kPwdInvariata = QStringLiteral("********");

// Fills the agenda copy first, then builds the controls, and shows the first group last, because
// caricaGruppo needs the controls, the group list and the settings text to be there.
TImpostaAgDlg::TImpostaAgDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(K("ImpostaAgDlg"));
  setWindowTitle(QStringLiteral("Impostazioni"));
  resize(820, 640);
  using ds::FieldType;
  dxOrari.addField(K("Agenda"), FieldType::String, 20);
  dxOrari.addField(K("Gruppo"), FieldType::String, 20);
  dxOrari.addField(K("OraIn"), FieldType::Time);
  dxOrari.addField(K("OraFin"), FieldType::Time);
  dxOrari.addField(K("Intervallo"), FieldType::Integer);
  dxOrari.addField(K("File"), FieldType::String, 256);
  dxOrari.addField(K("Colore"), FieldType::Integer);
  dxOrari.addField(K("Op"), FieldType::String, 2);
  dxOrari.addField(K("GDB"), FieldType::Integer);
  dxOrari.addField(K("ID_WEB"), FieldType::Integer);
  dxOrari.open();
  if (DM1) {
    // The settings text, open while the dialog lives.
    DM1->ApriIniLocale(0);
    if (!DM1->iniLocal) DM1->iniLocal = std::make_unique<settings::IniFile>();
    // The records are copied so that edits, removals and group changes stay in the dialog.
    ds::MemDataSet& o = DM1->dxOrari;
    for (o.first(); !o.eof(); o.next()) {
      dxOrari.append();
      for (const char* f : {"Agenda", "Gruppo", "OraIn", "OraFin", "Intervallo", "File", "Colore", "Op", "GDB"})
        dxOrari.fieldByName(K(f)).setValue(o.fieldByName(K(f)).value());
      // Copied apart from the loop above because the two tables spell this field differently.
      dxOrari.fieldByName(K("ID_WEB")).setValue(o.fieldByName(K("ID_Web")).value());
      dxOrari.post();
    }
    // Leaves the data module's table on its first record, since the loop has run its cursor to the
    // end.
    o.first();
    // A snapshot from before any editing: Salva needs the old names to clear the sections of
    // groups that were renamed or deleted meanwhile.
    m_gruppiNoti = DM1->listGr;
  }
  // A database without groups still gets one to work with, so index 0 exists. Salva recognises
  // this lone "Agenda" and writes no group list for it.
  if (m_gruppiNoti.isEmpty()) m_gruppiNoti << K("Agenda");
  // The filter reads m_gruppoMostrato each time it runs, so a change of group takes two steps in
  // this order: set the member, then switch the filter off and on, as ScegliGruppo does.
  dxOrari.onFilterRecord = [this](ds::DataSet& d) {
    return d.fieldByName(K("Gruppo")).asString() == m_gruppoMostrato;
  };

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  cxGrid1DBTableView1 = AgNome(new ui::TGridView, "cxGrid1DBTableView1");
  cxGrid1DBTableView1->setDataSet(&dxOrari, {K("Agenda"), K("File"), K("Op"), K("Colore")});
  connect(cxGrid1DBTableView1->table(), &QAbstractItemView::doubleClicked, this,
          [f = AgProtetto([this] { ModificaAgenda(); })](const QModelIndex&) { f(); });
  top->addWidget(cxGrid1DBTableView1, 1);
  auto* side = new QVBoxLayout;
  BtnAggiungi = AgNome(new QPushButton(QStringLiteral("A&ggiungi al gruppo")), "BtnAggiungi");
  BtnAggiungi->setToolTip(QStringLiteral("Aggiungi una tabella agenda esistente"));
  BtnElimina = AgNome(new QPushButton(QStringLiteral("E&limina dal gruppo")), "BtnElimina");
  BtnElimina->setToolTip(QStringLiteral("Elimina l'agenda senza eliminare\r\nil file dal database"));
  BtnModifica = AgNome(new QPushButton(QStringLiteral("&Modifica")), "BtnModifica");
  BtnModifica->setToolTip(QStringLiteral("Modifica nome, orari attivi e colore"));
  for (QPushButton* b : {BtnAggiungi, BtnElimina, BtnModifica}) side->addWidget(b);
  side->addStretch();
  top->addLayout(side);
  lay->addLayout(top, 1);

  auto* gr = new QGroupBox(QStringLiteral("Impostazioni gruppo"));
  auto* gl = new QFormLayout(gr);
  ComboBoxGr = AgNome(new QComboBox, "ComboBoxGr");
  ComboBoxGr->addItems(m_gruppiNoti);
  auto* grBtns = new QHBoxLayout;
  BtnNuovoGr = AgNome(new QPushButton(QStringLiteral("&Nuovo gruppo")), "BtnNuovoGr");
  BtnEliminaGr = AgNome(new QPushButton(QStringLiteral("Elimina gr&uppo")), "BtnEliminaGr");
  BtnRinominaGr = AgNome(new QPushButton(QStringLiteral("Ri&nomina gruppo")), "BtnRinominaGr");
  grBtns->addWidget(ComboBoxGr, 1);
  for (QPushButton* b : {BtnNuovoGr, BtnEliminaGr, BtnRinominaGr}) grBtns->addWidget(b);
  gl->addRow(QStringLiteral("Scelta gruppo"), grBtns);
  CheckListBox1 = AgNome(new QListWidget, "CheckListBox1");
  // The row is the day number used in the settings keys and in WorkingDays: 0 is Monday, 6 is
  // Sunday. Sorting or inserting rows would shift the stored days.
  for (int d = 0; d < 7; ++d) {
    auto* it = new QListWidgetItem(AgendaDayName(d), CheckListBox1);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
  }
  CheckListBox1->setMaximumHeight(140);
  gl->addRow(QStringLiteral("Giorni lavorativi"), CheckListBox1);
  TimeIn = AgNome(new QTimeEdit(QTime(9, 0)), "TimeIn");
  TimeFin = AgNome(new QTimeEdit(QTime(20, 0)), "TimeFin");
  for (QTimeEdit* t : {TimeIn, TimeFin}) t->setDisplayFormat(QStringLiteral("HH.mm"));
  auto* ore = new QHBoxLayout;
  ore->addWidget(TimeIn);
  ore->addWidget(TimeFin);
  gl->addRow(QStringLiteral("Orario lavorativo"), ore);
  cxSpinEdit1 = AgNome(new QSpinBox, "cxSpinEdit1");
  // The arrows move by 5, but a typed 12 is accepted too. A stored value outside the range is
  // pulled to the nearest end when shown, so 90 becomes 60 and is written back as 60.
  cxSpinEdit1->setRange(5, 60);
  cxSpinEdit1->setSingleStep(5);
  cxSpinEdit1->setValue(30);
  gl->addRow(QStringLiteral("Intervallo"), cxSpinEdit1);
  lay->addWidget(gr);

  auto* pwd = new QHBoxLayout;
  CBPwd = AgNome(new QCheckBox(QStringLiteral("Pwd configurazione")), "CBPwd");
  EditPwd = AgNome(new QLineEdit, "EditPwd");
  EditPwd->setEchoMode(QLineEdit::Password);
  pwd->addWidget(CBPwd);
  pwd->addWidget(EditPwd, 1);
  lay->addLayout(pwd);

  auto* leg = new QGroupBox(QStringLiteral("Colori e loro sigificato degli appuntamenti"));
  auto* lg = new QGridLayout(leg);
  // This list and the hints are padded to 16 entries because the loop below indexes 0 to 15
  // without checking. A square with nothing stored gets 0 and so shows white.
  ColoriLegenda = DM1 && DM1->iniLocal ? agenda::ReadColourSquares(*DM1->iniLocal) : QList<TColor>();
  while (ColoriLegenda.size() < 16) ColoriLegenda << 0;
  QStringList hints = DM1 && DM1->iniLocal ? agenda::ReadColourHints(*DM1->iniLocal) : QStringList();
  while (hints.size() < 16) hints << QString();
  for (int i = 0; i < 16; ++i) {
    auto* b = new QPushButton;
    b->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
    b->setFixedSize(40, 20);
    coloraCampione(b, ColoriLegenda[i]);
    auto* e = new QLineEdit(hints[i]);
    e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    e->setToolTip(hints[i]);
    // The tooltip repeats the text because the field, one of eight in a row, may be too narrow to
    // show it whole; it is refreshed when editing ends.
    connect(e, &QLineEdit::editingFinished, e, [e] { e->setToolTip(e->text()); });
    // The index and the button are captured by value since both are locals of the loop; the colour
    // itself lives in ColoriLegenda, which Salva writes.
    connect(b, &QPushButton::clicked, this, [this, i, b] {
      const QColor c = QColorDialog::getColor(ColoriLegenda[i] > 0 ? ColorToQColor(ColoriLegenda[i]) : Qt::white, this);
      // A cancelled colour dialog returns an invalid colour, and the square keeps what it had.
      if (!c.isValid()) return;
      ColoriLegenda[i] = QColorToColor(c);
      coloraCampione(b, ColoriLegenda[i]);
    });
    Colori << b;
    Significati << e;
    // Two bands of eight, with the colour above its meaning: i = 10 puts the button at row 2,
    // column 2 and its text at row 3, column 2.
    lg->addWidget(b, (i / 8) * 2, i % 8);
    lg->addWidget(e, (i / 8) * 2 + 1, i % 8);
  }
  lay->addWidget(leg);

  auto* bl = new QHBoxLayout;
  OKBtn = AgNome(new QPushButton(QStringLiteral("&Ok")), "OKBtn");
  CancelBtn = AgNome(new QPushButton(QStringLiteral("&Annulla")), "CancelBtn");
  bl->addStretch();
  bl->addWidget(OKBtn);
  bl->addWidget(CancelBtn);
  lay->addLayout(bl);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnAggiungi, &QPushButton::clicked, this, AgProtetto([this] {
            TAgSelectDlg s(AgendaDatabase(), this);
            // Accepting without having chosen a table adds nothing.
            if (AgEseguiDialogo(s) == QDialog::Accepted && !s.Chosen().isEmpty()) AggiungiAgenda(s.Chosen());
          }));
  connect(BtnElimina, &QPushButton::clicked, this, AgProtetto([this] { EliminaAgenda(); }));
  connect(BtnModifica, &QPushButton::clicked, this, AgProtetto([this] { ModificaAgenda(); }));
  connect(BtnNuovoGr, &QPushButton::clicked, this, AgProtetto([this] { NuovoGruppo(); }));
  connect(BtnEliminaGr, &QPushButton::clicked, this, AgProtetto([this] { EliminaGruppo(); }));
  connect(BtnRinominaGr, &QPushButton::clicked, this, AgProtetto([this] { RinominaGruppo(); }));
  // The signal comes from the user's choice and not from setCurrentIndex, so ScegliGruppo can set
  // the index without calling itself. By now the combo box shows the new group, but
  // m_gruppoMostrato still names the old one, and that is where the controls are stored.
  connect(ComboBoxGr, &QComboBox::activated, this, AgProtetto([this] { ScegliGruppo(ComboBoxGr->currentIndex()); }));

  // The configuration password: a stored one is shown as a marker, never as itself.
  if (const auto cfg = OpenConfigIni()) {
    CBPwd->setChecked(cfg->ReadBool(K("Database"), K("Pwd Protect"), false));
    if (!cfg->ReadString(K("Database"), K("Pwd Protect Hash")).isEmpty()) EditPwd->setText(kPwdInvariata);
  }
  // Nothing is stored here: no group has been shown yet, and the controls hold just their starting
  // values.
  ScegliGruppo(0, false);
}

// Drops the settings text opened by the constructor, on Ok and on Annulla alike. After this ini()
// throws until the settings are read again.
TImpostaAgDlg::~TImpostaAgDlg() {
  if (!DM1) return;
  DM1->iniLocal.reset();
  DM1->iniLocalv.reset();
}

// Answers from the member and not from the combo box, which is already ahead of it while a change
// of group is being handled.
QString TImpostaAgDlg::GruppoCorrente() const { return m_gruppoMostrato; }

void TImpostaAgDlg::caricaGruppo() {
  const QString g = m_gruppoMostrato;
  settings::IniFile& s = ini();
  const QString hours = agenda::GroupHoursSection(g);
  for (int d = 0; d < 7; ++d)
    CheckListBox1->item(d)->setCheckState(agenda::ReadGroupWorkday(s, g, d) ? Qt::Checked : Qt::Unchecked);
  cxSpinEdit1->setValue(s.ReadInteger(hours, K("Intervallo"), 30));
  TimeIn->setTime(agenda::ReadAgendaTime(s.ReadString(hours, K("Ora Iniziale")), QTime(9, 0)));
  TimeFin->setTime(agenda::ReadAgendaTime(s.ReadString(hours, K("Ora Finale")), QTime(20, 0)));
  // The first group can be neither renamed nor deleted. The buttons say so here, and the two
  // commands check it again because they are public and can be called without the buttons.
  const bool first = ComboBoxGr->currentIndex() <= 0;
  BtnEliminaGr->setEnabled(!first);
  BtnRinominaGr->setEnabled(!first);
  ComboBoxGr->setVisible(ComboBoxGr->count() > 1);
}

// Writes the controls under the group name given, which need not be the group on show:
// RinominaGruppo uses this to carry the values over to the new name. An empty name means no group
// is shown yet and writes nothing.
void TImpostaAgDlg::salvaGruppo(const QString& g) {
  if (g.isEmpty()) return;
  settings::IniFile& s = ini();
  const QString days = agenda::GroupWorkdaysSection(g), hours = agenda::GroupHoursSection(g);
  // One key per day, "0" to "6", with 1 for a working day. The unticked days are written as 0 too,
  // so that a cleared tick replaces an earlier 1.
  for (int d = 0; d < 7; ++d)
    s.WriteInteger(days, QString::number(d), CheckListBox1->item(d)->checkState() == Qt::Checked ? 1 : 0);
  s.WriteInteger(hours, K("Intervallo"), cxSpinEdit1->value());
  s.WriteString(hours, K("Ora Iniziale"), agenda::AgendaTimeText(TimeIn->time()));
  s.WriteString(hours, K("Ora Finale"), agenda::AgendaTimeText(TimeFin->time()));
}

// Storing comes first, while the controls still belong to the old group. An index out of range
// ends the call after that step and leaves the group on show. Callers pass store = false when the
// old group is gone or its values are already written.
void TImpostaAgDlg::ScegliGruppo(int index, bool store) {
  if (store) salvaGruppo(m_gruppoMostrato);
  if (index < 0 || index >= ComboBoxGr->count()) return;
  ComboBoxGr->setCurrentIndex(index);
  m_gruppoMostrato = ComboBoxGr->itemText(index);
  // A record still being edited is settled before the filter changes, since the new filter could
  // hide it.
  dxOrari.checkBrowseMode();
  // The filter function is unchanged and just the name it compares with is new, so it is switched
  // off and on to have the records tested again.
  dxOrari.setFiltered(false);
  dxOrari.setFiltered(true);
  dxOrari.first();
  caricaGruppo();
}

// The name must pass GroupNameRefusal and differ from the existing ones without regard to case:
// with "Sala A" present, "sala a" is refused. The group exists just in the combo box until Salva
// writes it.
void TImpostaAgDlg::NuovoGruppo() {
  QString name;
  if (!ui::inputQuery(QStringLiteral("Creazione nuovo gruppo"), QStringLiteral("Nome gruppo"), name)) return;
  name = name.trimmed();
  if (const QString why = agenda::GroupNameRefusal(name); !why.isEmpty()) throw lm::Error(why);
  if (ComboBoxGr->findText(name, Qt::MatchFixedString) >= 0) throw lm::Error(QStringLiteral("Gruppo già presente"));
  ComboBoxGr->addItem(name);
  ScegliGruppo(ComboBoxGr->count() - 1);  // what was shown is kept, not dropped
}

// Removes the group on show with its agendas from the dialog's copy. The sections in the settings
// text go later, in Salva, which still finds the name in m_gruppiNoti.
void TImpostaAgDlg::EliminaGruppo() {
  const int i = ComboBoxGr->currentIndex();
  if (i <= 0) throw lm::Error(QStringLiteral("Il primo gruppo non puo essere ancellato"));
  if (!ui::confirm(QStringLiteral("Eliminare il gruppo ") + ComboBoxGr->currentText(), ui::Button::No)) return;
  // Its agendas go with it: nothing of the group is written any more.
  dxOrari.checkBrowseMode();
  // The filter is still on the group being deleted, so emptying the visible records leaves the
  // other groups alone. This must come before ScegliGruppo moves the filter.
  dxOrari.first();
  while (!dxOrari.eof()) dxOrari.remove();
  ComboBoxGr->removeItem(i);
  // Without storing: m_gruppoMostrato still names the deleted group, and a save would write its
  // days and hours again.
  ScegliGruppo(0, false);
}

// Moves days, hours and agendas to the new name. An unchanged name, after trimming, ends quietly
// before the duplicate check, which would otherwise find the group itself.
void TImpostaAgDlg::RinominaGruppo() {
  const int i = ComboBoxGr->currentIndex();
  if (i <= 0) throw lm::Error(QStringLiteral("Il primo gruppo non puo essere rinominato"));
  const QString old = ComboBoxGr->currentText();
  QString name = old;
  if (!ui::inputQuery(QStringLiteral("Input Box"), QStringLiteral("Prompt"), name)) return;
  name = name.trimmed();
  if (name == old) return;
  if (const QString why = agenda::GroupNameRefusal(name); !why.isEmpty()) throw lm::Error(why);
  if (ComboBoxGr->findText(name, Qt::MatchFixedString) >= 0) throw lm::Error(QStringLiteral("Gruppo già presente"));
  salvaGruppo(name);  // the days and hours shown go with the new name
  dxOrari.checkBrowseMode();
  // The filter has to be off while the names change: a record given the new name would no longer
  // match the old one and would drop out of the set under the loop.
  dxOrari.setFiltered(false);
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next())
    if (dxOrari.fieldByName(K("Gruppo")).asString() == old) {
      dxOrari.edit();
      dxOrari.fieldByName(K("Gruppo")).setAsString(name);
      dxOrari.post();
    }
  ComboBoxGr->setItemText(i, name);
  // Cleared so that the old name is no longer taken for a group on show; ScegliGruppo then sets
  // the new name, turns the filter back on and reloads the controls from what salvaGruppo wrote.
  m_gruppoMostrato.clear();
  ScegliGruppo(i, false);
}

// The new agenda goes into the group on show, so it passes the filter and appears in the grid. Its
// name is the table name cut to the 20 characters of the field, while File keeps it whole:
// "AGENDA_AMBULATORIO_NORD" is listed as "AGENDA_AMBULATORIO_N".
void TImpostaAgDlg::AggiungiAgenda(const QString& table) {
  dxOrari.checkBrowseMode();
  dxOrari.append();
  dxOrari.fieldByName(K("Agenda")).setAsString(table.left(20));
  dxOrari.fieldByName(K("File")).setAsString(table);
  dxOrari.fieldByName(K("Gruppo")).setAsString(m_gruppoMostrato);
  dxOrari.fieldByName(K("Colore")).setValue(255);
  dxOrari.post();
}

// Takes the current record out of the dialog's copy; the database table is not touched. The agenda
// leaves the settings when Salva rebuilds the group sections.
void TImpostaAgDlg::EliminaAgenda() {
  if (dxOrari.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare l'agenda ") + dxOrari.fieldByName(K("Agenda")).asString(),
                   ui::Button::No))
    return;
  dxOrari.remove();
}

// The editing dialog receives this page and works on the current record of dxOrari, so the outcome
// is settled here: post on Ok, cancel otherwise.
void TImpostaAgDlg::ModificaAgenda() {
  if (dxOrari.isEmpty()) return;
  TAgModifcaDlg d(*this, this);
  d.EditGoogleId->setText(Setting(K("Googleid"), dxOrari.fieldByName(K("Agenda")).asString()));
  if (AgEseguiDialogo(d) != QDialog::Accepted) {
    if (dxOrari.isEditing()) dxOrari.cancel();
    return;
  }
  if (dxOrari.isEditing()) dxOrari.post();
  // Written after the post, so the key is the agenda name as it stands after the edit, and just
  // when the dialog's tag is 1.
  if (d.GoogleIdTag == 1) SetSetting(K("Googleid"), dxOrari.fieldByName(K("Agenda")).asString(), d.EditGoogleId->text());
}

// The Ok button is connected to QDialog::accept, which is virtual, so the click arrives here and
// the settings are written before the dialog closes.
void TImpostaAgDlg::accept() {
  Salva();
  QDialog::accept();
}

// Rebuilds rather than updates: the old group sections are erased and written again from dxOrari
// and the combo box, so renamed and removed entries leave nothing behind. The controls are stored
// first, because the group on show has not passed through ScegliGruppo since its last change.
void TImpostaAgDlg::Salva() {
  settings::IniFile& s = ini();
  dxOrari.checkBrowseMode();
  salvaGruppo(m_gruppoMostrato);
  QStringList gruppi;
  for (int i = 0; i < ComboBoxGr->count(); ++i) gruppi << ComboBoxGr->itemText(i);
  for (const QString& sec : {K("Gruppi"), K("Barra Colori"), K("Barra Agende")}) s.EraseSection(sec);
  // Both lists are needed. If the dialog opened with "Sala A" and "Sala B" and the second is now
  // "Sala C", the old list clears B and the new one clears C; A is in both, and its second erasure
  // finds nothing.
  for (const QString& g : m_gruppiNoti + gruppi) {
    s.EraseSection(g);
    s.EraseSection(QStringLiteral("Barra Agende ") + g);
    s.EraseSection(QStringLiteral("Barra Colori ") + g);
  }
  s.EraseSection(K("Medico"));
  // The loops below need the agendas of all groups, not just those of the one on show.
  dxOrari.setFiltered(false);
  // One group only, "Agenda": the single group of a database without groups.
  const bool conGruppi = !(gruppi.size() == 1 && gruppi.first() == QLatin1String("Agenda"));
  for (const QString& g : gruppi) {
    // The group name is the key and the value stays empty.
    if (conGruppi) s.WriteString(K("Gruppi"), g, QString());
    for (dxOrari.first(); !dxOrari.eof(); dxOrari.next()) {
      if (dxOrari.fieldByName(K("Gruppo")).asString() != g) continue;
      const QString ag = dxOrari.fieldByName(K("Agenda")).asString();
      // In the group's section the agenda name leads to its table: "Visite" with the file "visite
      // " is written as Visite=VISITE.
      s.WriteString(g, ag, dxOrari.fieldByName(K("File")).asString().trimmed().toUpper());
      s.WriteInteger(QStringLiteral("Barra Agende ") + g, ag, dxOrari.fieldByName(K("Colore")).asInteger());
      const QString op = dxOrari.fieldByName(K("Op")).asString().trimmed();
      // The operator is the key here, so when two agendas carry the same one, the later written
      // takes the entry. Agendas without an operator get none.
      if (!op.isEmpty()) s.WriteString(K("Medico"), op, ag);
    }
  }
  dxOrari.setFiltered(true);
  QStringList hints;
  for (QLineEdit* e : Significati) hints << e->text();
  // Erased first so that meanings from an earlier save do not stay beside the new ones.
  s.EraseSection(K("Hint Colori"));
  agenda::WriteColourSquares(s, ColoriLegenda, hints);
  // The configuration password: its hash under the key the check reads; the
  // database login ("Pwd") is never touched.
  if (auto cfg = OpenConfigIni()) {
    cfg->WriteBool(K("Database"), K("Pwd Protect"), CBPwd->isChecked());
    // Three cases: an empty field deletes the stored hash, the marker leaves it as it is, and
    // other text replaces it with its own hash.
    const QString typed = EditPwd->text();
    if (typed.isEmpty())
      cfg->DeleteKey(K("Database"), K("Pwd Protect Hash"));
    else if (typed != kPwdInvariata)
      cfg->WriteString(K("Database"), K("Pwd Protect Hash"), FilePasswordHash(typed));
  }
  // Last, when the sections are complete. DM1 needs no test here, because ini() at the top would
  // already have thrown without it.
  DM1->SalvaIniLocale();
}

// Unlike Agende, which gives the dialog's copy, this is the data module's own table, and null
// without a data module.
ds::DataSet* TImpostaAgDlg::Operatori() { return DM1 ? &DM1->kbMemOP : nullptr; }

bool TImpostaAgDlg::SettingExists(const QString& section, const QString& key) const {
  return DM1 && DM1->iniLocal && DM1->iniLocal->ValueExists(section, key);
}

// Reading tolerates settings that are not loaded and gives an empty text, whereas SetSetting goes
// through ini() and throws, so that a value is not lost silently.
QString TImpostaAgDlg::Setting(const QString& section, const QString& key) const {
  return DM1 && DM1->iniLocal ? DM1->iniLocal->ReadString(section, key) : QString();
}

void TImpostaAgDlg::SetSetting(const QString& section, const QString& key, const QString& value) {
  ini().WriteString(section, key, value);
}

// The first open database; the list keeps ownership, and the caller gets null when there is none.
db::Database* TImpostaAgDlg::AgendaDatabase() {
  return DM1 && !DM1->listDB.empty() ? DM1->listDB.front().get() : nullptr;
}

// Created at the first request and reused afterwards; as a child of this dialog it is deleted with
// it.
QColorDialog* TImpostaAgDlg::ColorDialog() {
  if (!m_colorDlg) m_colorDlg = new QColorDialog(this);
  return m_colorDlg;
}

// This and the next getters read the controls, so they give the values of the group on show,
// including changes not yet saved.
QTime TImpostaAgDlg::StartHour() const { return TimeIn->time(); }
QTime TImpostaAgDlg::EndHour() const { return TimeFin->time(); }
int TImpostaAgDlg::IntervalMinutes() const { return cxSpinEdit1->value(); }

// Day numbers in ascending order with Monday as 0: Monday to Friday ticked gives 0, 1, 2, 3, 4.
QList<int> TImpostaAgDlg::WorkingDays() const {
  QList<int> out;
  for (int d = 0; d < 7; ++d)
    if (CheckListBox1->item(d)->checkState() == Qt::Checked) out << d;
  return out;
}

// ---------------------------------------------------------------- Seleziona Agenda

namespace {
const QString kMenuVeloce = QString::fromLatin1(kAgendaKey) + QStringLiteral("\\MenuVeloce");
}

// Restores the last choices from the registry; values not found there keep the defaults set while
// building. The ticks are read before the agendas are listed, because ElencaAgende applies them.
TSelectAgDlg::TSelectAgDlg(QWidget* parent, int gruppoCorrente, std::function<void(int)> apriGruppo)
    : QDialog(parent), m_apriGruppo(std::move(apriGruppo)) {
  setObjectName(K("SelectAgDlg"));
  setWindowTitle(QStringLiteral("Seleziona Agenda"));
  const bool gruppi = DM1 && !DM1->listFileGr.isEmpty();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Scegliere le agende da cui prendere i pazienti del giorno")));
  RadioButton1 = AgNome(new QRadioButton(gruppi ? QStringLiteral("Usa tutte le agende del gruppo")
                                                : QStringLiteral("Usa tutte le agende")),
                        "RadioButton1");
  RadioButton2 = AgNome(new QRadioButton(QStringLiteral("Usa tutte le agende selezionate")), "RadioButton2");
  RadioButton1->setChecked(true);
  lay->addWidget(RadioButton1);
  lay->addWidget(RadioButton2);
  ComboBoxGr = AgNome(new QComboBox, "ComboBoxGr");
  // The entries have the form name=..., and the part before the sign is shown. ElencaAgende cuts
  // the prefix off again by its length, so the two must change together.
  if (gruppi)
    for (const QString& l : DM1->listFileGr) ComboBoxGr->addItem(QStringLiteral("Gruppo ") + l.section(QLatin1Char('='), 0, 0));
  ComboBoxGr->setVisible(gruppi);
  lay->addWidget(ComboBoxGr);
  CheckListBox1 = AgNome(new QListWidget, "CheckListBox1");
  lay->addWidget(CheckListBox1);
  auto* nome = new QGroupBox(QStringLiteral("Composizione del nome paziente"));
  auto* nl = new QHBoxLayout(nome);
  CBOrario = AgNome(new QCheckBox(QStringLiteral("Orario")), "CBOrario");
  CBNome = AgNome(new QCheckBox(QStringLiteral("Agenda")), "CBNome");
  CBMemo = AgNome(new QCheckBox(QStringLiteral("1° linea del Memo")), "CBMemo");
  for (QCheckBox* c : {CBOrario, CBNome, CBMemo}) {
    c->setChecked(true);
    nl->addWidget(c);
  }
  lay->addWidget(nome);
  auto* bl = new QHBoxLayout;
  auto* ok = AgNome(new QPushButton(QStringLiteral("OK")), "OKBtn");
  auto* cancel = AgNome(new QPushButton(QStringLiteral("Annulla")), "CancelBtn");
  bl->addStretch();
  bl->addWidget(ok);
  bl->addWidget(cancel);
  lay->addLayout(bl);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  int gruppo = gruppoCorrente;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kMenuVeloce)) {
    if (reg.ValueExists(K("Orario"))) CBOrario->setChecked(reg.ReadBool(K("Orario")));
    if (reg.ValueExists(K("Nome"))) CBNome->setChecked(reg.ReadBool(K("Nome")));
    if (reg.ValueExists(K("Memo"))) CBMemo->setChecked(reg.ReadBool(K("Memo")));
    // The two radio buttons exclude each other, so ticking this one clears the first; a stored
    // false leaves the first ticked.
    if (reg.ValueExists(K("RadioButton2"))) RadioButton2->setChecked(reg.ReadBool(K("RadioButton2")));
    m_spunte = reg.ReadString(K("Agende"));
    if (gruppi && reg.ValueExists(K("Gruppo"))) {
      const int stored = reg.ReadInteger(K("Gruppo"));
      // A stored position that no longer fits the group list is ignored, and the window's own
      // group stays.
      if (stored >= 0 && stored < ComboBoxGr->count()) gruppo = stored;
    }
  }
  if (gruppi) {
    // The stored group, when it is not the window's, is opened at once.
    ComboBoxGr->setCurrentIndex(std::clamp(gruppoCorrente, 0, ComboBoxGr->count() - 1));
    // With the window on group 0 and 2 stored, the box is first set to 0 and ScegliGruppo(2) then
    // has the window open that group. When they agree, the agendas already loaded are simply
    // listed.
    if (gruppo >= 0 && gruppo != ComboBoxGr->currentIndex())
      ScegliGruppo(gruppo);
    else
      ElencaAgende();
    connect(ComboBoxGr, qOverload<int>(&QComboBox::activated), this, [this](int i) { ScegliGruppo(i); });
  } else {
    ElencaAgende();
  }
}

// The callback must run before the listing, which reads the agendas and the current group from the
// data module.
void TSelectAgDlg::ScegliGruppo(int index) {
  if (index < 0 || index >= ComboBoxGr->count()) return;
  ComboBoxGr->setCurrentIndex(index);
  if (m_apriGruppo) m_apriGruppo(index);
  ElencaAgende();
}

// The agendas of the current group (of the open file), by position.
void TSelectAgDlg::ElencaAgende() {
  CheckListBox1->clear();
  if (!DM1) return;
  const bool gruppi = !DM1->listFileGr.isEmpty();
  // Skips the 7 characters of "Gruppo ", so "Gruppo Sala A" gives "Sala A".
  const QString gruppo = gruppi ? ComboBoxGr->currentText().mid(7) : QString();
  const auto [first, count] = DM1->AgendeGruppo(DM1->indexCurGr);
  for (int i = 0; i < count; ++i) {
    // Stops at the end of the agenda list should the group's range reach beyond it.
    if (size_t(first + i) >= DM1->listAg.size()) break;
    const QString& nome = DM1->listAg[size_t(first + i)].agenda;
    auto* it = new QListWidgetItem(gruppi ? nome + QStringLiteral(" (") + gruppo + QLatin1Char(')') : nome,
                                   CheckListBox1);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // Ticks go by position and not by name: "101" ticks the first and third agenda, and those past
    // the end of the text stay unticked.
    it->setCheckState(i < m_spunte.size() && m_spunte.at(i) == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
  }
}

// Stores the choices for the next opening. If the key cannot be opened, nothing is kept, but the
// dialog still closes as accepted.
void TSelectAgDlg::accept() {
  settings::UserRegistry reg;
  if (reg.OpenKey(kMenuVeloce, true)) {
    reg.WriteBool(K("Orario"), CBOrario->isChecked());
    reg.WriteBool(K("Nome"), CBNome->isChecked());
    reg.WriteBool(K("Memo"), CBMemo->isChecked());
    reg.WriteBool(K("RadioButton1"), RadioButton1->isChecked());
    reg.WriteBool(K("RadioButton2"), RadioButton2->isChecked());
    reg.WriteInteger(K("Gruppo"), ComboBoxGr->count() > 0 ? ComboBoxGr->currentIndex() : -1);
    // With the first button chosen the stored ticks are left alone, so an earlier selection comes
    // back when the user returns to it.
    if (RadioButton2->isChecked()) {
      QString ticks;
      for (int i = 0; i < CheckListBox1->count(); ++i)
        ticks += CheckListBox1->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
      reg.WriteString(K("Agende"), ticks);
    }
  }
  QDialog::accept();
}
