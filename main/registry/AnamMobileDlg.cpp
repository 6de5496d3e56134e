/*
 * Edits the question list of the mobile questionnaire beside the designed pages and keeps it in a
 * database row. Lista holds the questions, and the list box and follow-up box show them by
 * position, so a row number doubles as an index into Lista. The constructor reads the stored list
 * and the first show builds the pages; after that, a click on a listed page control or on a list
 * row ends in Seleziona, which fills the edit fields and colours the controls involved. Edits
 * change Lista in memory, BtnSaveClick writes it, and closeEvent asks before leaving while isDirty
 * is set.
 */
#include "AnamMobileDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "AnamnesiLayout.h"
#include "DMShared.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"

namespace {

void say(const std::exception& e) { ui::showMessage(QString::fromUtf8(e.what())); }

// Red marks the control of a main question, blue the control of a follow-up, green a clicked
// control whose column has no question yet.
const QColor kMain(255, 0, 0), kFollow(0, 0, 255), kNone(0, 128, 0);

}  // namespace

// The signals are connected before the list is loaded, so the final setCurrentRow(0) already
// reaches Seleziona. PageControl1 has no pages yet at that point, so nothing is coloured until
// showEvent selects the row again. Unreadable list text is only shown, but a database error leaves
// the constructor.
TAnamMobileDlg::TAnamMobileDlg(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("AnamMobileDlg"));
  setWindowTitle(QStringLiteral("Personalizzazione Compilazione Mobile"));
  resize(1100, 680);
  auto* outer = new QVBoxLayout(this);
  PageControlMain = new QTabWidget(this);
  PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
  outer->addWidget(PageControlMain, 1);

  auto* lista = new QWidget;
  auto* h = new QHBoxLayout(lista);
  auto* left = new QVBoxLayout;
  ListBoxDomande = new QListWidget(lista);
  ListBoxDomande->setObjectName(QStringLiteral("ListBoxDomande"));
  left->addWidget(ListBoxDomande, 1);
  auto* moves = new QHBoxLayout;
  auto tool = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(lista);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    moves->addWidget(b);
    return b;
  };
  BtnScollega = tool("BtnScollega", QStringLiteral("S"), QStringLiteral("Scollega la domanda secondaria"));
  BtnSu = tool("BtnSu", QStringLiteral("Su"), QStringLiteral("Porta su la domanda"));
  BtnGiu = tool("BtnGiu", QStringLiteral("Giu"), QStringLiteral("Porta giù la domanda"));
  BtnElimina = tool("BtnElimina", QStringLiteral("E"), QStringLiteral("Elimina dalle domande"));
  moves->addStretch();
  left->addLayout(moves);
  LabelCampo = new QLabel(QStringLiteral("Campo Database: "), lista);
  LabelCampo->setObjectName(QStringLiteral("LabelCampo"));
  left->addWidget(LabelCampo);
  auto* f = new QFormLayout;
  EditDomanda = new QLineEdit(lista);
  EditDomanda->setObjectName(QStringLiteral("EditDomanda"));
  f->addRow(QStringLiteral("Domanda"), EditDomanda);
  ComboTipo = new QComboBox(lista);
  ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
  // The code is stored as item data so that Seleziona can look a question's Tipo up by value: code
  // 5, for example, sits at row 4.
  for (auto [text, code] : {std::pair{"Edit", 0}, {"CheckBox", 1}, {"ComboBox", 2}, {"Memo", 3}, {"Data", 5}, {"Label", 6}})
    ComboTipo->addItem(QString::fromLatin1(text), code);
  f->addRow(QStringLiteral("Tipo di controllo"), ComboTipo);
  LabelCollegata = new QLabel(QStringLiteral("Domanda Principale"), lista);
  LabelCollegata->setObjectName(QStringLiteral("LabelCollegata"));
  ComboCollegata = new QComboBox(lista);
  ComboCollegata->setObjectName(QStringLiteral("ComboCollegata"));
  f->addRow(LabelCollegata, ComboCollegata);
  left->addLayout(f);
  CheckBoxFirma = new QCheckBox(QStringLiteral("Includi Firma Paziente"), lista);
  CheckBoxFirma->setObjectName(QStringLiteral("CheckBoxFirma"));
  CheckBoxFirma->setAttribute(Qt::WA_TransparentForMouseEvents);  // read-only: it follows the settings
  CheckBoxFirma->setFocusPolicy(Qt::NoFocus);
  left->addWidget(CheckBoxFirma);
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, lista);
    b->setObjectName(QString::fromLatin1(name));
    left->addWidget(b);
    return b;
  };
  BtnSave = button("BtnSave", QStringLiteral("Salva"));
  BtnEsporta = button("BtnEsporta", QStringLiteral("Esporta Configurazione su file"));
  BtnImporta = button("BtnImporta", QStringLiteral("Importa Configurazione da file"));
  BtnRipristina = button("BtnRipristina", QStringLiteral("Ripristina da campi database"));
  h->addLayout(left, 0);
  PageControl1 = new QTabWidget(lista);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  h->addWidget(PageControl1, 1);
  PageControlMain->addTab(lista, QStringLiteral("Lista Domande"));

  auto* intro = new QWidget;
  auto* il = new QVBoxLayout(intro);
  il->addWidget(new QLabel(QStringLiteral("Messaggio che viene mostrato all'inzio dell'Anamnesi"), intro));
  MemoIntro = new QPlainTextEdit(intro);
  MemoIntro->setObjectName(QStringLiteral("MemoIntro"));
  il->addWidget(MemoIntro, 1);
  BtnSalvaIntro = new QPushButton(QStringLiteral("Salva"), intro);
  BtnSalvaIntro->setObjectName(QStringLiteral("BtnSalvaIntro"));
  il->addWidget(BtnSalvaIntro, 0, Qt::AlignRight);
  PageControlMain->addTab(intro, QStringLiteral("Introduzione"));
  BtnChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
  BtnChiudi->setObjectName(QStringLiteral("BtnChiudi"));
  outer->addWidget(BtnChiudi, 0, Qt::AlignRight);

  // Wraps a member function so that what it throws ends in a message, because Qt does not support
  // exceptions leaving a slot. The pointer is captured by value, since the returned lambda
  // outlives the constructor.
  auto guarded = [this](auto fn) {
    return [this, fn] {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        say(e);
      }
    };
  };
  connect(BtnSave, &QPushButton::clicked, this, guarded(&TAnamMobileDlg::BtnSaveClick));
  connect(BtnEsporta, &QPushButton::clicked, this, guarded(&TAnamMobileDlg::Esporta));
  connect(BtnImporta, &QPushButton::clicked, this, guarded(&TAnamMobileDlg::Importa));
  connect(BtnRipristina, &QPushButton::clicked, this, guarded(&TAnamMobileDlg::Ripristina));
  connect(BtnSalvaIntro, &QPushButton::clicked, this, guarded(&TAnamMobileDlg::SalvaIntro));
  connect(BtnScollega, &QToolButton::clicked, this, guarded(&TAnamMobileDlg::Scollega));
  connect(BtnElimina, &QToolButton::clicked, this, guarded(&TAnamMobileDlg::Elimina));
  connect(BtnSu, &QToolButton::clicked, this, [this] { Sposta(-1); });
  connect(BtnGiu, &QToolButton::clicked, this, [this] { Sposta(1); });
  connect(BtnChiudi, &QPushButton::clicked, this, &QWidget::close);
  // Filling and deleting rows also moves the current row; m_filling keeps Seleziona out while the
  // boxes and Lista are not yet in step.
  connect(ListBoxDomande, &QListWidget::currentRowChanged, this, [this](int i) {
    if (!m_filling) Seleziona(i);
  });
  connect(ComboCollegata, &QComboBox::activated, this, [this](int i) { Collega(i); });
  // textEdited fires for typing but not for setText, so selecting a question does not mark the
  // list as changed. The follow-up box can be shorter than the list after AggiungiPerMobile, hence
  // the check on its count.
  connect(EditDomanda, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int i = ListBoxDomande->currentRow();
    if (i < 0 || i >= Lista.Count()) return;
    Lista.Items[i].Domanda = t;
    ListBoxDomande->item(i)->setText(t);
    if (i < ComboCollegata->count()) ComboCollegata->setItemText(i, t);
    isDirty = true;
  });
  // Tab 1 is the welcome text, by the order of the addTab calls above; its text is read when the
  // tab is first opened.
  connect(PageControlMain, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) showIntro();
  });

  // Opening: row 26, else "anamnesi.json" beside the program, else empty; the
  // latter two are stored at once.
  const anammobile::TMobileRow row =
      anammobile::ReadRow(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm));
  if (row.exists) {
    try {
      Lista.CaricaDaStreamJSON(row.list);
    } catch (const std::exception& e) {
      // Shown; "Salva" asks before it replaces the stored list.
      m_listUnreadable = true;
      // A failed load leaves Lista as it was, here empty, so the dialog opens without questions.
      say(e);
    }
  } else {
    QFile f(QDir(settings::programFolder()).filePath(QStringLiteral("anamnesi.json")));
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
      try {
        Lista.CaricaDaStreamJSON(f.readAll());
      } catch (const std::exception& e) {
        say(e);
      }
    }
    // The signature box must be set before the save below, which reads it. When row 26 exists the
    // box is first set by showEvent, so a save before the first show includes the signature only
    // if the box was ticked beforehand.
    CheckBoxFirma->setChecked(
        anammobile::FirmaAnmnesi(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm)));
    BtnSaveClick();
  }
  fillBoxes();
  if (Lista.Count() > 0) ListBoxDomande->setCurrentRow(0);
}

TAnamMobileDlg::~TAnamMobileDlg() = default;

// Rebuilds both boxes from Lista in the same order. The guard drops m_filling on every exit; the
// current row is lost, so callers select one afterwards.
void TAnamMobileDlg::fillBoxes() {
  m_filling = true;
  auto done = qScopeGuard([this] { m_filling = false; });
  ListBoxDomande->clear();
  ComboCollegata->clear();
  for (const TItemJSon& q : Lista.Items) {
    ListBoxDomande->addItem(q.Domanda);
    ComboCollegata->addItem(q.Domanda);
  }
}

// Builds the pages once, on the first show; later show events stop at m_shown. A layout that fails
// is reported and the dialog stays usable with the pages built so far.
void TAnamMobileDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  CheckBoxFirma->setChecked(
      anammobile::FirmaAnmnesi(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm)));
  try {
    loadPages();
  } catch (const std::exception& ex) {
    say(ex);
  }
  // The row was selected before the pages existed, so it is selected again to colour its controls.
  Seleziona(ListBoxDomande->currentRow());
}

// Creates the designed pages in PageControl1 and gives each data control a context menu entry that
// adds it to the list. The action is a child of its control, so the captured pointer cannot
// outlive it through the menu.
void TAnamMobileDlg::loadPages() {
  TLayoutConstructor(dmshared::IBImpAnamnesiAll(m_dm), PageControl1, this, nullptr).CreaLayout();
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  for (QWidget* c : DataControls()) {
    c->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* a = new QAction(QStringLiteral("Aggiungi per Mobile"), c);
    a->setObjectName(QStringLiteral("ActionAggiungiMobile"));
    c->addAction(a);
    connect(a, &QAction::triggered, this, [this, c] {
      try {
        AggiungiPerMobile(c);
      } catch (const std::exception& e) {
        say(e);
      }
    });
    c->installEventFilter(this);
    // In a composite control the click lands on an inner widget, so the children are filtered as
    // well.
    for (QWidget* inner : c->findChildren<QWidget*>()) inner->installEventFilter(this);
  }
}

// Picks the page controls that can become questions: they need a class, a column and a kind other
// than "6". Before loadPages has run the result is empty.
QList<QWidget*> TAnamMobileDlg::DataControls() const {
  QList<QWidget*> out;
  for (QWidget* w : PageControl1->findChildren<QWidget*>()) {
    const QString c = anamnesis::ControlClass(w);
    if (!c.isEmpty() && c != QLatin1String("TDBLookupComboBox") && !anamnesis::ControlField(w).isEmpty() &&
        TListaDomande::TipoOf(c) != QLatin1String("6"))
      out << w;
  }
  return out;
}

// Finds the first control bound to a column, ignoring case; null for an empty column or one that
// is not on the pages, which colour() accepts.
QWidget* TAnamMobileDlg::ControlOf(const QString& column) const {
  if (column.isEmpty()) return nullptr;
  for (QWidget* w : DataControls())
    if (anamnesis::ControlField(w).compare(column, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// Climbs from the clicked widget to the nearest one with a control class and treats that as
// clicked. It returns false so that the control still handles the click itself.
bool TAnamMobileDlg::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    QWidget* w = qobject_cast<QWidget*>(o);
    while (w && anamnesis::ControlClass(w).isEmpty()) w = w->parentWidget();
    if (w) ControlClicked(w);
  }
  return false;
}

// Remembers the widget so that uncolour can restore it; the QPointer turns null if the widget is
// destroyed meanwhile. The colour is also kept as a property, readable without parsing the style
// sheet.
void TAnamMobileDlg::colour(QWidget* w, const QColor& c) {
  if (!w) return;
  w->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue()));
  w->setProperty("MobileColour", c);
  m_coloured << w;
}

// Clears the whole style sheet of each coloured widget, and the invalid QVariant removes the
// property again.
void TAnamMobileDlg::uncolour() {
  for (const QPointer<QWidget>& w : m_coloured)
    if (w) {
      w->setStyleSheet(QString());
      w->setProperty("MobileColour", QVariant());
    }
  m_coloured.clear();
}

// Shows question i, or blanks the text fields when i is out of range. The old colours go first, so
// at most the question's control and its follow-up's are coloured afterwards.
void TAnamMobileDlg::Seleziona(int i) {
  uncolour();
  const bool any = i >= 0 && i < Lista.Count();
  if (!any) {
    LabelCampo->setText(QStringLiteral("Campo Database: "));
    EditDomanda->clear();
    ComboTipo->setCurrentIndex(-1);
    return;
  }
  const TItemJSon& q = Lista.Items[i];
  LabelCampo->setText(QStringLiteral("Campo Database: ") + q.DataField);
  EditDomanda->setText(q.Domanda);
  bool ok = false;
  const int code = q.Tipo.toInt(&ok);
  ComboTipo->setCurrentIndex(ok ? ComboTipo->findData(code) : -1);
  // The control kind is open only for questions on the pseudo column "libero"; for others it
  // follows from the page control.
  ComboTipo->setEnabled(q.DataField.compare(QLatin1String("libero"), Qt::CaseInsensitive) == 0);
  if (q.principale) {
    colour(ControlOf(q.DataField), kMain);
    LabelCollegata->setText(QStringLiteral("Domanda Principale"));
    ComboCollegata->setEnabled(true);
    // The link is an ID and the box needs a position. The question itself is excluded because IDs
    // can repeat.
    const int follow = q.domandacollegata == -1 ? -1 : Lista.indexdaID(q.domandacollegata, i);
    // A position the box does not hold yet is shown as no choice, while its control is still
    // coloured below.
    ComboCollegata->setCurrentIndex(follow < ComboCollegata->count() ? follow : -1);
    if (follow >= 0) colour(ControlOf(Lista.Items[follow].DataField), kFollow);
  } else {
    colour(ControlOf(q.DataField), kFollow);
    LabelCollegata->setText(QStringLiteral("Domanda Collegata"));
    // A follow-up is linked from its main question, so the box is closed while a follow-up is
    // selected.
    ComboCollegata->setEnabled(false);
    ComboCollegata->setCurrentIndex(-1);
  }
}

// Goes from a page control to its question: setCurrentRow leads to Seleziona through the signal.
void TAnamMobileDlg::ControlClicked(QWidget* C) {
  const int i = Lista.indexdaDataField(anamnesis::ControlField(C));
  if (i >= 0) {
    ListBoxDomande->setCurrentRow(i);
    return;
  }
  ListBoxDomande->setCurrentRow(-1);
  // Called directly because setCurrentRow(-1) emits nothing when no row was current, and the green
  // of the previously clicked control would stay.
  Seleziona(-1);
  colour(C, kNone);
}

// With silent false the user is asked for a text when the control has none. The new question is
// appended to Lista, so adding its text at the end of the list box keeps rows and positions equal.
void TAnamMobileDlg::AggiungiPerMobile(QWidget* C) {
  if (!Lista.aggiungidomandadaComponente(C, false)) return;
  // The follow-up box takes it at the next opening, as before.
  ListBoxDomande->addItem(Lista.Items.last().Domanda);
}

void TAnamMobileDlg::Collega(int index) {
  const int i = ListBoxDomande->currentRow();
  if (i < 0 || i >= Lista.Count() || !Lista.Items[i].principale) return;
  if (index == i) {
    const int follow = Lista.Items[i].domandacollegata == -1 ? -1 : Lista.indexdaID(Lista.Items[i].domandacollegata, i);
    // A question cannot follow itself: picking its own entry puts the previous choice back.
    // setCurrentIndex does not emit activated, so this does not come back here.
    ComboCollegata->setCurrentIndex(follow);
    return;
  }
  Lista.collegaDomanda(i, index);
  isDirty = true;
  // The current row has not moved and no signal comes, so the fields and colours are refreshed by
  // hand.
  Seleziona(i);
}

void TAnamMobileDlg::Scollega() {
  const int i = ListBoxDomande->currentRow();
  if (i < 0 || i >= Lista.Count()) return;
  Lista.collegaDomanda(i, -1);
  isDirty = true;
  Seleziona(i);
}

// Moves the current question by delta: row 2 with -1 goes to row 1, while row 0 with -1 gives j =
// -1 and is ignored.
void TAnamMobileDlg::Sposta(int delta) {
  const int i = ListBoxDomande->currentRow();
  const int j = i + delta;
  if (i < 0 || j < 0 || j >= Lista.Count()) return;
  Lista.Sposta(i, j);
  fillBoxes();
  // fillBoxes left no current row, so this is a change and triggers Seleziona for the moved
  // question.
  ListBoxDomande->setCurrentRow(j);
  isDirty = true;
}

// Removes the current question from Lista and from both boxes at the same position. Seleziona is
// held back until all three agree, then called for the row the list box moved to.
void TAnamMobileDlg::Elimina() {
  const int i = ListBoxDomande->currentRow();
  if (i < 0 || i >= Lista.Count()) return;
  uncolour();
  Lista.EliminaDomanda(i);
  m_filling = true;
  delete ListBoxDomande->takeItem(i);
  if (i < ComboCollegata->count()) ComboCollegata->removeItem(i);
  m_filling = false;
  isDirty = true;
  Seleziona(ListBoxDomande->currentRow());
}

// Writes Lista to row 26. Both flags are cleared only after StoreList returns, so a failed or
// declined save leaves the list marked as changed.
void TAnamMobileDlg::BtnSaveClick() {
  if (m_listUnreadable &&
      !ui::confirm(QStringLiteral("La lista delle domande memorizzata non può essere letta.\r\nSostituirla con quella "
                                  "attuale?"),
                   ui::Button::No))
    return;
  anammobile::StoreList(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm),
                        Lista.generaStreamJSON(CheckBoxFirma->isChecked()));
  m_listUnreadable = false;
  isDirty = false;
}

void TAnamMobileDlg::Esporta() {
  const QString path = ui::saveFileName(QString(), QStringLiteral("File json (*.json)"));
  if (path.isEmpty()) return;
  // QSaveFile replaces the target only on commit, so a failed export leaves an existing file as it
  // was. Unsaved edits are exported too.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(Lista.generaStreamJSON(CheckBoxFirma->isChecked())) < 0 || !f.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(path));
}

void TAnamMobileDlg::Importa() {
  const QString path = ui::openFileName(QString(), QStringLiteral("File json (*.json)"));
  if (path.isEmpty()) return;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file %1").arg(path));
  const QByteArray text = f.readAll();
  // Read first: only a list that reads is stored, so a bad file never reaches the tablets.
  TListaDomande read;
  read.CaricaDaStreamJSON(text);
  // The file's text is stored as it stands, so a signature entry in it is kept whatever
  // CheckBoxFirma says until the next save. Storing before Lista is replaced means a database
  // error leaves the list on screen untouched.
  anammobile::StoreList(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm), text);
  uncolour();
  Lista = read;
  m_listUnreadable = false;
  fillBoxes();
  if (Lista.Count() > 0) ListBoxDomande->setCurrentRow(0);
  isDirty = false;
}

// Rebuilds the list from the page controls in memory; nothing is stored until a save. It needs the
// built pages, since DataControls finds nothing before the first show.
void TAnamMobileDlg::Ripristina() {
  if (ui::messageDlg(QStringLiteral("Vuoi ripristinare la compilazione predefinta?"), ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}) != ui::Button::Ok)
    return;
  uncolour();
  Lista.Items.clear();
  for (QWidget* c : DataControls()) Lista.aggiungidomandadaComponente(c, true);
  fillBoxes();
  if (Lista.Count() > 0) ListBoxDomande->setCurrentRow(0);
  isDirty = true;
}

// Loads the welcome text once, so emptying the memo and coming back to the tab does not overwrite
// the user's edit. Without row 26 the tab is disabled.
void TAnamMobileDlg::showIntro() {
  if (m_introShown || !MemoIntro->toPlainText().isEmpty()) return;
  m_introShown = true;
  const anammobile::TMobileRow row =
      anammobile::ReadRow(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm));
  if (!row.exists) {
    MemoIntro->setEnabled(false);
    BtnSalvaIntro->setEnabled(false);
    return;
  }
  QString text = row.intro;
  if (text.isEmpty()) {
    text = QString::fromUtf8(anammobile::DefaultIntro);
    // An empty text is replaced by the default, which is stored at once so that the row and the
    // memo agree.
    anammobile::StoreIntro(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm), text);
  }
  MemoIntro->setPlainText(text);
}

void TAnamMobileDlg::SalvaIntro() {
  anammobile::StoreIntro(*dmshared::ConfigDatabase(m_dm), *dmshared::ConfigTransaction(m_dm), MemoIntro->toPlainText());
}

// Yes leaves without saving, No saves first, and any other answer keeps the dialog open. A save
// that throws also keeps it open, so the edits are not lost.
void TAnamMobileDlg::closeEvent(QCloseEvent* e) {
  if (isDirty) {
    switch (ui::messageDlg(QStringLiteral("Vuoi uscire senza salvare?"), ui::Kind::Confirmation,
                           {ui::Button::Yes, ui::Button::No, ui::Button::Abort})) {
      case ui::Button::Yes: break;
      case ui::Button::No:
        try {
          BtnSaveClick();
        } catch (const std::exception& ex) {
          say(ex);
          return e->ignore();
        }
        break;
      default: return e->ignore();
    }
  }
  isDirty = false;
  // The test questionnaire offered meanwhile leaves the local data server.
  tablet::CancellaQR(TabletContextOf(m_dm), QStringLiteral("testcodpers"));
  e->accept();
  // The base version is named because this class's reject() calls close() and would lead back
  // here; it sets the result and ends a modal loop.
  QDialog::reject();
}

// Esc reaches a dialog through reject(), which by default hides it; going through close() makes
// Esc ask about unsaved changes as well.
void TAnamMobileDlg::reject() { close(); }
