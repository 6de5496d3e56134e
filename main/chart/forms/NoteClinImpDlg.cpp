/*
 * Edits the mask document held in ADoc and writes it back to the mask row. The first showing runs
 * Carica, which builds one button per mask; a click on a button loads that mask into the editors,
 * and Modifica then opens them for typing. Salva gathers the edits into ADoc, and store() writes
 * the whole document; Nuovo and Elimina store at once, while Sposta waits for Salva. Three flags
 * steer this: isLoading mutes the change handlers while code fills the widgets, isEditing locks
 * the selection, and isDirty decides whether closing must ask or save.
 */
#include "NoteClinImpDlg.h"

#include <QAction>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "LookupImpDlg.h"
#include "Prompter.h"
#include "RecordButtons.h"
#include "RecordMasks.h"
#include "SqlDataSet.h"

namespace {

// Asked by both Chiudi and done(), with No as the default answer, so a hasty Enter keeps the
// changes.
const QString kDirtyQuestion = QStringLiteral("I dati sono stati variati. Chiudere senza salvare?");
const QString kXmlFilter = QStringLiteral("*.xml (*.xml)");

}  // namespace

TNoteClinImpDlg::TNoteClinImpDlg(QWidget* parent, ds::DataSet* imp) : QDialog(parent), ds(imp) {
  setObjectName(QStringLiteral("TNoteClinImpDlg"));
  setWindowTitle(QStringLiteral("Personalizzazione maschere dati"));
  resize(640, 460);
  // Gives ADoc a valid document before Carica has read the stored one.
  ADoc = chart::EmptyMasks();

  auto* main = new QHBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  AdvPanelElettro = new QWidget;
  AdvPanelElettro->setObjectName(QStringLiteral("AdvPanelElettro"));
  auto* column = new QVBoxLayout(AdvPanelElettro);
  column->setContentsMargins(3, 3, 3, 3);
  column->setSpacing(3);
  column->addStretch(1);
  scroll->setWidget(AdvPanelElettro);
  scroll->setWidgetResizable(true);
  scroll->setMinimumWidth(170);
  main->addWidget(scroll);

  auto* right = new QVBoxLayout;
  main->addLayout(right, 1);
  auto* sizes = new QFormLayout;
  SpinLarghezza = new QSpinBox(this);
  SpinLarghezza->setObjectName(QStringLiteral("SpinLarghezza"));
  // A spin box clamps what it is given: a width of 200 would show as 150, and Salva would then
  // write 150.
  SpinLarghezza->setRange(70, 150);
  SpinAltezza = new QSpinBox(this);
  SpinAltezza->setObjectName(QStringLiteral("SpinAltezza"));
  SpinAltezza->setRange(18, 60);
  sizes->addRow(QStringLiteral("Larghezza"), SpinLarghezza);
  sizes->addRow(QStringLiteral("Altezza"), SpinAltezza);
  right->addLayout(sizes);
  connect(SpinLarghezza, qOverload<int>(&QSpinBox::valueChanged), this, [this](int w) {
    // Carica and Chiudi set the spin boxes from the document; without this test a plain load would
    // count as a change.
    if (isLoading) return;
    AdvPanelElettro->setMinimumWidth(w);
    markDirty();
  });
  connect(SpinAltezza, qOverload<int>(&QSpinBox::valueChanged), this, [this](int h) {
    if (isLoading) return;
    for (QPushButton* b : buttons()) b->setFixedHeight(h);
    markDirty();
  });

  GroupEdit = new QGroupBox(QStringLiteral("Titolo"), this);
  GroupEdit->setObjectName(QStringLiteral("GroupEdit"));
  auto* form = new QFormLayout(GroupEdit);
  EditTitolo = new QLineEdit(GroupEdit);
  EditTitolo->setObjectName(QStringLiteral("EditTitolo"));
  EditSuggerimento = new QLineEdit(GroupEdit);
  EditSuggerimento->setObjectName(QStringLiteral("EditSuggerimento"));
  MemoCampi = new QPlainTextEdit(GroupEdit);
  MemoCampi->setObjectName(QStringLiteral("MemoCampi"));
  form->addRow(QStringLiteral("Titolo"), EditTitolo);
  form->addRow(QStringLiteral("Suggerimento"), EditSuggerimento);
  form->addRow(QStringLiteral("Campi"), MemoCampi);
  right->addWidget(GroupEdit, 1);
  // textEdited fires for typing but not for setText, so loadMask does not come through here. The
  // typed title is kept on the button itself, and Salva reads it from there.
  connect(EditTitolo, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (curbtn) curbtn->setText(t);
    markDirty();
  });
  connect(EditSuggerimento, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (curbtn) curbtn->setToolTip(t);
    markDirty();
  });
  // Unlike textEdited above, textChanged also fires when loadMask fills the memo, hence the
  // isLoading test.
  connect(MemoCampi, &QPlainTextEdit::textChanged, this, [this] {
    if (!isLoading && isEditing) markDirty();
  });

  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text, const QString& hint = QString()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Push buttons in a dialog are auto-default by default, so Enter in a title field would press
    // one of them.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  BtnSu = button("BtnSu", QStringLiteral("S"), QStringLiteral("Su"));
  BtnGiu = button("BtnGiu", QStringLiteral("G"), QStringLiteral("Giu"));
  BtnNuovo = button("BtnNuovo", QStringLiteral("Nuovo"), QStringLiteral("Nuova maschera dati"));
  BtnModifica = button("BtnModifica", QStringLiteral("Modifica"));
  BtnSalva = button("BtnSalva", QStringLiteral("Salva"));
  BtnChiudi = button("BtnChiudi", QStringLiteral("Chiudi"));
  BtnElimina = button("BtnElimina", QStringLiteral("Elimina"));
  right->addLayout(bar);
  auto* bar2 = new QHBoxLayout;
  BtnValori = new QPushButton(QStringLiteral("Valori  Campi"), this);
  BtnValori->setObjectName(QStringLiteral("BtnValori"));
  BtnTipici = new QPushButton(QStringLiteral("Dati tipici"), this);
  BtnTipici->setObjectName(QStringLiteral("BtnTipici"));
  BtnOpzioni = new QToolButton(this);
  BtnOpzioni->setObjectName(QStringLiteral("BtnOpzioni"));
  BtnOpzioni->setText(QStringLiteral("Opzioni"));
  BtnOpzioni->setToolTip(QStringLiteral("Importa/Esporta Struttura Dati"));
  BtnOpzioni->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(BtnOpzioni);
  ActionImporta = menu->addAction(QStringLiteral("Importa Struttura"));
  ActionImporta->setObjectName(QStringLiteral("ActionImporta"));
  ActionEsporta = menu->addAction(QStringLiteral("Esporta Struttura"));
  ActionEsporta->setObjectName(QStringLiteral("ActionEsporta"));
  BtnOpzioni->setMenu(menu);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  for (QPushButton* b : {BtnValori, BtnTipici, BtnOk, BtnCancel}) b->setAutoDefault(false);
  bar2->addWidget(BtnValori);
  bar2->addWidget(BtnTipici);
  bar2->addWidget(BtnOpzioni);
  bar2->addStretch(1);
  bar2->addWidget(BtnOk);
  bar2->addWidget(BtnCancel);
  right->addLayout(bar2);

  connect(BtnNuovo, &QPushButton::clicked, this, &TNoteClinImpDlg::Nuovo);
  connect(BtnModifica, &QPushButton::clicked, this, &TNoteClinImpDlg::Modifica);
  connect(BtnSalva, &QPushButton::clicked, this, &TNoteClinImpDlg::Salva);
  connect(BtnChiudi, &QPushButton::clicked, this, &TNoteClinImpDlg::Chiudi);
  connect(BtnElimina, &QPushButton::clicked, this, &TNoteClinImpDlg::Elimina);
  connect(BtnSu, &QPushButton::clicked, this, [this] { Sposta(true); });
  connect(BtnGiu, &QPushButton::clicked, this, [this] { Sposta(false); });
  connect(BtnValori, &QPushButton::clicked, this, [this] { ValoriCampi(0); });
  connect(BtnTipici, &QPushButton::clicked, this, [this] { ValoriCampi(1); });
  connect(ActionImporta, &QAction::triggered, this, &TNoteClinImpDlg::Importa);
  connect(ActionEsporta, &QAction::triggered, this, &TNoteClinImpDlg::Esporta);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Needs all the buttons to exist already. With no mask selected yet, this also leaves Modifica
  // disabled.
  setEditing(false);
}

QList<QPushButton*> TNoteClinImpDlg::buttons() const { return RecordButtons(AdvPanelElettro); }

void TNoteClinImpDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Later showings keep the document and the selection. Carica sets m_loaded first, so a failed
  // load is not tried again at the next showing.
  if (!m_loaded) Carica();
}

void TNoteClinImpDlg::markDirty() {
  if (isLoading) return;
  isDirty = true;
  // The size boxes lie outside GroupEdit and can change without Modifica; a selected mask is then
  // enough to enable Salva.
  BtnSalva->setEnabled(isEditing || curbtn);
}

// Reads the stored document, rebuilds the buttons and selects the first one. isLoading must be
// cleared on the error path too, or every later edit would be ignored by markDirty.
void TNoteClinImpDlg::Carica() {
  m_loaded = true;
  isLoading = true;
  curbtn = nullptr;
  try {
    ADoc = LoadRecordButtons(AdvPanelElettro, *ds, true, [this](QPushButton* b) { Seleziona(b); }, {});
  } catch (const std::exception& e) {
    isLoading = false;
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  SpinAltezza->setValue(chart::ButtonHeight(ADoc));
  SpinLarghezza->setValue(chart::PanelWidth(ADoc));
  isLoading = false;
  // Must come before Seleziona, which does nothing while isEditing is set.
  setEditing(false);
  const QList<QPushButton*> all = buttons();
  if (!all.isEmpty()) Seleziona(all.first());
}

// Builds the buttons again from ADoc. The selection is carried over by its MaskTag rather than by
// pointer; when no button has that tag any more, curbtn stays null.
void TNoteClinImpDlg::rebuild() {
  const int tag = curbtn ? curbtn->property("MaskTag").toInt() : 0;
  BuildRecordButtons(AdvPanelElettro, ADoc, true, [this](QPushButton* b) { Seleziona(b); });
  // Height and width come from the spin boxes, not from ADoc, so a size changed but not yet saved
  // survives the rebuild.
  for (QPushButton* b : buttons()) b->setFixedHeight(SpinAltezza->value());
  AdvPanelElettro->setMinimumWidth(SpinLarghezza->value());
  curbtn = nullptr;
  for (QPushButton* b : buttons())
    if (b->property("MaskTag").toInt() == tag) curbtn = b;
}

// The one place that switches between browsing and editing. Opzioni, OK and Annulla are left alone
// and work in both states. Salva needs a pending change as well, so it stays disabled right after
// Modifica on an unchanged mask.
void TNoteClinImpDlg::setEditing(bool on) {
  isEditing = on;
  BtnNuovo->setEnabled(!on);
  BtnModifica->setEnabled(!on && curbtn);
  for (QPushButton* b : {BtnElimina, BtnChiudi, BtnValori, BtnTipici}) b->setEnabled(on);
  BtnSalva->setEnabled(on && isDirty);
  GroupEdit->setEnabled(on);
  BtnSu->setVisible(on);
  BtnGiu->setVisible(on);
  updateMoveButtons();
}

void TNoteClinImpDlg::updateMoveButtons() {
  const QList<QPushButton*> all = buttons();
  // Without a selection the index is -1 and both buttons are disabled. With three masks, index 0
  // allows Giu alone, 1 allows both and 2 allows Su alone.
  const int i = curbtn ? int(all.indexOf(curbtn.data())) : -1;
  BtnSu->setEnabled(i > 0);
  BtnGiu->setEnabled(i >= 0 && i < all.size() - 1);
}

// Fills the editors from ADoc under isLoading. The button takes title and tooltip from the same
// element, because Salva reads those two from the button and the fields from the memo: both sides
// must start from the same mask.
void TNoteClinImpDlg::loadMask() {
  isLoading = true;
  const int tag = curbtn ? curbtn->property("MaskTag").toInt() : 0;
  const QDomElement e = chart::MaskButton(ADoc, tag);
  EditTitolo->setText(chart::MaskTitle(e));
  EditSuggerimento->setText(e.attribute(QStringLiteral("Hint")));
  MemoCampi->setPlainText(chart::MaskFields(e).join(QLatin1Char('\n')));
  GroupEdit->setTitle(curbtn ? QStringLiteral("Titolo (ID=%1)").arg(tag) : QStringLiteral("Titolo"));
  if (curbtn) {
    curbtn->setText(chart::MaskTitle(e));
    curbtn->setToolTip(e.attribute(QStringLiteral("Hint")));
  }
  isLoading = false;
}

void TNoteClinImpDlg::Seleziona(QPushButton* b) {
  // While a mask is being edited, clicks on other buttons are ignored; otherwise loadMask would
  // overwrite the text being typed.
  if (isEditing) return;
  curbtn = b;
  loadMask();
  BtnModifica->setEnabled(true);
  updateMoveButtons();
}

void TNoteClinImpDlg::Modifica() {
  if (!curbtn) {
    ui::showMessage(QStringLiteral("Selezionare un bottone"));
    return;
  }
  setEditing(true);
}

// Writes the whole of ADoc. The dataset is closed and reopened on the mask row's ID, since the
// caller may have left it on another row, and it ends closed. A failure cancels the pending edit
// and is thrown again, so that each caller can show it and undo its own change to ADoc.
void TNoteClinImpDlg::store() {
  auto* sql = qobject_cast<ds::SqlDataSet*>(ds);
  ds->close();
  if (sql) sql->setParam(QStringLiteral("ID"), chart::kRecordMasksId);
  ds->open();
  try {
    chart::StoreMaskDocument(*ds, chart::MasksText(ADoc));
  } catch (...) {
    if (ds->isEditing()) ds->cancel();
    ds->close();
    throw;
  }
  ds->close();
}

// Gathers the edits of the selected mask, plus the panel size, into ADoc and stores it. isDirty is
// cleared after a successful store; on error it stays set and Salva can be pressed again.
void TNoteClinImpDlg::Salva() {
  if (!curbtn) return;
  chart::SetPanelSize(ADoc, SpinLarghezza->value(), SpinAltezza->value());
  QDomElement e = chart::MaskButton(ADoc, curbtn->property("MaskTag").toInt());
  if (e.isNull()) return;
  // Title and tooltip come from the button, where the textEdited handlers put them, and Top from
  // the property that Sposta keeps up to date.
  chart::SetMaskTitle(e, curbtn->text());
  e.setAttribute(QStringLiteral("Top"), curbtn->property("Top").toInt());
  e.setAttribute(QStringLiteral("Hint"), curbtn->toolTip());
  // Blank lines are dropped: "Peso", "", "Altezza" gives two labels. The trim serves the test
  // alone, so a label keeps its own spaces.
  QStringList labels;
  for (const QString& l : chart::SplitLines(MemoCampi->toPlainText()))
    if (!l.trimmed().isEmpty()) labels << l;
  chart::SetMaskFields(e, labels);
  try {
    store();
  } catch (const std::exception& ex) {
    ui::error(QString::fromUtf8(ex.what()));
    return;
  }
  isDirty = false;
  BtnSalva->setEnabled(false);
}

// Leaves the editing state. With pending changes the operator must confirm, and ADoc is then read
// again from the database, since Sposta has already altered the copy in memory.
void TNoteClinImpDlg::Chiudi() {
  if (isDirty) {
    if (ui::messageDlg(kDirtyQuestion, ui::Kind::Warning, {ui::Button::Yes, ui::Button::No}, ui::Button::No) !=
        ui::Button::Yes)
      return;
    // The changes go: the document as stored.
    QString text;
    try {
      auto* sql = qobject_cast<ds::SqlDataSet*>(ds);
      ds->close();
      if (sql) sql->setParam(QStringLiteral("ID"), chart::kRecordMasksId);
      ds->open();
      text = ds->isEmpty() ? QString() : ds->fieldByName(QStringLiteral("STRUCT_2")).asString();
      ds->close();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    QDomDocument stored;
    // ADoc is replaced only by a text that parses.
    if (chart::ParseMasks(text, stored)) ADoc = stored;
    isDirty = false;
    isLoading = true;
    SpinAltezza->setValue(chart::ButtonHeight(ADoc));
    SpinLarghezza->setValue(chart::PanelWidth(ADoc));
    isLoading = false;
    rebuild();
    loadMask();
  }
  setEditing(false);
}

// The new mask is stored before anything is typed, so a later Chiudi without saving does not
// remove it. If the store fails, it is taken out of ADoc again.
void TNoteClinImpDlg::Nuovo() {
  const QDomElement e = chart::AppendNewMask(ADoc);
  try {
    store();
  } catch (const std::exception& ex) {
    chart::RemoveMask(ADoc, chart::MaskTag(e));
    ui::error(QString::fromUtf8(ex.what()));
    return;
  }
  rebuild();
  // rebuild() has selected the former mask again; the new one is picked here by its tag before its
  // texts are loaded.
  for (QPushButton* b : buttons())
    if (b->property("MaskTag").toInt() == chart::MaskTag(e)) curbtn = b;
  loadMask();
  Modifica();
}

// Moves the mask in ADoc, in memory, until Salva. The move can change the Top of other masks too,
// so every button is refreshed before sorting. Without that, Salva would write the selected
// button's old Top back over the move.
void TNoteClinImpDlg::Sposta(bool up) {
  if (!curbtn || !isEditing) return;
  const int tag = curbtn->property("MaskTag").toInt();
  if (!chart::MoveMask(ADoc, tag, up)) return;
  for (QPushButton* b : buttons())
    b->setProperty("Top", chart::MaskTop(chart::MaskButton(ADoc, b->property("MaskTag").toInt())));
  SortRecordButtons(AdvPanelElettro);
  isDirty = true;
  BtnSalva->setEnabled(true);
  updateMoveButtons();
}

void TNoteClinImpDlg::Elimina() {
  if (!curbtn) return;
  if (!ui::confirm(QStringLiteral("Eliminare la maschera dati %1?").arg(curbtn->text()), ui::Button::No)) return;
  const int tag = curbtn->property("MaskTag").toInt();
  // A deep clone is needed: copies of a QDomDocument share their nodes, so a plain copy would lose
  // the mask as well and could not restore it after a failed store.
  const QDomDocument before = ADoc.cloneNode(true).toDocument();
  chart::RemoveMask(ADoc, tag);
  try {
    store();
  } catch (const std::exception& ex) {
    ADoc = before;
    ui::error(QString::fromUtf8(ex.what()));
    return;
  }
  curbtn = nullptr;
  rebuild();
  isLoading = true;
  EditTitolo->clear();
  EditSuggerimento->clear();
  MemoCampi->clear();
  GroupEdit->setTitle(QStringLiteral("Titolo"));
  isLoading = false;
  isDirty = false;
  setEditing(false);
}

void TNoteClinImpDlg::ValoriCampi(int page) {
  if (!curbtn) return;
  // The dialog receives ADoc, not the editors, so labels still in the memo must be saved into it
  // first.
  if (isDirty) Salva();
  TLookupImpDlg dlg(this, ADoc, curbtn->property("MaskTag").toInt());
  dlg.SetPage(page);
  if (dlg.exec() == QDialog::Accepted && dlg.isDirtyDB) {
    try {
      store();
    } catch (const std::exception& ex) {
      ui::error(QString::fromUtf8(ex.what()));
    }
  }
}

// Writes ADoc as it stands in memory. "maschere" becomes "maschere.xml", while a name ending in
// ".XML" is kept. QSaveFile replaces the target at commit(), so a failed write leaves an existing
// file as it was.
void TNoteClinImpDlg::Esporta() {
  const QString file = ui::saveFileName(QStringLiteral("Registrazioni Varie.xml"), kXmlFilter);
  if (file.isEmpty()) return;
  const QString name = file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xml");
  QSaveFile out(name);
  if (!out.open(QIODevice::WriteOnly) || out.write(chart::MasksText(ADoc).toUtf8()) < 0 || !out.commit())
    ui::error(QStringLiteral("Impossibile scrivere il file %1").arg(name));
}

void TNoteClinImpDlg::Importa() {
  const QString file = ui::openFileName(QString(), kXmlFilter);
  if (file.isEmpty()) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file %1").arg(file));
    return;
  }
  const QString text = QString::fromUtf8(in.readAll());
  QDomDocument doc;
  QString why;
  // The text is parsed before ADoc or the database is touched, so a bad file changes nothing.
  if (!chart::ParseMasks(text, doc, &why)) {
    ui::error(why);
    return;
  }
  ADoc = doc;
  try {
    // The text as it was read, whole.
    auto* sql = qobject_cast<ds::SqlDataSet*>(ds);
    ds->close();
    if (sql) sql->setParam(QStringLiteral("ID"), chart::kRecordMasksId);
    ds->open();
    chart::StoreMaskDocument(*ds, text);
    ds->close();
  } catch (const std::exception& ex) {
    ui::error(QString::fromUtf8(ex.what()));
    return;
  }
  // Ends the editing state even when the load in Carica fails and returns early.
  setEditing(false);
  Carica();
  isDirty = true;
}

// OK, Annulla, Esc and the window's close button all end here. Returning without calling
// QDialog::done keeps the dialog open.
void TNoteClinImpDlg::done(int r) {
  if (r == QDialog::Accepted) {
    if (isDirty) Salva();  // as "Salva": nothing is written without a selected mask
  } else if (isDirty && ui::messageDlg(kDirtyQuestion, ui::Kind::Warning, {ui::Button::Yes, ui::Button::No},
                                       ui::Button::No) != ui::Button::Yes) {
    return;
  }
  QDialog::done(r);
}
