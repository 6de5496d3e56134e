/*
 * Builds the settings pages for printing invoices and estimates, and a small editor for a
 * heading's HTML. Most widgets are bound to fields of a dataset row passed in by the caller, and
 * some switches also post that row as soon as they are clicked. Two switches belong to no row: one
 * lives in the user registry, the other in config.ini. Each page's Localize loads its own such
 * switch, so it has to run after construction and before the page is used. Posts that fail with
 * lm::Error are reported in a message.
 */
#include "RichTextEditor.h"
#include "Named.h"
#include "PrintFrames.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "LmError.h"
#include "Prompter.h"
#include "RichText.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

// Used both by the handler that writes closefattura and by Localize, which reads it back; the two
// must use the same key.
const char* const kPrintKey = "\\software\\quor software\\lumetra\\Print";

namespace {

// With no row or no field the box is left unbound, and the caller has to load and save its state,
// as is done for CheckCloseFattura and CheckMemorizza.
QCheckBox* check(QFormLayout* f, ds::DataSet* row, const char* name, const char* field, const QString& caption) {
  auto* c = ui::Named<QCheckBox>(name, caption);
  if (row && field) ds::FieldBinder::bind(c, row, QString::fromLatin1(field));
  f->addRow(c);
  return c;
}

QLineEdit* edit(QFormLayout* f, ds::DataSet* row, const char* name, const char* field, const QString& caption) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  ds::FieldBinder::bind(e, row, QString::fromLatin1(field));
  f->addRow(caption, e);
  return e;
}

// Each entry carries its number as text in the item data, because number and position can differ:
// in the estimate page's text list the entry numbered 5 sits at index 4.
QComboBox* combo(QFormLayout* f, ds::DataSet* row, const char* name, const char* field, const QString& caption,
                 const QList<QPair<int, const char*>>& items) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  for (const auto& [v, t] : items) c->addItem(QString::fromUtf8(t), QString::number(v));
  ds::FieldBinder::bind(c, row, QString::fromLatin1(field));
  f->addRow(caption, c);
  return c;
}

// A switch whose row is posted as soon as it is clicked.
void postAtOnce(QCheckBox* c, ds::DataSet* row) {
  // clicked fires for the user's action and not for setChecked, so showing a row never posts it.
  // The whole row is posted, including edits pending in its other fields. The box is the
  // connection's context, so the handler goes away with it; the row is held as a plain pointer and
  // must outlive the box.
  QObject::connect(c, &QCheckBox::clicked, c, [row] {
    try {
      if (row->isEditing()) row->post();
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  });
}

// Numbers shared by the TESTO and TESTOP fields. Each page adds one of its own, 4 for invoices and
// 5 for estimates, so a new shared entry must avoid both. Renumbering would change what rows
// already saved mean.
const QList<QPair<int, const char*>> kTestoCommon = {
    {0, "Dettaglia ogni singola prestazione"},
    {1, "Raggruppa per prestazione"},
    {2, "Raggruppa per tipologia"},
    {3, "Dettaglia ogni singola prestazione raggruppando gli allegati"}};

}  // namespace

// ---------------------------------------------------------------- TFrameImpFattFr

TFrameImpFattFr::TFrameImpFattFr(ds::DataSet* impContab, ds::DataSet* listinoDef, ds::DataSet* headings,
                                 QWidget* parent)
    : QWidget(parent), m_row(impContab) {
  setObjectName("FrameImpFattFr");
  // The settings on the left, the modules' advance descriptions beside them at full height.
  auto* v = new QHBoxLayout(this);
  auto* f = new QFormLayout;
  EditBollo = edit(f, m_row, "EditBollo", "BOLLO", QStringLiteral("Bollo di"));
  EditImpMinBollo = edit(f, m_row, "EditImpMinBollo", "IMPMINBOLLO", QStringLiteral("per importi maggiori di"));
  CheckNoBollo = check(f, m_row, "CheckNoBollo", "NOBOLLO", QStringLiteral("Non includere il bollo in fattura"));
  CheckScontaBollo = check(f, m_row, "CheckScontaBollo", "SCONTABOLLO", QStringLiteral("Sconta il Bollo"));
  EditRA = edit(f, m_row, "EditRA", "RA", QStringLiteral("Aliquota R.A."));
  EditIVA = edit(f, m_row, "EditIVA", "IVA", QStringLiteral("Aliquota IVA"));
  ComboTipo = combo(f, m_row, "ComboTipo", "TIPO", QStringLiteral("Meccanismo tipico di fatturazione"),
                    {{0, "Fatture per acconto con fattura finale a saldo"}, {1, "Fattura le prestazioni fatte"}, {2, "Manuale"}});
  // A copy, so the extra entry does not show up in the estimate page's list.
  auto testo = kTestoCommon;
  testo << qMakePair(4, "Testo generico");
  ComboTesto = combo(f, m_row, "ComboTesto", "TESTO", QStringLiteral("Modalità di composizione del testo "), testo);
  ComboIntestazione = new QComboBox;
  ComboIntestazione->setObjectName("ComboIntestazione");
  if (headings) {
    // Opened before the first FillHeadings, which reads rows from an active dataset only.
    if (!headings->active()) headings->open();
    // A heading made, renamed or deleted while the settings are open is offered at once.
    m_headings = headings;
    const auto refill = [this] { FillHeadings(); };
    connect(headings, &ds::DataSet::dataSetChanged, this, refill);
    connect(headings, &ds::DataSet::rowsAppended, this, refill);
    connect(headings, &ds::DataSet::rowRemoved, this, refill);
    connect(headings, &ds::DataSet::rowChanged, this, refill);
  }
  // Called before the binding below, so the binding finds a list that is already filled. Without a
  // headings dataset the list holds just the blank entry.
  FillHeadings();
  ds::FieldBinder::bind(ComboIntestazione, m_row, "INTESTAZIONE");
  f->addRow(QStringLiteral("Intestazione fiscale predefinita"), ComboIntestazione);
  CheckLocalIntest = check(f, m_row, "CheckLocalIntest", "LOCAL_INTEST", QStringLiteral("Utilizza ultima intestazione fiscale selezionata"));
  EditNCopie = edit(f, m_row, "EditNCopie", "NCOPIEFATT", QStringLiteral("Copie da stampare"));
  CheckNoPrezzi = check(f, m_row, "CheckNoPrezzi", "NOPREZZI", QStringLiteral("Non memorizzare i singoli prezzi"));
  CheckNoSconto = check(f, m_row, "CheckNoSconto", "NOSCONTO", QStringLiteral("Nascondi lo sconto"));
  CheckPrestNulle = check(f, m_row, "CheckPrestNulle", "PRESTNULLE", QStringLiteral("Includi anche le prestazioni senza prezzo"));
  CheckFattOp = check(f, m_row, "CheckFattOp", "FATT_OP", QStringLiteral("Includi operatore (invisibile)"));
  // Hidden from the user but still bound to its field.
  CheckFattOp->hide();
  CheckBloccaNoCF = check(f, m_row, "CheckBloccaNoCF", "BLOCCANOCF", QStringLiteral("Blocca fatturazione su Anagrafiche Incomplete"));
  CheckBloccaClinNoCF = check(f, m_row, "CheckBloccaClinNoCF", "BLOCCACLINNOCF", QStringLiteral("Blocca \"Fatto\" su Anagrafiche Incomplete"));
  CheckNoCheckNumFatt = check(f, m_row, "CheckNoCheckNumFatt", "NOCHECKNUMFATT", QStringLiteral("Disabilita controllo numerazione fatture"));
  CheckNumFattBeforePost = check(f, m_row, "CheckNumFattBeforePost", "NUMFATT_BEFOREPOST", QStringLiteral("Numero di Fattura Assegnato al Salvataggio Fattura"));
  // These four are saved at the click; the page's other bound boxes have no such handler.
  for (QCheckBox* c : {CheckBloccaNoCF, CheckBloccaClinNoCF, CheckNoCheckNumFatt, CheckNumFattBeforePost}) postAtOnce(c, m_row);
  EditDataMinPrest = new ui::DateEdit;
  EditDataMinPrest->setObjectName("EditDataMinPrest");
  ds::FieldBinder::bind(EditDataMinPrest, m_row, "DATAMIN_PREST_FAT");
  f->addRow(QStringLiteral("Avverti quando si fattura prest minori del"), EditDataMinPrest);
  CheckCloseFattura = check(f, nullptr, "CheckCloseFattura", nullptr, QStringLiteral("Chiudi fattura dopo la stampa"));
  // The default, set before the handler is connected so that it is not written to the registry.
  // Localize replaces it when a stored value exists.
  CheckCloseFattura->setChecked(true);
  connect(CheckCloseFattura, &QCheckBox::toggled, this, [this](bool on) {
    // Localize sets the box from the registry; without this test the value just read would be
    // written straight back.
    if (m_loading) return;
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(kPrintKey), true)) r.WriteBool(QStringLiteral("closefattura"), on);
  });
  v->addLayout(f, 3);
  // Created even without a dataset; the table is then simply empty.
  cxGridListinoDef = new QTableView;
  cxGridListinoDef->setObjectName("cxGridListinoDef");
  if (listinoDef) {
    if (!listinoDef->active()) listinoDef->open();
    auto* model = new ds::DataSetModel(listinoDef, this);
    model->setColumns({"DESCR", "DESCRFTACC"});
    model->setColumnLabel("DESCR", QStringLiteral("Modulo"));
    model->setColumnLabel("DESCRFTACC", QStringLiteral("Descrizione per fatture d'acconto"));
    // The update statement below writes DESCRFTACC alone, so an edit of the module name would not
    // be stored. The flag is set on the dataset's own field, not just on this table.
    if (ds::Field* d = listinoDef->findField("DESCR")) d->setReadOnly(true);
    // LISTINODEF has no key: its one edited column is written by module.
    if (auto* sql = qobject_cast<ds::SqlDataSet*>(listinoDef); sql && sql->modifySQL().isEmpty())
      sql->setModifySQL(QStringLiteral("update LISTINODEF set DESCRFTACC = :DESCRFTACC where MODULO = :OLD_MODULO"));
    cxGridListinoDef->setModel(model);
    // Captions and descriptions whole: the module as wide as its names, the description the rest.
    cxGridListinoDef->setWordWrap(false);
    QHeaderView* h = cxGridListinoDef->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    h->resizeSections(QHeaderView::ResizeToContents);
    // The larger of the column's present width and what its caption and contents ask for, so
    // neither is cut.
    const int modules = std::max(h->sectionSize(0), h->sectionSizeHint(0));
    // Adds up row header, module column, second column's hint, both frame edges, a vertical scroll
    // bar and 4 pixels more. With 20, 120, 200, a frame of 1 and a bar of 16 the minimum is 20 +
    // 120 + 200 + 2 + 16 + 4 = 362.
    cxGridListinoDef->setMinimumWidth(cxGridListinoDef->verticalHeader()->sizeHint().width() + modules +
                                      h->sectionSizeHint(1) + 2 * cxGridListinoDef->frameWidth() +
                                      cxGridListinoDef->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  }
  // Stretch 3 for the settings and 2 for this table: spare width is shared in that proportion.
  v->addWidget(cxGridListinoDef, 2);
}

// Rebuilds the list from the headings and selects the row's choice again. It runs once from the
// constructor and then at each change the headings dataset announces, so it has to cope with being
// called at awkward moments.
void TFrameImpFattFr::FillHeadings() {
  // Rows still being typed wait for their post; a closed list keeps what it offered.
  if (!m_headings || !m_headings->active() || m_headings->isEditing()) {
    // The blank entry stands for no default heading. It is added even when the headings cannot be
    // read yet, so the list is never left without an entry.
    if (ComboIntestazione->count() == 0) ComboIntestazione->addItem(QString(), QString());
    return;
  }
  if (m_filling) return;  // the rows fetched below announce themselves
  m_filling = true;
  // Clears the flag on every way out, also when reading the rows throws; a flag left set would
  // block all later refills.
  const auto done = qScopeGuard([this] { m_filling = false; });
  // Clearing and refilling moves the current index. Unblocked, those signals would look like a
  // choice made by the user to whatever listens to the box, the field binding included.
  const QSignalBlocker quiet(ComboIntestazione);
  // The row's field decides when the row is open, since the list may not show the stored code yet.
  // Otherwise the present selection is kept.
  const QString chosen = m_row && m_row->active() ? m_row->fieldByName(QStringLiteral("INTESTAZIONE")).asString().trimmed()
                                                  : ComboIntestazione->currentData().toString();
  ComboIntestazione->clear();
  ComboIntestazione->addItem(QString(), QString());
  const int n = m_headings->recordCount();
  // Column positions are looked up once; valueAt then reads each row by number without moving the
  // headings' current row. The description is shown, and the trimmed code is the item data that
  // findData searches below.
  const int s = m_headings->fieldByName("SIGLA").index(), d = m_headings->fieldByName("DESCRIZIONE").index();
  for (int i = 0; i < n; ++i)
    ComboIntestazione->addItem(m_headings->valueAt(i, d).toString(), m_headings->valueAt(i, s).toString().trimmed());
  // findData gives -1 when the chosen heading no longer exists, and qMax turns that into 0, the
  // blank entry. As signals are blocked, this alone does not alter the row.
  ComboIntestazione->setCurrentIndex(qMax(0, ComboIntestazione->findData(chosen)));
}

void TFrameImpFattFr::Localize() {
  m_loading = true;
  settings::UserRegistry r;
  // Without a stored value the box keeps its state, which is checked after construction.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kPrintKey)) && r.ValueExists(QStringLiteral("closefattura")))
    CheckCloseFattura->setChecked(r.ReadBool(QStringLiteral("closefattura"), true));
  m_loading = false;
  // A blank SCONTABOLLO is turned into "0" and posted at once, so the field holds a definite value
  // from then on; a field that already has one is left alone. If the row was already in edit, its
  // other pending changes are posted too.
  if (m_row->active() && m_row->fieldByName("SCONTABOLLO").asString().trimmed().isEmpty()) {
    try {
      if (!m_row->isEditing()) m_row->edit();
      m_row->fieldByName("SCONTABOLLO").setAsString(QStringLiteral("0"));
      m_row->post();
    } catch (const lm::Error& e) {
      ui::error(e.message());
    }
  }
}

// ---------------------------------------------------------------- TFrameImpPrevFrm

TFrameImpPrevFrm::TFrameImpPrevFrm(ds::DataSet* impContab, ds::DataSet* impClinica, QWidget* parent)
    : QWidget(parent), m_contab(impContab) {
  setObjectName("FrameImpPrevFrm");
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  CheckNoPrezziP = check(f, m_contab, "CheckNoPrezziP", "NOPREZZIP", QStringLiteral("Non stampare i singoli prezzi"));
  CheckNoScontoP = check(f, m_contab, "CheckNoScontoP", "NOSCONTOP", QStringLiteral("Nascondi lo sconto"));
  CheckPrestNulleP = check(f, m_contab, "CheckPrestNulleP", "PRESTNULLEP", QStringLiteral("Includi anche le prestazioni senza prezzo"));
  auto testo = kTestoCommon;
  // Offered for estimates only; number 4 belongs to the invoice page's own entry.
  testo << qMakePair(5, "Raggruppa per prestazione/arcata");
  ComboTestoP = combo(f, m_contab, "ComboTestoP", "TESTOP", QStringLiteral("Modalità di composizione del testo "), testo);
  CheckStampaTestoPredef = check(f, m_contab, "CheckStampaTestoPredef", "STAMPATESTOPREDEF", QStringLiteral("Includi il testo generale dalla stampa"));
  // This switch lives in a different row from the others on the page. Without that row the box is
  // shown unbound and its state is not stored.
  CheckStamPrev2Doc = check(f, impClinica, "CheckStamPrev2Doc", "STAMPREV2DOC", QStringLiteral("Dopo la stampa del preventivo apri la gestione documenti"));
  if (impClinica) postAtOnce(CheckStamPrev2Doc, impClinica);
  CheckMemorizza = check(f, nullptr, "CheckMemorizza", nullptr, QStringLiteral("Dopo la stampa Esegui Memorizza  Preventivo"));
  // clicked and not toggled, so setting the box in Localize does not write config.ini.
  connect(CheckMemorizza, &QCheckBox::clicked, this, [this] { MemorizzaClick(); });
  v->addLayout(f);
  v->addWidget(new QLabel(QStringLiteral("Testo generale da inserire nella stampa del preventivo")));
  RichTestoPredef = new QTextEdit;
  RichTestoPredef->setObjectName("RichTestoPredef");
  // The text is changed through ModificaTesto alone, which saves the RTF; typing here would never
  // reach the field.
  RichTestoPredef->setReadOnly(true);
  v->addWidget(RichTestoPredef);
  ButtonModificaTesto = new QPushButton(QStringLiteral("Modifica testo"));
  ButtonModificaTesto->setObjectName("ButtonModificaTesto");
  ButtonModificaTesto->setToolTip(QStringLiteral("Modifica il testo da inserire nella stampa del preventivo"));
  v->addWidget(ButtonModificaTesto);
  connect(ButtonModificaTesto, &QPushButton::clicked, this, [this] { ModificaTesto(); });
  // The default editor, held in a member so that another function can take its place. The leading
  // :: picks the free function, as the member has the same name and would otherwise hide it.
  EditRichText = [this](QByteArray& rtf) { return ::EditRichText(rtf, {}, this); };
}

// Converts the field's RTF into the preview's document; while the dataset is closed the preview
// stays as it was.
void TFrameImpPrevFrm::showText() {
  if (m_contab->active()) richtext::ReadRtf(m_contab->fieldByName("TESTOPREDEFP").asBytes(), RichTestoPredef->document());
}

void TFrameImpPrevFrm::Localize() {
  // A missing entry reads as false, so storing the estimate after printing is off until the user
  // turns it on.
  CheckMemorizza->setChecked(OpenConfigIni()->ReadBool(QStringLiteral("preventivi"), QStringLiteral("memorizza"), false));
  showText();
}

void TFrameImpPrevFrm::MemorizzaClick() {
  OpenConfigIni()->WriteBool(QStringLiteral("preventivi"), QStringLiteral("memorizza"), CheckMemorizza->isChecked());
}

void TFrameImpPrevFrm::ModificaTesto() {
  // The editor works on this copy, so the field is untouched unless it reports a change by
  // returning true.
  QByteArray rtf = m_contab->fieldByName("TESTOPREDEFP").asBytes();
  if (!EditRichText || !EditRichText(rtf)) return;  // unchanged: the row stays as it is
  try {
    if (!m_contab->isEditing()) m_contab->edit();
    m_contab->fieldByName("TESTOPREDEFP").setAsBytes(rtf);
    m_contab->post();
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  // Reads the field again rather than showing the edited copy, so the preview follows what the row
  // holds, after a failed post as well.
  showText();
}

// ---------------------------------------------------------------- TimptestatahtmDlg

TimptestatahtmDlg::TimptestatahtmDlg(ds::DataSet* headings, QWidget* parent) : QDialog(parent) {
  // OK and Cancel here just end the dialog with their result; neither posts nor cancels the
  // headings row.
  setObjectName("imptestatahtmDlg");
  setWindowTitle(QStringLiteral("Intestazion in Html"));
  auto* v = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName("Memo1");
  Memo1->setToolTip(QStringLiteral("Es. HTML (es <b>Bold</b> <i>Italic</i>)"));
  ds::FieldBinder::bind(Memo1, headings, "TESTATA_HTM");
  auto* hint = new QLabel(QStringLiteral(" Per andare a capo in Html scrivere <br>"));
  // Plain text, so that the tag in the hint is shown as written and not taken for a line break.
  hint->setTextFormat(Qt::PlainText);
  LabelPreview = new QLabel;
  LabelPreview->setObjectName("LabelPreview");
  // Always treated as HTML, even with no tags in it. A line break typed in the memo therefore
  // counts as a blank, and "A", Enter, "B" previews as "A B" until a break tag is written.
  LabelPreview->setTextFormat(Qt::RichText);
  v->addWidget(Memo1);
  v->addWidget(hint);
  v->addWidget(LabelPreview);
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after the memo is bound, so text loaded by the binding before this point causes no
  // update; showEvent makes up for that.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { UpdatePreview(); });
}

void TimptestatahtmDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  UpdatePreview();
}

// The memo's plain text is the HTML source itself, passed to the label unchanged.
void TimptestatahtmDlg::UpdatePreview() { LabelPreview->setText(Memo1->toPlainText()); }
