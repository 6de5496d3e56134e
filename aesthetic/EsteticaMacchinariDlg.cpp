/*
 * Two dialogs and the panel of machine buttons they rest on. The designer holds the definitions in
 * ADoc and mirrors them as buttons whose dynamic properties carry tag, position and colour; edits
 * pass from the editor to the selected button, then Salva copies them into ADoc and scrivi stores
 * it. The log dialog needs Prepara before Carica: the first picks the machine, the second builds a
 * memory table from its field list and fills it from the folder's log. In both, isLoading
 * separates values set by code from the user's changes, and done() decides whether closing saves,
 * asks or is refused.
 */
#include "EsteticaMacchinariDlg.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"
#include "Drawing.h"
#include "LmError.h"
#include "LookupImpDlg.h"
#include "MemDataSet.h"
#include "MaskFields.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "RecordButtons.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace estetica {

namespace {

const QString kXmlFilter = QStringLiteral("File XML (*.xml)");
const QString kErrStruttura = QStringLiteral("Errore nella lettura delle impostazioni struttura record");
constexpr int kViola = 0x800080;  // the Windows purple, as a Windows colour value

QColor coloreDi(const QDomElement& e) {
  bool ok = false;
  const int v = e.attribute(QStringLiteral("Color")).trimmed().toInt(&ok);
  // A missing or non-numeric Color falls back to purple.
  const QColor c = ColorFromWin(ok ? v : kViola);
  return c.isValid() ? c : QColor(Qt::black);
}

}  // namespace

void ColoreBottone(QPushButton* b, const QColor& c) {
  // The colour is kept as a property so that Seleziona and Salva can read it back without parsing
  // the style sheet. Text turns white on dark backgrounds: the default purple has a lightness of
  // 64, below 128.
  b->setProperty("Colore", c);
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                       .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

void CostruisciPannelloMacchine(QWidget* pnl, const QDomDocument& doc, const TClickMacchina& EventClick) {
  // The buttons have to exist before the loop below can name and colour them by tag.
  BuildRecordButtons(pnl, doc, true, EventClick);
  pnl->setFixedWidth(chart::PanelWidth(doc));
  for (QPushButton* b : RecordButtons(pnl)) {
    b->setObjectName(QStringLiteral("BtnMacchina%1").arg(b->property("MaskTag").toInt()));
    ColoreBottone(b, coloreDi(chart::MaskButton(doc, b->property("MaskTag").toInt())));
  }
}

// Reads the buttons already on the panel first, because they become the default document when none
// is stored, then rebuilds the panel from the document actually loaded. The returned document is
// therefore the one the buttons show.
QDomDocument LeggiImpostazioniMacchinari(QWidget* pnl, const TClickMacchina& EventClick, ds::DataSet& DSImp) {
  QList<chart::TDesignedButton> controls;
  for (QPushButton* b : RecordButtons(pnl)) {
    if (EventClick) {
      // Earlier click handlers go first, or one click would run both the old and the new one.
      QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
      QObject::connect(b, &QPushButton::clicked, pnl, [EventClick, b] { EventClick(b); });
    }
    controls.append({b->property("MaskTag").toInt(), b->text(), b->property("Top").toInt(), b->toolTip()});
  }
  // A widget that was not explicitly sized reports Qt's default width, so width() counts only with
  // WA_Resized set; otherwise the minimum width is tried, and kDefaultPanelWidth when that is 0.
  const int width = pnl->width() > 0 && pnl->testAttribute(Qt::WA_Resized) ? pnl->width() : pnl->minimumWidth();
  TStrutturaMacchinari s = CaricaStrutturaMacchinari(DSImp, width > 0 ? width : chart::kDefaultPanelWidth, controls);
  CostruisciPannelloMacchine(pnl, s.doc, EventClick);
  return s.doc;
}

// --- the designer

std::function<bool(QColor&, QWidget*)> TEsteticaMacchnariDlg::ChooseColour = [](QColor& c, QWidget* parent) {
  const QColor chosen = QColorDialog::getColor(c, parent, QStringLiteral("Colore"));
  // A cancelled colour dialog returns an invalid colour; c then stays as it was.
  if (!chosen.isValid()) return false;
  c = chosen;
  return true;
};

// Builds and connects the widgets without touching the database; the data is read at the first
// show, so ds has to be set before then.
TEsteticaMacchnariDlg::TEsteticaMacchnariDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEsteticaMacchnariDlg"));
  setWindowTitle(QStringLiteral("Personalizzazione Bottoni Macchinari"));
  auto* h = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  h->addLayout(left, 1);
  auto* sizes = new QFormLayout;
  cxSpinEdit1 = new QSpinBox(this);
  cxSpinEdit1->setObjectName(QStringLiteral("cxSpinEdit1"));
  // QSpinBox clamps to its range: a stored width of 200 shows as 150, and 150 is what Salva then
  // writes.
  cxSpinEdit1->setRange(70, 150);
  cxSpinEdit2 = new QSpinBox(this);
  cxSpinEdit2->setObjectName(QStringLiteral("cxSpinEdit2"));
  cxSpinEdit2->setRange(20, 60);
  sizes->addRow(QStringLiteral("Larghezza"), cxSpinEdit1);
  sizes->addRow(QStringLiteral("Altezza"), cxSpinEdit2);
  left->addLayout(sizes);

  auto* form = new QFormLayout;
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  EditTitolo = new QLineEdit(this);
  EditTitolo->setObjectName(QStringLiteral("EditTitolo"));
  LabelTitolo = label("LabelTitolo", QStringLiteral("Titolo"));
  form->addRow(LabelTitolo, EditTitolo);
  EditHint = new QLineEdit(this);
  EditHint->setObjectName(QStringLiteral("EditHint"));
  LabelHint = label("LabelHint", QStringLiteral("Suggerimento"));
  form->addRow(LabelHint, EditHint);
  Shape1 = new QPushButton(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedSize(60, 20);
  Shape1->setFlat(true);
  Shape1->setAutoFillBackground(true);
  // Shape1 has no clicked handler; the press is caught in eventFilter, which opens the colour
  // choice.
  Shape1->installEventFilter(this);
  LabelColore = label("LabelColore", QStringLiteral("Colore"));
  form->addRow(LabelColore, Shape1);
  MemoCampi = new QPlainTextEdit(this);
  MemoCampi->setObjectName(QStringLiteral("MemoCampi"));
  LabelCampi = label("LabelCampi", QStringLiteral("Campi"));
  form->addRow(LabelCampi, MemoCampi);
  left->addLayout(form, 1);

  auto button = [this](const char* name, const QString& caption, const QString& hint = QString()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Inside a QDialog push buttons are auto-default, and Enter in a line edit would press one of
    // them.
    b->setAutoDefault(false);
    return b;
  };
  BtnLookup = button("BtnLookup", QStringLiteral("Valori  Campi"));
  SPS = button("SPS", QStringLiteral("S"), QStringLiteral("Su"));
  SPG = button("SPG", QStringLiteral("G"), QStringLiteral("Giu"));
  BtnNew = button("BtnNew", QStringLiteral("Nuovo"), QStringLiteral("Nuovo Bottone"));
  BtnDel = button("BtnDel", QStringLiteral("Elimina"), QStringLiteral("Elimina il bottone selezionato"));
  BtnSave = button("BtnSave", QStringLiteral("Salva"));
  OKBtn = button("OKBtn", QStringLiteral("OK"));
  CancelBtn = button("CancelBtn", QStringLiteral("Annulla"));
  cxButton1 = new QToolButton(this);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setText(QStringLiteral("Opzioni"));
  cxButton1->setToolTip(QStringLiteral("Importa/Esporta Struttura Dati"));
  cxButton1->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(cxButton1);
  // RunGuarded wraps the actions that may throw, so that an exception does not escape into Qt's
  // event loop.
  ActionImporta = menu->addAction(QStringLiteral("Importa Struttura"), this, [this] { ui::RunGuarded(QString(), [this] { Importa(); }); });
  ActionImporta->setObjectName(QStringLiteral("ActionImporta"));
  ActionEsporta = menu->addAction(QStringLiteral("Esporta Struttura"), this, [this] { Esporta(); });
  ActionEsporta->setObjectName(QStringLiteral("ActionEsporta"));
  cxButton1->setMenu(menu);
  auto* row1 = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(BtnLookup), static_cast<QWidget*>(SPS), static_cast<QWidget*>(SPG)})
    row1->addWidget(w);
  row1->addStretch(1);
  left->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(BtnNew), static_cast<QWidget*>(BtnDel), static_cast<QWidget*>(BtnSave),
                     static_cast<QWidget*>(cxButton1)})
    row2->addWidget(w);
  row2->addStretch(1);
  row2->addWidget(OKBtn);
  row2->addWidget(CancelBtn);
  left->addLayout(row2);

  AdvPanelElettro = new QWidget(this);
  AdvPanelElettro->setObjectName(QStringLiteral("AdvPanelElettro"));
  AdvPanelElettro->setAutoFillBackground(true);
  // A press on the empty part of the panel clears the selection, through eventFilter.
  AdvPanelElettro->installEventFilter(this);
  h->addWidget(AdvPanelElettro);

  // textEdited reports typing and not setText, and the new title goes to the button at once; ADoc
  // receives it in Salva.
  connect(EditTitolo, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (isLoading || !curbtn) return;
    curbtn->setText(t);
    modificato();
  });
  connect(EditHint, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (isLoading || !curbtn) return;
    curbtn->setToolTip(t);
    modificato();
  });
  // textChanged also fires when code fills the memo, so without the isLoading test merely
  // selecting a button would mark the document as changed.
  connect(MemoCampi, &QPlainTextEdit::textChanged, this, [this] {
    if (!isLoading && curbtn) modificato();
  });
  connect(BtnLookup, &QPushButton::clicked, this, [this] { ValoriCampi(); });
  connect(SPS, &QPushButton::clicked, this, [this] { Sposta(true); });
  connect(SPG, &QPushButton::clicked, this, [this] { Sposta(false); });
  connect(BtnNew, &QPushButton::clicked, this, [this] { ui::RunGuarded(QString(), [this] { Nuovo(); }); });
  connect(BtnDel, &QPushButton::clicked, this, [this] { ui::RunGuarded(QString(), [this] { Elimina(); }); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { ui::RunGuarded(QString(), [this] { Salva(); }); });
  // Both buttons end in done(), which does the saving or asks about unsaved changes.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 420);
}

QList<QPushButton*> TEsteticaMacchnariDlg::bottoni() const { return RecordButtons(AdvPanelElettro); }

void TEsteticaMacchnariDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can be shown more than once, for example after being minimised; loading again would
  // discard unsaved edits.
  if (m_shown) return;
  m_shown = true;
  ui::RunGuarded(QString(), [this] { Carica(); });
}

// Brings panel, spin boxes and editor in line with the stored document. It runs at the first show
// and again after an import, so it must work on a dialog that is already connected.
void TEsteticaMacchnariDlg::Carica() {
  // 1.
  isDirty = false;
  ADoc = chart::EmptyMasks();
  // 2.
  auto select = [this](QPushButton* b) { Seleziona(b); };
  // Without a dataset ADoc stays the empty document, and scrivi refuses to store it.
  if (ds) ADoc = LeggiImpostazioniMacchinari(AdvPanelElettro, select, *ds);
  // 3. The spin boxes' change events come after their values.
  for (QPushButton* b : bottoni()) b->setEnabled(true);
  // Dropping the old handlers before setValue keeps loading from counting as an edit, and keeps a
  // second run from connecting them twice.
  cxSpinEdit1->disconnect(this);
  cxSpinEdit2->disconnect(this);
  cxSpinEdit1->setValue(chart::PanelWidth(ADoc));
  cxSpinEdit2->setValue(chart::ButtonHeight(ADoc));
  connect(cxSpinEdit1, &QSpinBox::valueChanged, this, [this](int v) {
    if (isLoading) return;
    AdvPanelElettro->setFixedWidth(v);
    modificato();
  });
  connect(cxSpinEdit2, &QSpinBox::valueChanged, this, [this](int v) {
    if (isLoading) return;
    for (QPushButton* b : bottoni()) b->setFixedHeight(v);
    modificato();
  });
  // 4.
  BtnSave->setEnabled(false);
  // Clearing the selection first leaves the editor disabled and blank when the panel has no
  // buttons.
  Seleziona(nullptr);
  const QList<QPushButton*> list = bottoni();
  if (!list.isEmpty()) Seleziona(list.first());
}

void TEsteticaMacchnariDlg::abilitaEditor(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(EditTitolo), static_cast<QWidget*>(EditHint), static_cast<QWidget*>(Shape1),
                     static_cast<QWidget*>(MemoCampi), static_cast<QWidget*>(LabelTitolo), static_cast<QWidget*>(LabelHint),
                     static_cast<QWidget*>(LabelColore), static_cast<QWidget*>(LabelCampi)})
    w->setEnabled(on);
  BtnDel->setEnabled(on);
}

// Makes b the current button and fills the editor from its element in ADoc; null empties and
// disables the editor. isLoading stays true throughout, so that filling the memo does not set the
// dirty flag.
void TEsteticaMacchnariDlg::Seleziona(QPushButton* b) {
  isLoading = true;
  curbtn = b;
  MemoCampi->clear();
  if (!b) {
    abilitaEditor(false);
    EditTitolo->clear();
    EditHint->clear();
    colore = ColorFromWin(kViola);
    LabelTitolo->setText(QStringLiteral("Titolo"));
    SPS->setVisible(false);
    SPG->setVisible(false);
  } else {
    const int tag = b->property("MaskTag").toInt();
    LabelTitolo->setText(QStringLiteral("Titolo (ID=%1)").arg(tag));
    const QDomElement e = chart::MaskButton(ADoc, tag);
    if (!e.isNull()) {
      EditTitolo->setText(chart::MaskTitle(e));
      b->setText(chart::MaskTitle(e));
      EditHint->setText(e.attribute(QStringLiteral("Hint")));
      if (chart::HasFields(e)) MemoCampi->setPlainText(chart::MaskFields(e).join(QLatin1Char('\n')));
    } else {
      // A button without an element in the document shows its own caption and hint.
      EditTitolo->setText(b->text());
      EditHint->setText(b->toolTip());
    }
    colore = b->property("Colore").value<QColor>();
    SPS->setVisible(true);
    SPG->setVisible(true);
    aggiornaSposta();
    abilitaEditor(true);
  }
  Shape1->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(colore.name()));
  isLoading = false;
}

void TEsteticaMacchnariDlg::aggiornaSposta() {
  const QList<QPushButton*> list = bottoni();
  // Without a selection, or with a button not in the list, the index is -1 and both arrows go off.
  // For the first of three buttons, up is off and down is on.
  const int i = list.indexOf(curbtn.data());
  SPS->setEnabled(i > 0);
  SPG->setEnabled(i >= 0 && i + 1 < list.size());
}

void TEsteticaMacchnariDlg::modificato() {
  isDirty = true;
  BtnSave->setEnabled(true);
}

bool TEsteticaMacchnariDlg::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    if (o == AdvPanelElettro) Seleziona(nullptr);
    // Event filters run before a widget discards input for being disabled, hence the explicit
    // isEnabled test.
    if (o == Shape1 && Shape1->isEnabled()) ScegliColore();
  }
  return QDialog::eventFilter(o, e);
}

void TEsteticaMacchnariDlg::ScegliColore() {
  if (!curbtn) return;
  // The chooser works on a copy, so cancelling leaves the current colour, the button and the dirty
  // flag alone.
  QColor c = colore;
  if (!ChooseColour(c, this)) return;
  colore = c;
  Shape1->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
  ColoreBottone(curbtn, c);
  modificato();
}

// Stores ADoc as it stands, without first collecting the editor's values; that is Salva's part.
// The dataset is closed here because ScriviStrutturaMacchinari leaves it open.
void TEsteticaMacchnariDlg::scrivi() {
  if (!ds) throw lm::Error(QStringLiteral("Impostazioni dei macchinari non disponibili"));
  ScriviStrutturaMacchinari(*ds, ADoc);
  ds->close();
}

// Adds a machine and stores it immediately; the button is created only after the write succeeded,
// so a failed write leaves no button without a stored definition.
void TEsteticaMacchnariDlg::Nuovo() {
  // 1.
  isLoading = true;
  int highest = 0, bottom = 0;
  for (QPushButton* b : bottoni()) {
    highest = std::max(highest, b->property("MaskTag").toInt());
    bottom = std::max(bottom, b->property("Top").toInt());
  }
  // 2. - 3. The tag is above every tag ever given: old logs never pass to a new machine.
  const int tag = ProssimoTagMacchina(ADoc, highest);
  // The new button goes below the lowest one: with a Top of 84 and a height of 25 it gets 84 + 25
  // + 3 = 112.
  const int top = bottom + cxSpinEdit2->value() + 3;
  const QStringList campi{QStringLiteral("Zona"), QStringLiteral("Op"), QStringLiteral("Note")};
  QDomElement e = ADoc.createElement(QStringLiteral("Button"));
  e.setAttribute(QStringLiteral("Tag"), tag);
  e.setAttribute(QStringLiteral("Top"), top);
  e.setAttribute(QStringLiteral("Hint"), QString());
  // e is still a handle to the appended element, so the title and fields set below land in ADoc.
  ADoc.documentElement().appendChild(e);
  chart::SetMaskTitle(e, QStringLiteral("Nuovo"));
  chart::SetMaskFields(e, campi);
  RegistraTagMacchina(ADoc, tag);
  // 4.
  try {
    scrivi();
  } catch (...) {
    // The element is taken out again, but the raised MaxTag stays; another attempt simply takes a
    // higher tag.
    ADoc.documentElement().removeChild(e);
    isLoading = false;
    throw;
  }
  auto* b = new QPushButton(QStringLiteral("Nuovo"), AdvPanelElettro);
  b->setObjectName(QStringLiteral("BtnMacchina%1").arg(tag));
  b->setProperty("MaskTag", tag);
  b->setProperty("Tag", tag);
  b->setProperty("Top", top);
  b->setFixedHeight(cxSpinEdit2->value());
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  ColoreBottone(b, ColorFromWin(kViola));
  connect(b, &QPushButton::clicked, this, [this, b] { Seleziona(b); });
  // The button must carry its Top property by now, since the panel is arranged again here.
  SortRecordButtons(AdvPanelElettro);
  isLoading = false;
  QCoreApplication::processEvents();
  Seleziona(b);
}

// Swaps places with the neighbour above or below by changing the Top properties, and moves the
// element in ADoc to match. Storing waits for Salva.
void TEsteticaMacchnariDlg::Sposta(bool su) {
  if (!curbtn) return;
  const QList<QPushButton*> list = bottoni();
  const int i = list.indexOf(curbtn.data());
  const int j = su ? i - 1 : i + 1;
  if (i < 0 || j < 0 || j >= list.size()) return;
  QPushButton* other = list[j];
  const int oldTop = curbtn->property("Top").toInt();
  const int otherTop = other->property("Top").toInt();
  // One pixel beyond the neighbour's old position settles the order: with Tops 28 and 56, moving
  // the second one up gives it 27, while the other takes 56.
  curbtn->setProperty("Top", su ? otherTop - 1 : otherTop + 1);
  other->setProperty("Top", oldTop);
  chart::MoveMask(ADoc, curbtn->property("MaskTag").toInt(), su);
  SortRecordButtons(AdvPanelElettro);
  modificato();
  aggiornaSposta();
}

// Collects the panel size and the selected button's values into ADoc, then writes the document
// whole. With no selection just the size is collected.
void TEsteticaMacchnariDlg::Salva() {
  // 1.
  chart::SetPanelSize(ADoc, cxSpinEdit1->value(), cxSpinEdit2->value());
  // 2.
  if (curbtn) {
    QDomElement e = chart::MaskButton(ADoc, curbtn->property("MaskTag").toInt());
    if (!e.isNull()) {
      // Title, hint, position and colour come from the button, which the editor's handlers keep
      // current; the field list exists just in the memo and is split into lines here.
      chart::SetMaskTitle(e, curbtn->text());
      e.setAttribute(QStringLiteral("Hint"), curbtn->toolTip());
      e.setAttribute(QStringLiteral("Top"), curbtn->property("Top").toInt());
      e.setAttribute(QStringLiteral("Height"), curbtn->height());
      e.setAttribute(QStringLiteral("Color"), WinFromColor(curbtn->property("Colore").value<QColor>()));
      chart::SetMaskFields(e, chart::SplitLines(MemoCampi->toPlainText()));
    }
  }
  // 3.
  scrivi();
  // The flags are cleared after the write, so an exception leaves the document dirty and Salva
  // available for another try.
  BtnSave->setEnabled(false);
  isDirty = false;
}

void TEsteticaMacchnariDlg::Elimina() {
  if (!curbtn) return;
  // No is passed as the default answer, which guards against an accidental Enter.
  if (!ui::confirm(QStringLiteral("Eliminare il botton %1?").arg(EditTitolo->text()), ui::Button::No)) return;
  const int tag = curbtn->property("MaskTag").toInt();
  // The tag is recorded before its element goes, because afterwards the document would not show it
  // was used. Deleting machine 7 leaves MaxTag at 7 or more, so the next one gets at least 8 and
  // does not inherit the old log entries.
  RegistraTagMacchina(ADoc, tag);
  chart::RemoveMask(ADoc, tag);
  delete curbtn.data();
  scrivi();
  isDirty = false;
  Seleziona(nullptr);
  BtnSave->setEnabled(false);
}

void TEsteticaMacchnariDlg::ValoriCampi() {
  if (!curbtn) return;
  // The values dialog works on ADoc, so pending edits, such as a field just typed in the memo,
  // have to be in it first.
  if (isDirty) Salva();
  TLookupImpDlg dlg(this, ADoc, curbtn->property("MaskTag").toInt());
  // Changes made in the dialog are stored directly, provided it was accepted and reports any.
  if (dlg.exec() == QDialog::Accepted && dlg.isDirtyDB) scrivi();
}

// Replaces the stored document with the text of a file, then reloads the whole dialog from the
// database. Cancelling the file choice changes nothing.
void TEsteticaMacchnariDlg::Importa() {
  const QString file = ui::openFileName(QStringLiteral("StrutturaDatiDevice.xml"), kXmlFilter);
  if (file.isEmpty()) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(file));
  const QString text = QString::fromUtf8(in.readAll());
  QDomDocument doc;
  QString why;
  // The file is parsed before the row is touched, so a malformed one leaves the stored document as
  // it was.
  if (!chart::ParseMasks(text, doc, &why))
    throw lm::Error(QStringLiteral("Il file %1 non è un documento XML valido: %2").arg(file, why));
  ds->close();
  if (auto* sql = qobject_cast<ds::SqlDataSet*>(ds)) sql->setParam(QStringLiteral("ID"), kMacchinariId);
  ds->open();
  if (ds->isEmpty()) {
    ds->append();
    ds->fieldByName(QStringLiteral("ID")).setAsInteger(kMacchinariId);
    ds->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
  } else {
    ds->edit();
  }
  // The text goes in as read, not re-serialised; a file in the older ISO-8859-1 form is converted
  // by the load that follows in Carica.
  ds->fieldByName(QStringLiteral("STRUCT_2")).setAsString(text);
  ds->post();
  if (auto* sql = qobject_cast<ds::SqlDataSet*>(ds); sql && sql->transaction() && sql->transaction()->inTransaction())
    sql->transaction()->commitRetaining();
  ds->close();
  // Every button removed, then built again as at open.
  BuildRecordButtons(AdvPanelElettro, chart::EmptyMasks(), true, nullptr);
  Carica();
  // Carica has just cleared the dirty flag and disabled Salva; setting them again makes OK write
  // the document once more.
  modificato();
}

void TEsteticaMacchnariDlg::Esporta() {
  const QString file = ui::saveFileName(QStringLiteral("StrutturaDatiDevice.xml"), kXmlFilter);
  if (file.isEmpty()) return;
  QString name = file;
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".xml");
  // QSaveFile replaces the target only at commit, so a failed write leaves an existing file
  // intact.
  QSaveFile out(name);
  // TestoMacchinari removes processing instructions from the document it is given, so it works on
  // a copy and ADoc stays unchanged.
  QDomDocument copy = ADoc.cloneNode(true).toDocument();
  if (!out.open(QIODevice::WriteOnly) || out.write(TestoMacchinari(copy).toUtf8()) < 0 || !out.commit())
    ui::error(QStringLiteral("Impossibile scrivere il file %1").arg(name));
}

// Accepting saves pending changes first, and rejecting asks before dropping them.
void TEsteticaMacchnariDlg::done(int r) {
  if (r == QDialog::Accepted) {
    if (isDirty) {
      try {
        Salva();
      } catch (...) {
        ui::ReportUnhandledError(std::current_exception());
        // Returning without QDialog::done keeps the window open after a failed save, with the
        // edits still there.
        return;
      }
    }
  } else if (isDirty &&
             ui::messageDlg(QStringLiteral("I dati sono stati variati. Chiudere senza salvare?"), ui::Kind::Warning,
                            {ui::Button::Yes, ui::Button::No}) != ui::Button::Yes) {
    // Any answer other than Yes, closing the question included, keeps the dialog open.
    return;
  }
  QDialog::done(r);
}

// --- the log dialog

TEsteticaMacchinariIntroDlg::TEsteticaMacchinariIntroDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TEsteticaMacchinariIntroDlg"));
  kbmMem = new ds::MemDataSet(this);
  kbmMem->setName(QStringLiteral("kbmMem"));
  // Each new row takes the next free identifier. While stored entries are loaded, Carica
  // overwrites that number with the entry's own.
  kbmMem->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID")).setAsInteger(m_nextId++);
    // A stored entry brings its own date.
    if (!isLoading) d.fieldByName(QStringLiteral("Data")).setAsDate(QDate::currentDate());
  };
  kbmMem->afterPost = [this](ds::DataSet&) {
    // Loading posts rows too, so without this test every opened log would count as changed.
    if (!isLoading) isChanged = true;
  };
  kbmMem->afterDelete = [this](ds::DataSet&) {
    if (!isLoading) isChanged = true;
  };
  auto* v = new QVBoxLayout(this);
  auto* h = new QHBoxLayout;
  v->addLayout(h, 1);
  auto* left = new QVBoxLayout;
  auto* nav = new QToolBar(this);
  nav->setObjectName(QStringLiteral("cxGrid1Navigator"));
  auto act = [this, nav](const char* name, const QString& text, std::function<void()> fn) {
    QAction* a = nav->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    // The actions of the navigator share this guarded call, so an error raised by the table is
    // reported.
    connect(a, &QAction::triggered, this, [fn] { ui::RunGuarded(QString(), fn); });
    return a;
  };
  ActionAggiungi = act("ActionAggiungi", QStringLiteral("+"), [this] { Aggiungi(); });
  ActionElimina = act("ActionElimina", QStringLiteral("-"), [this] {
    // Removing a row fires afterDelete, which marks the log as changed.
    if (kbmMem->active() && !kbmMem->isEmpty()) kbmMem->remove();
  });
  ActionPost = act("ActionPost", QStringLiteral("\u2713"), [this] {
    if (kbmMem->isEditing()) kbmMem->post();
  });
  ActionCancel = act("ActionCancel", QStringLiteral("\u2717"), [this] {
    if (kbmMem->isEditing()) kbmMem->cancel();
  });
  left->addWidget(nav);
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->verticalHeader()->hide();
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  m_model = new ds::DataSetModel(kbmMem, this);
  cxGrid1->setModel(m_model);
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { if (i.isValid() && m_model->currentRow() != i.row()) m_model->setCurrentRow(i.row()); });
  connect(m_model, &ds::DataSetModel::currentRowChanged, this, [this](int row) {
    if (row >= 0 && cxGrid1->currentIndex().row() != row) cxGrid1->selectRow(row);
  });
  left->addWidget(cxGrid1, 1);
  h->addLayout(left, 1);
  cxDBVerticalGrid1 = new ui::PropertyGrid(kbmMem, this, QStringLiteral("cxDBVerticalGrid1"));
  h->addWidget(cxDBVerticalGrid1, 2);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  BtnAggiungi = button("BtnAggiungi", QStringLiteral("Aggiungi (Ctrl+A)"));
  BtnAggiungiTipico = button("BtnAggiungiTipico", QStringLiteral("Aggiungi Tipico"));
  buttons->addStretch(1);
  BtnOk = button("BtnOk", QStringLiteral("OK"));
  BtnAnnulla = button("BtnAnnulla", QStringLiteral("Annulla"));
  v->addLayout(buttons);
  auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
  connect(shortcut, &QShortcut::activated, this, [this] { Aggiungi(); });
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] { ui::RunGuarded(QString(), [this] { Aggiungi(); }); });
  connect(BtnAggiungiTipico, &QPushButton::clicked, this, [this] { ui::RunGuarded(QString(), [this] { AggiungiTipico(); }); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 400);
}

void TEsteticaMacchinariIntroDlg::Prepara(int tag, const QString& caption) {
  // For the same machine the table structure is kept and Carica just reloads the rows; a change
  // made to the fields in the designer is not picked up on this path.
  if (Tag == tag) return;
  Tag = tag;
  setWindowTitle(caption);
  ricostruisci();
}

// Drops what depends on the previous machine: fields, editors, field list and typical records. The
// empty field list is the sign by which Carica knows it has to build the structure again.
void TEsteticaMacchinariIntroDlg::ricostruisci() {
  kbmMem->close();
  kbmMem->clearFields();
  // The editor rows belong to the old fields, so the grid is recreated rather than cleared.
  delete cxDBVerticalGrid1;
  cxDBVerticalGrid1 = new ui::PropertyGrid(kbmMem, this, QStringLiteral("cxDBVerticalGrid1"));
  // Item 0 of the main layout is the horizontal one added first in the constructor; the casts
  // depend on that order. The stretch of 2 matches the constructor's.
  static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())->addWidget(cxDBVerticalGrid1, 2);
  Campi.clear();
  StrDatiTipici.clear();
}

// Builds the table structure when it is missing, then fills the table from the folder's log. A
// problem with the definitions throws, while an unreadable log gives a warning and leaves the
// table empty.
void TEsteticaMacchinariIntroDlg::Carica() {
  isLoading = true;
  // The destructor resets isLoading on each way out, exceptions and early returns included;
  // otherwise later edits would not be noticed.
  struct Fine {
    bool& f;
    ~Fine() { f = false; }
  } fine{isLoading};
  // 2. The structure, once per machine.
  if (kbmMem->fieldCount() == 0) {
    QString text;
    if (DSImp) {
      DSImp->close();
      if (auto* sql = qobject_cast<ds::SqlDataSet*>(DSImp)) sql->setParam(QStringLiteral("ID"), kMacchinariId);
      DSImp->open();
      text = DSImp->isEmpty() ? QString() : DSImp->fieldByName(QStringLiteral("STRUCT_2")).asString();
      DSImp->close();
    }
    // No default document is created here; an absent definition is an error.
    if (text.trimmed().isEmpty()) throw lm::Error(kErrStruttura);
    QDomDocument doc;
    QString why;
    if (!chart::ParseMasks(text, doc, &why))
      throw lm::Error(QStringLiteral("Impostazioni dei macchinari non leggibili: %1").arg(why));
    if (doc.documentElement().isNull()) throw lm::Error(kErrStruttura);
    const QDomElement mask = chart::MaskButton(doc, Tag);
    // A machine missing from the document is accepted and gets just ID and Data, while one present
    // without a field list is refused.
    if (!mask.isNull() && !chart::HasFields(mask)) throw lm::Error(kErrStruttura);
    // ID and Data have to come first: the machine's own fields are addressed as position + 2 when
    // loading, adding typical records and saving.
    kbmMem->addField(QStringLiteral("ID"), ds::FieldType::Integer);
    kbmMem->addField(QStringLiteral("Data"), ds::FieldType::Date).setDisplayLabel(QStringLiteral("Data"));
    if (!mask.isNull()) {
      Campi = chart::MaskFields(mask);
      // The document is kept as text only if this machine has typical records, so an empty string
      // also serves to disable the button below.
      if (chart::HasTypicalRecords(mask)) StrDatiTipici = chart::MasksText(doc);
      cxDBVerticalGrid1->addRow(QStringLiteral("Data"), QStringLiteral("Data"), ui::PropertyEditor::Date);
      DefinisciCampiMaschera(*kbmMem, *cxDBVerticalGrid1, mask, Campi);
    }
    m_model->setColumns({QStringLiteral("Data")});
  }
  BtnAggiungiTipico->setEnabled(!StrDatiTipici.isEmpty());
  kbmMem->close();
  kbmMem->open();
  kbmMem->emptyTable();
  // 3. The entries of this machine in the folder.
  Registro = LeggiRegistroMacchine(QString());
  m_nextId = 1;
  if (!ds) return;
  ds->close();
  ds->open();
  // Closes the folder's dataset on each of the returns below, and when something throws.
  struct Chiudi {
    ds::DataSet* d;
    ~Chiudi() { d->close(); }
  } chiudi{ds};
  if (ds->isEmpty()) return;
  const ds::Field& m2 = ds->fieldByName(QStringLiteral("M2"));
  if (m2.isNull()) return;
  // From here on Registro holds the other machines' entries too; Salva needs them to write the
  // column back whole.
  Registro = LeggiRegistroMacchine(m2.asString());
  if (!Registro.leggibile)
    ui::warning(QStringLiteral("Il registro dei macchinari di questa cartella non è leggibile: le voci non sono "
                               "mostrate e nessuna modifica verrà salvata, per non perdere quelle delle altre macchine."));
  // The grid and the field editors are told once, at the end: followed row by row,
  // every append and post would refresh the date editor, its calendar and each field.
  kbmMem->disableControls();
  // The destructor turns notifications on again even if a row fails to load. It runs after
  // first(), so the grid wakes up on the first entry.
  struct Riabilita {
    ds::DataSet& t;
    ~Riabilita() { t.enableControls(); }
  } riabilita{*kbmMem};
  for (const TVoceMacchina& v : VociMacchina(Registro, Tag, Campi.size())) {
    kbmMem->append();
    // This replaces the number given by onNewRecord. Keeping m_nextId above the identifiers seen
    // avoids duplicates: stored entries 3 and 7 leave it at 8.
    kbmMem->fieldByName(QStringLiteral("ID")).setAsInteger(v.id);
    kbmMem->fieldByName(QStringLiteral("Data")).setAsDate(DataMacchina(v.data));
    for (int i = 0; i < v.valori.size(); ++i) kbmMem->field(i + 2).setAsString(v.valori[i]);
    kbmMem->post();
    m_nextId = std::max(m_nextId, v.id + 1);
  }
  kbmMem->first();
}

void TEsteticaMacchinariIntroDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  isChanged = false;
}

void TEsteticaMacchinariIntroDlg::Aggiungi() {
  if (!kbmMem->active()) return;
  // An unfinished row is posted before a new one begins, so its values are kept.
  if (kbmMem->isEditing()) kbmMem->post();
  kbmMem->append();
  QString row;
  // Focus goes to the editor of the "Zona" field, found by its position: as the first field it is
  // "C0". Without one, the first row of the grid is used.
  for (int i = 0; i < Campi.size() && row.isEmpty(); ++i)
    if (Campi[i] == QLatin1String("Zona")) row = cxDBVerticalGrid1->rowNameOf(QStringLiteral("C%1").arg(i));
  const QStringList rows = cxDBVerticalGrid1->rowNames();
  if (row.isEmpty() && !rows.isEmpty()) row = rows.first();
  if (QWidget* w = cxDBVerticalGrid1->editor(row)) w->setFocus();
}

void TEsteticaMacchinariIntroDlg::AggiungiTipico() {
  QStringList values;
  // Without typical records, or when the choice is cancelled, the table stays untouched.
  if (StrDatiTipici.isEmpty() || !ScegliRecordTipico(this, StrDatiTipici, Tag, Campi, values)) return;
  if (kbmMem->isEditing()) kbmMem->post();
  kbmMem->append();
  // Values match the machine's fields by position; the second bound ignores surplus values, and
  // empty ones leave the field as the new row has it.
  for (int i = 0; i < values.size() && i + 2 < kbmMem->fieldCount(); ++i)
    if (!values[i].isEmpty()) kbmMem->field(i + 2).setAsString(values[i]);
  kbmMem->post();
}

// Rebuilds this machine's part of the log from the table and writes the whole column. Returns
// false when the log was unreadable, which keeps the dialog open; database errors are thrown.
bool TEsteticaMacchinariIntroDlg::Salva() {
  // Text still in an editor has to reach the record before the post, or the last value typed would
  // be missing.
  cxDBVerticalGrid1->commitPending();
  if (kbmMem->isEditing()) kbmMem->post();
  // Registro is then an empty substitute, and writing it would erase the entries of the other
  // machines.
  if (!Registro.leggibile) {
    ui::error(QStringLiteral("Il registro dei macchinari di questa cartella non è leggibile: le voci non sono state "
                             "salvate."));
    return false;
  }
  QList<TVoceMacchina> voci;
  for (kbmMem->first(); !kbmMem->eof(); kbmMem->next()) {
    TVoceMacchina v;
    v.id = kbmMem->fieldByName(QStringLiteral("ID")).asInteger();
    v.data = TestoDataMacchina(kbmMem->fieldByName(QStringLiteral("Data")).asDate());
    // Starts at 2 to skip ID and Data, so valori[0] is the machine's first field.
    for (int i = 2; i < kbmMem->fieldCount(); ++i) v.valori << kbmMem->field(i).asString();
    voci << v;
  }
  const QString text = ScriviVociMacchina(Registro, Tag, voci);
  ds->close();
  ds->open();
  struct Chiudi {
    ds::DataSet* d;
    ~Chiudi() {
      // A failed post leaves the row in edit; it is cancelled before the close.
      if (d->isEditing()) d->cancel();
      d->close();
    }
  } chiudi{ds};
  ds->edit();
  // A null text means that no machine has entries left; the column becomes null, which the next
  // load takes as no log.
  if (text.isNull())
    ds->fieldByName(QStringLiteral("M2")).clear();
  else
    ds->fieldByName(QStringLiteral("M2")).setAsString(text);
  ds->post();
  return true;
}

void TEsteticaMacchinariIntroDlg::done(int r) {
  if (r == QDialog::Accepted) {
    try {
      // Posting comes before the isChanged test because afterPost sets that flag; otherwise a row
      // still being typed would go unnoticed and be dropped.
      cxDBVerticalGrid1->commitPending();
      if (kbmMem->isEditing()) kbmMem->post();
      if (isChanged && !Salva()) return;
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception());
      return;
    }
  } else {
    // A modified row not yet posted has not set isChanged, so it is counted here before asking. A
    // new row left untouched is discarded without a question.
    if (kbmMem->isEditing() && kbmMem->modified()) isChanged = true;
    if (isChanged && !ui::confirm(QStringLiteral("Hai scelto di uscire annullando l'introduzione dei dati.\nVuoi veramente "
                                                 "uscire senza salvare?"),
                                  ui::Button::No))
      return;
    if (kbmMem->isEditing()) kbmMem->cancel();
  }
  QDialog::done(r);
}

}  // namespace estetica
