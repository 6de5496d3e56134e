// The activity dialogs and the window's activity commands.
#include "AgAttivita.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "AgendaConfig.h"
#include "AgAbs.h"
#include "AgMain.h"
#include "AgStrumenti.h"
#include "DateEdit.h"
#include "FontText.h"
#include "FormSaver.h"
#include "LmError.h"
#include "Prompter.h"
#include "UnhandledError.h"

namespace {


// Activity and operator lines have the form "name=value". For "Visita=65535" this gives "Visita"
// and colore gives 65535.
QString nome(const QString& l) { return l.section(QLatin1Char('='), 0, 0); }
// Missing or non-numeric text gives 0, which disegnaRiga treats as no colour.
int colore(const QString& l) { return l.section(QLatin1Char('='), 1).trimmed().toInt(); }

// The order fixes the meaning of the columns: day index w, 0 for Monday, is grid column w + 1 and
// the second index of m_piano.
const char* const kGiorni[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};


}  // namespace

// ---------------------------------------------------------------- weekly plan

TImpAttivitaDlg::TImpAttivitaDlg(QWidget* parent) : QDialog(parent) {
  // Builds the widgets, connects them, then fills them from DM1 with m_filling set, and last loads
  // the first agenda's plan. Without DM1 the dialog stays empty.
  setObjectName(QStringLiteral("ImpAttivitaDlg"));
  setWindowTitle(QStringLiteral("Impostazioni Attività"));
  auto* l = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  CBAg = new QComboBox;
  CBAg->setObjectName(QStringLiteral("CBAg"));
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  Shape1 = new QPushButton;
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedSize(32, 20);
  Shape1->setToolTip(QStringLiteral("Colore"));
  CBOp = new QComboBox;
  CBOp->setObjectName(QStringLiteral("CBOp"));
  auto* lbOp = new QLabel(QStringLiteral("Op."));
  CBAttVisible = new QCheckBox(QStringLiteral("Visibile in Agenda"));
  CBAttVisible->setObjectName(QStringLiteral("CBAttVisible"));
  CBAttColAssegna = new QCheckBox(QStringLiteral("Assegna Colore "));
  CBAttColAssegna->setObjectName(QStringLiteral("CBAttColAssegna"));
  CBAttOpAssegna = new QCheckBox(QStringLiteral("Assegna Op."));
  CBAttOpAssegna->setObjectName(QStringLiteral("CBAttOpAssegna"));
  top->addWidget(new QLabel(QStringLiteral("Agenda")), 0, 0);
  top->addWidget(CBAg, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("Attività")), 1, 0);
  top->addWidget(CBAttivita, 1, 1);
  top->addWidget(Shape1, 1, 2);
  top->addWidget(lbOp, 2, 0);
  top->addWidget(CBOp, 2, 1);
  auto* checks = new QHBoxLayout;
  for (QCheckBox* c : {CBAttVisible, CBAttColAssegna, CBAttOpAssegna}) checks->addWidget(c);
  top->addLayout(checks, 3, 0, 1, 3);
  l->addLayout(top);
  auto* buttons = new QHBoxLayout;
  const auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  QPushButton* agg = button("ButtonAggiungi", "Aggiungi");
  QPushButton* mod = button("ButtonModifica", "Modifica");
  QPushButton* eli = button("ButtonElimina", "Elimina");
  QPushButton* tutto = button("ButtonEliminaTutto", "Elimina Tutto");
  l->addLayout(buttons);
  Griglia = new QTableWidget(0, 8);
  Griglia->setObjectName(QStringLiteral("Griglia"));
  QStringList h{QStringLiteral("Ora")};
  for (const char* g : kGiorni) h << QString::fromLatin1(g);
  Griglia->setHorizontalHeaderLabels(h);
  Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Griglia->verticalHeader()->hide();
  l->addWidget(Griglia);
  l->addWidget(new QLabel(QStringLiteral("Cliccare sulle celle per assegnare un attività")));
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  l->addWidget(bb);
  // Salva comes first: if it throws, accept is not reached and the dialog does not close as
  // confirmed.
  connect(bb, &QDialogButtonBox::accepted, this, AgProtetto([this] {
            Salva();
            accept();
          }));
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(agg, &QPushButton::clicked, this, AgProtetto([this] { Aggiungi(); }));
  connect(mod, &QPushButton::clicked, this, AgProtetto([this] { Modifica(); }));
  connect(eli, &QPushButton::clicked, this, AgProtetto([this] { Elimina(); }));
  connect(tutto, &QPushButton::clicked, this, AgProtetto([this] { EliminaTutto(); }));
  connect(Griglia, &QTableWidget::cellClicked, this, [this](int r, int c) { ClickCella(r, c); });
  connect(Shape1, &QPushButton::clicked, this, [this] {
    const int i = CBAttivita->currentIndex();
    // Entry 0, the exclusion, has no colour to choose, and -1 means nothing is selected.
    if (i <= 0) return;
    QColorDialog dlg(ColorToQColor(colore(m_att[i])), this);
    if (AgEseguiDialogo(dlg) == QDialog::Accepted) ScegliColore(dlg.currentColor());
  });
  connect(CBAttivita, &QComboBox::currentIndexChanged, this, [this] { aggiornaOp(); });
  // The activated signal comes only from the user's choice, so the setCurrentIndex in aggiornaOp
  // does not rewrite the links.
  connect(CBOp, &QComboBox::activated, this, [this](int o) {
    if (!DM1) return;
    const int k = CBAttivita->currentIndex();
    if (k <= 0) return;
    // Links are "activity index=operator name". The old link of this activity is dropped first, so
    // choosing the blank item simply unlinks it.
    QStringList links = DM1->listAttOP;
    links.erase(std::remove_if(links.begin(), links.end(),
                               [k](const QString& s) { return s.section(QLatin1Char('='), 0, 0).trimmed().toInt() == k; }),
                links.end());
    // Item 0 of the combo is blank, so item o stands for listOp[o - 1]: with activity 2 and item 3
    // the link is "2=" plus the name in listOp[2].
    if (o > 0 && o - 1 < DM1->listOp.size()) links << QString::number(k) + QLatin1Char('=') + nome(DM1->listOp[o - 1]);
    DM1->listAttOP = links;  // at once, as the links are used
  });
  connect(CBAg, &QComboBox::currentIndexChanged, this, AgProtetto([this] {
            // Adding the first agenda to the empty combo already fires this signal; the flag keeps
            // that from saving or loading a plan halfway through the filling.
            if (m_filling) return;
            // The plan on screen has to be stored while m_agenda still names its agenda;
            // CaricaPiano replaces both.
            Salva();
            CaricaPiano(CBAg->currentIndex());
          }));
  if (!DM1) return;
  m_filling = true;
  for (const TAgendaLine& a : DM1->listAg) CBAg->addItem(a.agenda);
  m_att = DM1->listAtt;
  // Index 0 has to exist, since a 0 in the plan means no activity and riempiAttivita clamps its
  // selection to the list's last index.
  if (m_att.isEmpty()) m_att << QStringLiteral("<Escludi attività>=0");
  CBOp->addItem(QString());
  for (const QString& o : DM1->listOp) {
    const QString v = o.section(QLatin1Char('='), 1);
    CBOp->addItem(v.isEmpty() ? nome(o) : nome(o) + QLatin1Char(' ') + v);
  }
  lbOp->setVisible(!DM1->listOp.isEmpty());
  CBOp->setVisible(!DM1->listOp.isEmpty());
  CBAttVisible->setChecked(DM1->AttVisible);
  CBAttColAssegna->setChecked(DM1->AttAssColore);
  CBAttOpAssegna->setChecked(DM1->AttAssOp);
  riempiAttivita(0);
  m_filling = false;
  // Starts dirty, so the first Salva writes even if nothing was edited.
  m_dirty = true;
  CaricaPiano(0);
}

// Rebuilds the combo so that its item indices equal those of m_att, which the plan and the
// operator links rely on. Callers pass the index to select afterwards.
void TImpAttivitaDlg::riempiAttivita(int current) {
  // The earlier value is put back at the end, because the constructor calls this while its own
  // filling is still under way.
  const bool was = m_filling;
  m_filling = true;
  CBAttivita->clear();
  for (const QString& a : m_att) {
    QPixmap pm(12, 12);
    pm.fill(ColorToQColor(colore(a)));
    CBAttivita->addItem(QIcon(pm), nome(a));
  }
  CBAttivita->setCurrentIndex(std::clamp(current, 0, int(m_att.size()) - 1));
  m_filling = was;
  aggiornaOp();
}

// Brings the colour sample and the operator combo in line with the selected activity. It also runs
// while the list is being cleared, when the index is -1, so k is checked before use.
void TImpAttivitaDlg::aggiornaOp() {
  const int k = CBAttivita->currentIndex();
  QPalette p = Shape1->palette();
  p.setColor(QPalette::Button, k > 0 && k < m_att.size() ? ColorToQColor(colore(m_att[k])) : QColor(Qt::white));
  Shape1->setPalette(p);
  Shape1->setAutoFillBackground(true);
  CBOp->setEnabled(k > 0);
  // Stays 0, the blank item, when the activity has no link or the linked name is no longer in
  // listOp. A match at position i selects item i + 1.
  int o = 0;
  if (DM1 && k > 0)
    for (const QString& l : DM1->listAttOP)
      if (l.section(QLatin1Char('='), 0, 0).trimmed().toInt() == k) {
        const QString op = l.section(QLatin1Char('='), 1);
        for (int i = 0; i < DM1->listOp.size(); ++i)
          if (nome(DM1->listOp[i]) == op) o = i + 1;
      }
  CBOp->setCurrentIndex(o);
}

// Loads the plan of one agenda, counted from 0 as in listAg, and redraws the grid. It replaces
// m_piano without saving, so edits have to be stored beforehand.
void TImpAttivitaDlg::CaricaPiano(int agenda) {
  if (!DM1 || agenda < 0 || agenda >= int(DM1->listAg.size())) return;
  m_agenda = DM1->listAg[size_t(agenda)].agenda;
  // dxOrari is shared and agendaName, among others, reads its current record, so the position is
  // put back after the hours are read.
  const int pos = DM1->dxOrari.recNo();
  // Record numbers count from 1, list positions from 0.
  DM1->dxOrari.setRecNo(agenda + 1);
  // An interval of at least one minute keeps the loop over the times from standing still.
  const int interv = std::max(1, DM1->dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger());
  const int in = DM1->dxOrari.fieldByName(QStringLiteral("OraIn")).asTime().msecsSinceStartOfDay() / 60000;
  // One interval is added, so a row follows the closing time. From 08:00 to 12:00 every 30
  // minutes, last is 720 + 30 = 750, giving ten rows from 08:00 to 12:30.
  const int last = DM1->dxOrari.fieldByName(QStringLiteral("OraFin")).asTime().msecsSinceStartOfDay() / 60000 + interv;
  if (pos > 0) DM1->dxOrari.setRecNo(pos);
  QList<QTime> ore;
  // Stops at midnight, as QTime would wrap round and repeat the early hours.
  for (int m = in; m <= last && m < 24 * 60; m += interv) ore << QTime(0, 0).addSecs(m * 60);
  // disegnaRiga indexes the plan by grid row without a check, so it needs one entry for each time
  // in ore.
  m_piano = DM1->LeggiPianoAttivita(m_agenda, int(ore.size()), int(m_att.size()));
  Griglia->setRowCount(int(ore.size()));
  for (int r = 0; r < ore.size(); ++r) {
    Griglia->setItem(r, 0, new QTableWidgetItem(agenda::AgendaTimeText(ore[r])));
    disegnaRiga(r);
  }
}

// Paints the seven day cells of a row from m_piano. Cells are created on first use and reused
// later, so it can be called again after any change to the plan or the colours.
void TImpAttivitaDlg::disegnaRiga(int r) {
  for (int w = 0; w < 7; ++w) {
    auto* it = Griglia->item(r, w + 1);
    if (!it) {
      it = new QTableWidgetItem;
      Griglia->setItem(r, w + 1, it);
    }
    const int k = m_piano[size_t(r)][size_t(w)];
    // An index outside the list is drawn like an empty cell, the same as 0.
    const int c = k > 0 && k < m_att.size() ? colore(m_att[k]) : 0;
    it->setBackground(c != 0 ? QBrush(ColorToQColor(c)) : QBrush());
    it->setData(Qt::UserRole, k);
  }
}

// Puts the selected activity into the clicked cell. Column 0 holds the time and is ignored;
// Wednesday, column 3, is day index 2. With the exclusion entry selected the cell is cleared,
// since its index is 0.
void TImpAttivitaDlg::ClickCella(int row, int column) {
  if (column < 1 || column > 7 || row < 0 || row >= int(m_piano.size())) return;
  m_piano[size_t(row)][size_t(column - 1)] = std::max(0, CBAttivita->currentIndex());
  m_dirty = true;
  disegnaRiga(row);
}

// New activities go at the end, so the indices already used in plans and links keep their meaning.
void TImpAttivitaDlg::Aggiungi() {
  QString n;
  if (!ui::inputQuery(QStringLiteral("Aggiungi Attività"), QStringLiteral("Nome Attività"), n) || n.trimmed().isEmpty())
    return;
  m_att << n.trimmed() + QStringLiteral("=") + QString::number(0xFFFF);  // yellow
  m_dirty = true;
  riempiAttivita(int(m_att.size()) - 1);
}

void TImpAttivitaDlg::Modifica() {
  const int k = CBAttivita->currentIndex();
  if (k <= 0) {
    ui::information(QStringLiteral("Questa attività non può essere variata"));
    return;
  }
  QString n = nome(m_att[k]);
  if (!ui::inputQuery(QStringLiteral("Modifica Attività"), QStringLiteral("Nome Attività"), n) || n.trimmed().isEmpty())
    return;
  // Only the name changes: the position and colour stay, so plan cells and operator links remain
  // valid.
  m_att[k] = n.trimmed() + QLatin1Char('=') + QString::number(colore(m_att[k]));
  m_dirty = true;
  riempiAttivita(k);
}

void TImpAttivitaDlg::ScegliColore(const QColor& c) {
  const int k = CBAttivita->currentIndex();
  if (k <= 0 || !c.isValid()) return;
  m_att[k] = nome(m_att[k]) + QLatin1Char('=') + QString::number(QColorToColor(c));
  m_dirty = true;
  riempiAttivita(k);
  // Cells hold an activity index, not a colour, so every row is repainted to pick up the new one.
  for (int r = 0; r < Griglia->rowCount(); ++r) disegnaRiga(r);
}

// Removes the selected activity, or every activity when the exclusion entry is selected. The list,
// the operator links and the plan on screen change at once; the stored plans follow in Salva.
void TImpAttivitaDlg::Elimina() {
  const int k = CBAttivita->currentIndex();
  if (!ui::confirm(QStringLiteral("Eliminare l'attività corrente?\r\nAttenzione. Dopo questa operazione è necessario "
                                  "verificare le colorazioni su tutte le agende.")))
    return;
  if (k <= 0) {
    // Entry 0 survives as it is, since index 0 must keep its meaning.
    m_att = QStringList{m_att.value(0, QStringLiteral("<Escludi attività>=0"))};
    if (DM1) DM1->listAttOP.clear();
    m_tutto = true;
    // With no activities left, the pending renumberings have nothing to act on.
    m_eliminate.clear();
    for (auto& r : m_piano) r.fill(0);
  } else {
    // Every plan is renumbered when saved: the activities above keep their own slots.
    m_eliminate.push_back({k, int(m_att.size())});
    // Must follow the push_back above, which records the number of lines before the removal.
    m_att.removeAt(k);
    // Links are keyed by activity index, so they have to shift together with the list.
    if (DM1) DM1->listAttOP = TDM1::RinumeraLegamiOp(DM1->listAttOP, k);
    // Cells of the deleted activity become 0 and higher ones move down. With k = 2, the values 1,
    // 2 and 3 become 1, 0 and 2.
    for (auto& r : m_piano)
      for (int& n : r) n = n == k ? 0 : n > k ? n - 1 : n;
  }
  m_dirty = true;
  riempiAttivita(0);
  for (int r = 0; r < Griglia->rowCount(); ++r) disegnaRiga(r);
}

void TImpAttivitaDlg::EliminaTutto() {
  if (!ui::confirm(QStringLiteral("Eliminare tutte le impostazioni sulle attività?"))) return;
  // A list of just this entry sends Salva into its erasing branch.
  m_att = QStringList{QStringLiteral("<Escludi attività>=0")};
  if (DM1) DM1->listAttOP.clear();
  m_tutto = true;
  m_eliminate.clear();
  for (auto& r : m_piano) r.fill(0);
  m_dirty = true;
  riempiAttivita(0);
  for (int r = 0; r < Griglia->rowCount(); ++r) disegnaRiga(r);
}

// Runs on OK and on each change of agenda, and does nothing unless something changed and the local
// settings are open. It alters only iniLocal and DM1; ImpostazioniAttivita decides whether the
// file is written.
void TImpAttivitaDlg::Salva() {
  if (!m_dirty || !DM1 || !DM1->iniLocal) return;
  m_dirty = false;
  // Stays set for the dialog's lifetime, so a change stored on an earlier agenda is still saved at
  // the end.
  forceSaveIni = true;
  settings::IniFile& ini = *DM1->iniLocal;
  // Before the plan is written, because m_piano already uses the new indices and would otherwise
  // be shifted twice. The order of deletion matters too: each index refers to the list as it was
  // at that moment.
  for (const auto& [k, righe] : m_eliminate) DM1->RinumeraAttivita(k, righe);
  // Cleared so that a later Salva does not shift the plans again.
  m_eliminate.clear();
  if (m_att.size() > 1) {
    // Only the plan of the agenda on screen is written; the others were stored when the user left
    // them.
    DM1->ScriviPianoAttivita(m_agenda, m_piano, int(m_att.size()));
    // Erased first, or the keys of renamed and deleted activities would remain.
    ini.EraseSection(QStringLiteral("Attivita"));
    // The exclusion entry is not stored; the constructor supplies it when the list is empty.
    for (int i = 1; i < m_att.size(); ++i)
      ini.WriteString(QStringLiteral("Attivita"), nome(m_att[i]), ColorToString(colore(m_att[i])));
    ini.EraseSection(QStringLiteral("Attivita OP"));
    for (const QString& l : DM1->listAttOP)
      ini.WriteString(QStringLiteral("Attivita OP"), l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1));
    DM1->AttVisible = CBAttVisible->isChecked();
    DM1->AttAssColore = CBAttColAssegna->isChecked();
    DM1->AttAssOp = CBAttOpAssegna->isChecked();
    ini.WriteBool(QStringLiteral("Attivita Assegna"), QStringLiteral("C"), DM1->AttAssColore);
    ini.WriteBool(QStringLiteral("Attivita Assegna"), QStringLiteral("OP"), DM1->AttAssOp);
    ini.WriteBool(QStringLiteral("Attivita Assegna"), QStringLiteral("Visible"), DM1->AttVisible);
  } else {
    ini.EraseSection(QStringLiteral("Attivita"));
    ini.EraseSection(QStringLiteral("Attivita OP"));
    // The plans are held in one section per weekday, "Attivita 0" to "Attivita 6", and all go
    // together.
    for (int w = 0; w < 7; ++w) ini.EraseSection(QStringLiteral("Attivita ") + QString::number(w));
  }
}

// ---------------------------------------------------------------- re-planning a stretch

TRiprogrammaAttivitaDlg::TRiprogrammaAttivitaDlg(const QDate& d, const QTime& oraIn, const QString& tbagenda,
                                                 int intervallo, QWidget* parent)
    : QDialog(parent), m_interv(std::max(1, intervallo)) {
  // A single line is just the exclusion entry. Past this check DM1 is set and activity 1 exists,
  // which the code below relies on.
  if (!DM1 || DM1->listAtt.size() <= 1)
    throw lm::Error(QStringLiteral("Attività non impostate. Impostare prima le attività"));
  setObjectName(QStringLiteral("RiprogrammaAttivitaDlg"));
  setWindowTitle(QStringLiteral("Riprogramma Orari Attività"));
  auto* form = new QFormLayout(this);
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  for (const QString& a : DM1->listAtt) CBAttivita->addItem(nome(a));
  Shape1 = new QFrame;
  Shape1->setFixedSize(20, 20);
  Shape1->setAutoFillBackground(true);
  auto* att = new QHBoxLayout;
  att->addWidget(CBAttivita);
  att->addWidget(Shape1);
  cxSpinEdit1 = new QSpinBox;
  cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
  // Counts the units after the first, so 0 still means a stretch of one interval.
  cxSpinEdit1->setRange(0, 200);
  form->addRow(QStringLiteral("Dalle ") + oraIn.toString(QStringLiteral("hh.mm")) + QStringLiteral(" del ") +
                   d.toString(QStringLiteral("dd/MM/yyyy")),
               att);
  form->addRow(QStringLiteral("&Tempo"), cxSpinEdit1);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ButtonElimina = bb->addButton(QStringLiteral("Elimina"), QDialogButtonBox::DestructiveRole);
  ButtonElimina->setObjectName(QStringLiteral("ButtonElimina"));
  form->addRow(bb);
  connect(bb, &QDialogButtonBox::accepted, this, AgProtetto([this] {
            Conferma();
            accept();
          }));
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ButtonElimina, &QPushButton::clicked, this, AgProtetto([this] { Elimina(); }));
  // Updates the sample and riga.idAttivita together, so the entry to be stored follows the combo.
  const auto colora = [this](int i) {
    QPalette p = Shape1->palette();
    p.setColor(QPalette::Window, i > 0 && i < DM1->listAtt.size() ? ColorToQColor(colore(DM1->listAtt[i])) : QColor(Qt::white));
    Shape1->setPalette(p);
    riga.idAttivita = std::max(0, i);
  };
  connect(CBAttivita, &QComboBox::currentIndexChanged, this, colora);
  connect(cxSpinEdit1, &QSpinBox::valueChanged, this,
          [this](int v) { riga.oraFin = riga.oraIn.addSecs((v + 1) * m_interv * 60); });
  // Agenda, day and start time identify a stretch: if one is stored it is edited, otherwise a new
  // one is prepared.
  if (auto found = DM1->LeggiAttivitaSpostata(tbagenda, d, oraIn)) {
    riga = *found;
    esistente = true;
    const int k = riga.idAttivita;
    // Inverse of the spin box handler. With 15-minute units, 09:00 to 09:45 gives (45 - 15) / 15 =
    // 2, and 2 gives back 09:00 plus 3 x 15 minutes.
    const int len = riga.oraFin.isValid() ? (riga.oraIn.secsTo(riga.oraFin) / 60 - m_interv) / m_interv : 0;
    // Without the blocker setValue would recompute riga.oraFin and could alter a stored end that
    // is not a whole number of units.
    QSignalBlocker b(cxSpinEdit1);
    cxSpinEdit1->setValue(std::max(0, len));
    CBAttivita->setCurrentIndex(k >= 0 && k < CBAttivita->count() ? k : 0);
    riga.idAttivita = k;
  } else {
    riga.data = d;
    riga.oraIn = oraIn;
    // Matches the spin box at 0: one unit.
    riga.oraFin = oraIn.addSecs(m_interv * 60);
    riga.tbAgenda = tbagenda.toUpper();
    riga.idAttivita = 1;
    CBAttivita->setCurrentIndex(1);
  }
  // Called directly because setting the combo to the index it already has emits no signal, and the
  // sample would stay unpainted.
  colora(CBAttivita->currentIndex());
  ButtonElimina->setVisible(esistente);
}

// Passes a copy of riga as the old entry when it was already stored, and nullopt for a new one.
// Controls in the dialog change only its activity and end, so day, start and agenda are still
// those it was opened with.
void TRiprogrammaAttivitaDlg::Conferma() {
  const std::optional<TDM1::TAttivitaSpostata> old = esistente ? std::optional(riga) : std::nullopt;
  DM1->SalvaAttivitaSpostata(riga, old);
  esistente = true;
}

void TRiprogrammaAttivitaDlg::Elimina() {
  DM1->EliminaAttivitaSpostata(riga);
  // Closes as accepted, so RiprogrammaAttivita refreshes the view after a deletion as well.
  accept();
}

// ---------------------------------------------------------------- list of re-planned stretches

TListaRiprogrammaAttivitaDlg::TListaRiprogrammaAttivitaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ListaRiprogrammaAttivitaDlg"));
  setWindowTitle(QStringLiteral("Lista Riprogrammazione Attività"));
  auto* l = new QVBoxLayout(this);
  auto* filtri = new QHBoxLayout;
  CBAgenda = new QComboBox;
  CBAgenda->setObjectName(QStringLiteral("CBAgenda"));
  CBAgenda->addItem(QStringLiteral("Tutte Le Agende"));
  CBAttivita = new QComboBox;
  CBAttivita->setObjectName(QStringLiteral("CBAttivita"));
  CBAttivita->addItem(QStringLiteral("Tutte le Attività"));
  CBData = new QCheckBox(QStringLiteral("Data"));
  CBData->setObjectName(QStringLiteral("CBData"));
  DateData = new ui::DateEdit(nullptr, false);
  DateData->setObjectName(QStringLiteral("DateData"));
  DateData->setDate(QDate::currentDate());
  for (QWidget* w : std::initializer_list<QWidget*>{CBAgenda, CBAttivita, CBData, DateData}) filtri->addWidget(w);
  l->addLayout(filtri);
  Griglia = new QTableWidget(0, 6);
  Griglia->setObjectName(QStringLiteral("Griglia"));
  Griglia->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Ora In"), QStringLiteral("Ora Fin"),
                                      QStringLiteral("Agenda"), QStringLiteral("Attività"), QStringLiteral("Colore")});
  Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
  Griglia->verticalHeader()->hide();
  l->addWidget(Griglia);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Close);
  QPushButton* del = bb->addButton(QStringLiteral("Elimina"), QDialogButtonBox::ActionRole);
  del->setObjectName(QStringLiteral("ButtonElimina"));
  l->addWidget(bb);
  // The Close button emits rejected, so it is connected here to end the dialog.
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::accept);
  connect(del, &QPushButton::clicked, this, AgProtetto([this] { EliminaSelezionate(); }));
  if (DM1) {
    // The file name in capitals travels as item data, in the form Aggiorna compares with.
    for (const TAgendaLine& a : DM1->listAg) CBAgenda->addItem(a.agenda, a.file.toUpper());
    // The real activity index is kept as data, because the "all" item shifts the combo positions
    // by one.
    for (int i = 0; i < DM1->listAtt.size(); ++i) CBAttivita->addItem(nome(DM1->listAtt[i]), i);
  }
  // Connected only after the combos are filled, so filling them does not reload the grid for every
  // item.
  const auto agg = AgProtetto([this] { Aggiorna(); });
  connect(CBAgenda, &QComboBox::currentIndexChanged, this, agg);
  connect(CBAttivita, &QComboBox::currentIndexChanged, this, agg);
  connect(CBData, &QCheckBox::toggled, this, agg);
  connect(DateData, &QDateEdit::dateChanged, this, agg);
  // A double click edits the stretch in the re-plan dialog.
  connect(Griglia, &QTableWidget::cellDoubleClicked, this, AgProtetto([this] {
            const int r = Griglia->currentRow();
            if (r < 0 || r >= int(righe.size()) || !DM1) return;
            const TDM1::TAttivitaSpostata a = righe[size_t(r)];
            // Used when no agenda in the list has the stretch's file.
            int interv = 15;
            for (int i = 0; i < int(DM1->listAg.size()); ++i)
              if (DM1->listAg[size_t(i)].file.compare(a.tbAgenda, Qt::CaseInsensitive) == 0) {
                DM1->dxOrari.setRecNo(i + 1);
                interv = std::max(1, DM1->dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger());
              }
            TRiprogrammaAttivitaDlg dlg(a.data, a.oraIn, a.tbAgenda, interv, this);
            AgEseguiDialogo(dlg);
            // Reloaded whatever the outcome, since the dialog may have changed or deleted the
            // entry.
            Aggiorna();
          }));
  Aggiorna();
  resize(620, 400);
  // After resize, so a stored placement wins over the default size. The object name set at the top
  // is the key for both loading and saving.
  ui::RestoreFormPlacement(this, objectName());
  connect(this, &QDialog::finished, this, [this] { ui::SaveFormPlacement(this, objectName()); });
}

// Rebuilds righe and the grid from the stored stretches that pass all the active filters. Row r of
// the grid has to stay righe[r], as the double click and EliminaSelezionate look entries up by row
// number.
void TListaRiprogrammaAttivitaDlg::Aggiorna() {
  if (!DM1) return;
  righe.clear();
  const QString ag = CBAgenda->currentIndex() > 0 ? CBAgenda->currentData().toString() : QString();
  // -1 stands for no filter, because 0 is a real index, that of the exclusion entry.
  const int att = CBAttivita->currentIndex() > 0 ? CBAttivita->currentData().toInt() : -1;
  for (const auto& a : DM1->ListaAttivitaSpostate()) {
    if (!ag.isEmpty() && a.tbAgenda.toUpper() != ag) continue;
    if (att >= 0 && a.idAttivita != att) continue;
    if (CBData->isChecked() && a.data != DateData->date()) continue;
    righe.push_back(a);
  }
  Griglia->setRowCount(int(righe.size()));
  for (int r = 0; r < int(righe.size()); ++r) {
    const auto& a = righe[size_t(r)];
    // The file name is shown when no agenda in the list uses it.
    QString agenda = a.tbAgenda;
    for (const TAgendaLine& l : DM1->listAg)
      if (l.file.compare(a.tbAgenda, Qt::CaseInsensitive) == 0) agenda = l.agenda;
    // Decides the colour only: index 0 shows its name but stays white, while an index outside the
    // list shows neither name nor colour.
    const bool valida = a.idAttivita > 0 && a.idAttivita < DM1->listAtt.size();
    Griglia->setItem(r, 0, new QTableWidgetItem(a.data.toString(QStringLiteral("dd/MM/yyyy"))));
    Griglia->setItem(r, 1, new QTableWidgetItem(a.oraIn.toString(QStringLiteral("hh.mm"))));
    Griglia->setItem(r, 2, new QTableWidgetItem(a.oraFin.toString(QStringLiteral("hh.mm"))));
    Griglia->setItem(r, 3, new QTableWidgetItem(agenda));
    Griglia->setItem(r, 4, new QTableWidgetItem(a.idAttivita >= 0 && a.idAttivita < DM1->listAtt.size()
                                                    ? nome(DM1->listAtt[a.idAttivita])
                                                    : QString()));
    auto* c = new QTableWidgetItem;
    c->setBackground(valida ? ColorToQColor(colore(DM1->listAtt[a.idAttivita])) : QColor(Qt::white));
    Griglia->setItem(r, 5, c);
  }
}

void TListaRiprogrammaAttivitaDlg::EliminaSelezionate() {
  if (!DM1) return;
  QList<int> rows;
  for (const QModelIndex& i : Griglia->selectionModel()->selectedRows()) rows << i.row();
  // righe does not change until Aggiorna, so the row numbers remain right through several
  // deletions.
  for (int r : rows)
    if (r >= 0 && r < int(righe.size())) DM1->EliminaAttivitaSpostata(righe[size_t(r)]);
  Aggiorna();
}

// ---------------------------------------------------------------- the window's commands

void TQUOR_AGENDA::ImpostazioniAttivita() {
  if (!DM1) return;
  // Has to come before the dialog, as Salva does nothing without iniLocal.
  DM1->ApriIniLocale(0);
  try {
    TImpAttivitaDlg dlg(this);
    // Changing agenda in the dialog may already have altered iniLocal. On Cancel these changes are
    // not written, and the reset below drops them.
    if (EseguiDialogo(dlg) == QDialog::Accepted && dlg.forceSaveIni) {
      DM1->LeggiColoriAttivita(true);
      DM1->SalvaIniLocale();
    }
  } catch (...) {
    // The local settings are released on failure too, before the exception is passed on.
    DM1->iniLocal.reset();
    DM1->iniLocalv.reset();
    VisibilitaCBAttivita();
    throw;
  }
  DM1->iniLocal.reset();
  DM1->iniLocalv.reset();
  VisibilitaCBAttivita();
  if (VistaCorrente) VistaCorrente->Avanza(100);
}

void TQUOR_AGENDA::RiprogrammaAttivita() {
  // Not while a cell is being edited.
  if (!VistaCorrente || !DM1 || VistaCorrente->IsEdit) return;
  // The day, agenda and row are read from the view after this call.
  VistaCorrente->GetEditParam(-1);
  const int a = DM1->CurFocusedAbsAg;
  if (a < 0 || a >= int(DM1->listAg.size())) return;
  // Without a current row, the time of the first row is used.
  const QTime ora = VistaCorrente->OraRiga(std::max(0, VistaCorrente->CurrentRow()));
  TRiprogrammaAttivitaDlg dlg(VistaCorrente->CurDataEdit, ora, DM1->listAg[size_t(a)].file,
                              VistaCorrente->IntervalloMinuti(), this);
  if (EseguiDialogo(dlg) == QDialog::Accepted) VistaCorrente->Avanza(100);
}

void TQUOR_AGENDA::ListaAttivitaRiprogrammate() {
  // The timer stands still while the list is open and is started again on both ways out, the
  // exception included.
  Timer1.stop();
  try {
    TListaRiprogrammaAttivitaDlg dlg(this);
    EseguiDialogo(dlg);
  } catch (...) {
    Timer1.start();
    throw;
  }
  Timer1.start();
  if (VistaCorrente) VistaCorrente->Avanza(100);
}
