// The practice's captions of the fields on the seven clinical panels: applied at
// creation, edited in a mode of their own (the bar PanelPers), stored in
// IMP_MODULE row 10, STRUCT_2.
#include "EsteticaEtichette.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include "DMShared.h"
#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

using estetica::TEtichette;

namespace {

// Lets a practice rename the captions of the clinical panels and put the form's own back. Creation
// first copies the form's captions into ADocLabelBack, then lays the stored ones over them.
// Opening the editing mode applies the stored set again, this time marking each control it
// changes, and hooks mouse presses. A press selects a control, typing in EditCtrl rewrites its
// caption at once, and saving stores the captions of the marked controls. Marks on the controls
// say what is personalised, while the same mark on EditCtrl says there are unsaved changes. Both
// are reset when the mode closes.
enum class Kind { LabeledEdit, AttachedLabel, Label, CheckBox, Memo, Combo, Other };

// The control's type decides, except that a QLabel is also compared with the EditLabel of each
// labeled edit under the same parent: a match makes it that edit's caption, otherwise it stands
// alone. The widget must have a parent when it is a label.
Kind kindOf(QWidget* c) {
  if (qobject_cast<TLabeledEdit*>(c)) return Kind::LabeledEdit;
  if (qobject_cast<QCheckBox*>(c)) return Kind::CheckBox;
  if (qobject_cast<QPlainTextEdit*>(c)) return Kind::Memo;
  if (qobject_cast<QComboBox*>(c)) return Kind::Combo;
  if (qobject_cast<QLabel*>(c)) {
    for (QObject* o : c->parentWidget()->children())
      if (auto* e = qobject_cast<TLabeledEdit*>(o); e && e->EditLabel == c) return Kind::AttachedLabel;
    return Kind::Label;
  }
  return Kind::Other;
}

// Finds the edit by the same sibling search as kindOf, so a label that kindOf calls AttachedLabel
// has an owner here; null for any other label.
TLabeledEdit* ownerOf(QWidget* attached) {
  for (QObject* o : attached->parentWidget()->children())
    if (auto* e = qobject_cast<TLabeledEdit*>(o); e && e->EditLabel == attached) return e;
  return nullptr;
}

// The widget showing a control's caption: a labeled edit's attached label, a check
// box or a label itself; none for other controls.
QWidget* captionWidget(QWidget* c) {
  switch (kindOf(c)) {
    case Kind::LabeledEdit: return static_cast<TLabeledEdit*>(c)->EditLabel;
    case Kind::CheckBox:
    case Kind::Label:
    case Kind::AttachedLabel: return c;
    default: return nullptr;
  }
}

// Null for memos, combos and other controls without a caption of their own: captionWidget gives
// null and both casts then fail.
QString caption(QWidget* c) {
  QWidget* w = captionWidget(c);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QCheckBox*>(w)) return b->text();
  return {};
}

void setCaption(QWidget* c, const QString& text) {
  QWidget* w = captionWidget(c);
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
    // Setting the text alone does not resize a label that no layout manages, so a longer caption
    // would be cut.
    l->adjustSize();
  } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
    b->setText(text);
  }
}

// A control's mark: 1 when its caption is personalised. Not "Tag": the weight
// field keeps its measurement line there.
int tag(const QObject* o) { return o->property("TagEtichetta").toInt(); }
// The mark is a dynamic property, so a control that was never marked reads as 0.
void setTag(QObject* o, int v) { o->setProperty("TagEtichetta", v); }

// The settings row of the captions, open while it lives: an edit left behind is
// cancelled.
struct RigaImpostazioni {
  ds::SqlDataSet* d;
  explicit RigaImpostazioni(ds::SqlDataSet* dataset) : d(dataset) { d->open(); }
  ~RigaImpostazioni() {
    // Reached with an edit open when a post has thrown or an early return left it; the row must
    // leave its editing state before the dataset closes.
    if (d->isEditing()) d->cancel();
    d->close();
  }
};

// The press handler of the editing mode: a press on a control (or on its inner
// editor, viewport or line) edits the control's caption.
class EtichettaFilter : public QObject {
public:
  // The window is the parent and deletes the filter, so one filter serves every opening of the
  // mode.
  EtichettaFilter(TCartelleEstetica& w) : QObject(&w), FW(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Only presses are intercepted; everything else reaches the control as usual.
    if (e->type() != QEvent::MouseButtonPress) return false;
    // The press may land on an inner widget, such as a memo's viewport, so the walk goes up
    // through the parents to the first one that attach marked.
    auto* c = qobject_cast<QWidget*>(o);
    while (c && !c->property("EtichettaControllo").toBool()) c = c->parentWidget();
    if (!c) return false;
    FW.EtichettaMouseDown(c);
    // The press is consumed here, so a check box is not toggled and a combo does not drop down
    // while captions are being edited.
    return true;
  }
  void attach(QWidget* c) {
    c->setProperty("EtichettaControllo", true);
    c->installEventFilter(this);
    // Mouse events go to the innermost widget, so the inner ones need the filter too. Those
    // created after this call are not covered.
    for (QWidget* inner : c->findChildren<QWidget*>()) inner->installEventFilter(this);
  }
  void detach(QWidget* c) {
    // An invalid QVariant removes the dynamic property.
    c->setProperty("EtichettaControllo", QVariant());
    c->removeEventFilter(this);
    for (QWidget* inner : c->findChildren<QWidget*>()) inner->removeEventFilter(this);
  }

private:
  TCartelleEstetica& FW;
};

// The direct children of the seven clinical panels.
QList<QWidget*> panelChildren(const std::array<FieldChild, 7>& panels) {
  QList<QWidget*> out;
  for (const FieldChild& p : panels)
    for (QObject* o : p.box()->children())
      if (auto* c = qobject_cast<QWidget*>(o)) out << c;
  return out;
}

// The controls whose caption is stored by their own name (attached labels go
// with their labeled edit).
bool personalisable(QWidget* c) {
  // Memos and combos are left out because their caption is a separate label, stored under that
  // label's name.
  const Kind k = kindOf(c);
  return k == Kind::LabeledEdit || k == Kind::CheckBox || k == Kind::Label;
}

TEtichette fromDoc(const QDomDocument& d) { return estetica::LeggiEtichette(d.toString()); }

}  // namespace

void TCartelleEstetica::BuildPanelPers() {
  PanelPers = new QFrame(this);
  PanelPers->setObjectName(QStringLiteral("PanelPers"));
  PanelPers->setFrameShape(QFrame::StyledPanel);
  auto* h = new QHBoxLayout(PanelPers);
  // Makes one button of the bar, its slot run under ui::RunGuarded, and returns it so that a
  // tooltip can be chained on.
  auto button = [this, h](const char* name, const char* text, auto slot) {
    auto* b = new QPushButton(QString::fromUtf8(text), PanelPers);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [slot] { ui::RunGuarded(QStringLiteral("Etichette campi"), slot); });
    h->addWidget(b);
    return b;
  };
  button("BtnChiudiPers", "Chiudi", [this] { ChiudiEtichette(); });
  button("BtnSalvaPers", "Salva", [this] { SalvaEtichette(); });
  button("BtnRipristinaPers", "Ripristina", [this] { RipristinaEtichette(); })
      ->setToolTip(QStringLiteral("Ripristina tutte le etichette al valori originali"));
  h->addWidget(new QLabel(QStringLiteral("Edichetta"), PanelPers));
  EditCtrl = new QLineEdit(PanelPers);
  EditCtrl->setObjectName(QStringLiteral("EditCtrl"));
  setTag(EditCtrl, 0);
  EditCtrl->setEnabled(false);
  h->addWidget(EditCtrl, 1);
  // textChanged also fires when code sets the text, so such code disables the box first and
  // EditCtrlChange ignores the signal.
  connect(EditCtrl, &QLineEdit::textChanged, this, [this] { EditCtrlChange(); });
  button("BtnOriginale", "R...", [this] { EtichettaOriginale(); })
      ->setToolTip(QStringLiteral("Ripristina il valore originale\ndel componente selezionato"));
  LabelValOrig = new QLabel(PanelPers);
  LabelValOrig->setObjectName(QStringLiteral("LabelValOrig"));
  h->addWidget(LabelValOrig, 1);
  PanelPers->hide();
  // The window's layout must exist before this is called.
  layout()->addWidget(PanelPers);
}

void TCartelleEstetica::ApplicaEtichette(bool inModifica) {
  // 1. The form's own captions, once.
  if (!inModifica) {
    // Taken before any stored caption is applied and never in the editing mode, when the screen
    // may already show personalised text that would pass for the original.
    TEtichette back;
    for (QWidget* c : panelChildren(listPanelClinica))
      if (personalisable(c) && !caption(c).isEmpty()) back.append({c->objectName(), caption(c)});
    ADocLabelBack.setContent(estetica::ScriviEtichette(back).isEmpty() ? QStringLiteral("<Estetica/>")
                                                                        : estetica::ScriviEtichette(back));
  }
  // 2. The settings row, made when missing.
  RigaImpostazioni riga(IBImpModule);
  // A new row holds no captions, so there is nothing to apply after making it.
  if (IBImpModule->isEmpty()) {
    IBImpModule->append();
    IBImpModule->post();
    return;
  }
  // 3.
  const QString stored = IBImpModule->fieldByName(QStringLiteral("STRUCT_2")).asString();
  if (stored.trimmed().isEmpty()) return;
  bool ok = true;
  const TEtichette labels = estetica::LeggiEtichette(stored, &ok);
  if (!ok)
    WriteLogLine(QStringLiteral("Medicina Estetica: etichette personalizzate illeggibili, non applicate"),
                 QStringLiteral("messaggi"));
  for (const auto& [name, text] : labels) {
    auto* c = findChild<QWidget*>(name);
    // A stored name that matches no widget, or one without a caption, is skipped.
    if (!c || !captionWidget(c)) continue;
    if (inModifica) setTag(c, 0);
    setCaption(c, text);
    // SalvaEtichette writes marked controls only, so without this mark a save would drop the
    // captions personalised earlier.
    if (inModifica) setTag(c, 1);
  }
}

void TCartelleEstetica::PersLabelExecute() {
  // 1.
  if (PazienteAperto()) {
    if (QAction* close = DmCommand("ActionChiudiAn")) close->trigger();
    // Lets pending events run, so that the check below sees the outcome of the close command.
    QCoreApplication::processEvents();
    if (PazienteAperto()) return;  // the user kept the patient open
  }
  // 2. - 3.
  ApplicaEtichette(true);
  PanelPers->show();
  LabelValOrig->clear();
  curCtrl = nullptr;
  EditCtrl->setEnabled(false);
  setTag(EditCtrl, 0);
  // 4.
  if (!FFiltroEtichette) FFiltroEtichette = new EtichettaFilter(*this);
  auto* filter = static_cast<EtichettaFilter*>(FFiltroEtichette);
  for (FieldChild& p : listPanelClinica) {
    // Qt sends no mouse events to disabled widgets, so the pages must be enabled for the filter to
    // see a press.
    if (p.tab) p.tab->setEnabled(true);
    for (QObject* o : p.box()->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (!c) continue;
      switch (kindOf(c)) {
        case Kind::LabeledEdit:
        case Kind::AttachedLabel: {
          filter->attach(c);
          // The mark is kept on the edit, not on its attached label, so the label is coloured from
          // here.
          if (kindOf(c) == Kind::LabeledEdit && tag(c) == 1) estetica::ColoraEtichetta(captionWidget(c), true);
          break;
        }
        case Kind::Label:
        case Kind::CheckBox:
          filter->attach(c);
          if (tag(c) == 1) estetica::ColoraEtichetta(c, true);
          break;
        case Kind::Memo:
        // Nothing to colour here: the label that serves as caption is met in this loop as a
        // control of its own.
        case Kind::Combo: filter->attach(c); break;
        case Kind::Other: break;
      }
    }
  }
}

void TCartelleEstetica::EtichettaMouseDown(QWidget* sender) {
  // Must come before the text is replaced below, or the new selection's caption would count as
  // typed by the user.
  EditCtrl->setEnabled(false);
  QString text;
  QWidget* target = nullptr;
  switch (kindOf(sender)) {
    // Mark and stored name belong to the edit, so a press on its label selects the edit.
    case Kind::AttachedLabel: target = ownerOf(sender); break;
    case Kind::LabeledEdit:
    case Kind::Label:
    case Kind::CheckBox: target = sender; break;
    case Kind::Memo:
    case Kind::Combo:
      // The caption is found by name: a memo called "Note" would use the label "LabelNote".
      target = findChild<QLabel*>(QStringLiteral("Label") + sender->objectName());
      if (!target) return;  // the edit box stays disabled
      break;
    case Kind::Other:
      EditCtrl->clear();
      curCtrl = nullptr;
      MostraValoreOriginale();
      return;
  }
  if (!target) return;
  curCtrl = target;
  EditCtrl->setText(caption(target));  // not a change: the box is disabled
  EditCtrl->setEnabled(true);
  MostraValoreOriginale();
}

void TCartelleEstetica::EditCtrlChange() {
  // Drops changes made by code, which happen with the box disabled, and those made with no control
  // selected.
  if (!EditCtrl->isEnabled() || !curCtrl) return;
  // The first change marks the control before asking for the original value, which is shown for
  // marked controls only.
  if (tag(curCtrl) == 0) {
    setTag(curCtrl, 1);
    MostraValoreOriginale();
  }
  setTag(curCtrl, 1);
  setTag(EditCtrl, 1);
  setCaption(curCtrl, EditCtrl->text());
  estetica::ColoraEtichetta(captionWidget(curCtrl), true);
}

void TCartelleEstetica::MostraValoreOriginale() {
  LabelValOrig->clear();
  // An unmarked control already shows its original caption, so the line stays blank.
  if (!curCtrl || tag(curCtrl) == 0 || ADocLabelBack.isNull()) return;
  const QString original = estetica::EtichettaDi(fromDoc(ADocLabelBack), curCtrl->objectName());
  if (!original.isNull()) LabelValOrig->setText(estetica::TestoValoreOriginale(original));
}

void TCartelleEstetica::EtichettaOriginale() {
  if (!curCtrl || tag(curCtrl) != 1) return;
  const QString original = estetica::EtichettaDi(fromDoc(ADocLabelBack), curCtrl->objectName());
  if (original.isNull()) return;
  if (!ui::confirm(QStringLiteral("Reimpostare il valore originale\r\r\n'%1'?").arg(original), ui::Button::No)) return;
  // The mark goes first, so that this caption is left out of the next save and
  // MostraValoreOriginale blanks its line.
  setTag(curCtrl, 0);
  EditCtrl->setEnabled(false);  // showing the default is not a change
  EditCtrl->setText(original);
  EditCtrl->setEnabled(true);
  // Done by hand because EditCtrlChange ignored the text set while the box was disabled.
  setCaption(curCtrl, original);
  estetica::ColoraEtichetta(captionWidget(curCtrl), false);
  // Going back to the original is itself a change still to be saved.
  setTag(EditCtrl, 1);
  MostraValoreOriginale();
}

void TCartelleEstetica::SalvaEtichette() {
  TEtichette labels;
  for (QWidget* c : panelChildren(listPanelClinica)) {
    if (tag(c) == 0 || !personalisable(c)) continue;
    const QString text = caption(c);
    // An emptied caption is not stored, so the form's own caption returns at the next creation.
    if (!text.isEmpty()) labels.append({c->objectName(), text});
  }
  RigaImpostazioni riga(IBImpModule);
  if (IBImpModule->isEmpty())
    IBImpModule->append();
  else
    IBImpModule->edit();
  ds::Field& f = IBImpModule->fieldByName(QStringLiteral("STRUCT_2"));
  // The field is replaced as a whole; with no personalised caption left it becomes null and
  // ApplicaEtichette applies nothing.
  if (labels.isEmpty())
    f.clear();
  else
    f.setAsString(estetica::ScriviEtichette(labels));
  try {
    IBImpModule->post();
  } catch (const std::exception& e) {
    // Nothing stored: the changes stay on screen, still to be saved.
    ui::showMessage(QStringLiteral("Impossibile salvare le etichette: %1").arg(QString::fromUtf8(e.what())));
    // EditCtrl keeps its mark, so closing still asks, and the row's destructor cancels the edit.
    return;
  }
  if (!labels.isEmpty())
    ui::showMessage(QStringLiteral("Attenzione. Rividere anche le stampe in funzione della personalizzazione fatta."));
  setTag(EditCtrl, 0);
}

void TCartelleEstetica::RipristinaEtichette() {
  if (!ui::confirm(QStringLiteral("Reimpostare tutti i valori originali delle etichette?"), ui::Button::No)) return;
  if (!ui::confirm(QStringLiteral(" Tutte l'attuale personalizzaione verrà persa. Sei sicuro di voler continuare?"),
                   ui::Button::No))
    return;
  RigaImpostazioni riga(IBImpModule);
  if (!IBImpModule->isEmpty()) {
    IBImpModule->edit();
    IBImpModule->fieldByName(QStringLiteral("STRUCT_2")).clear();
    try {
      IBImpModule->post();
    } catch (const std::exception& e) {
      ui::showMessage(QStringLiteral("Impossibile ripristinare le etichette: %1").arg(QString::fromUtf8(e.what())));
      // The screen is untouched so far, so after a failure the captions and the mode stay as they
      // were.
      return;
    }
  }
  // Cleared so that ChiudiEtichette, called at the end, closes without asking about unsaved
  // changes.
  setTag(EditCtrl, 0);
  const TEtichette back = fromDoc(ADocLabelBack);
  for (QWidget* c : panelChildren(listPanelClinica)) {
    // Relies on the marks, so this loop must run before ChiudiEtichette resets them.
    if (tag(c) != 1) continue;
    const QString original = estetica::EtichettaDi(back, c->objectName());
    if (!original.isNull()) setCaption(c, original);
  }
  ChiudiEtichette();
}

bool TCartelleEstetica::ChiudiEtichette() {
  // A refusal returns before anything is touched, and the mode goes on with its marks and
  // selection.
  if (tag(EditCtrl) == 1 && !ui::confirm(QStringLiteral("Chiudere senza salvare?"), ui::Button::No)) return false;
  PanelPers->hide();
  auto* filter = static_cast<EtichettaFilter*>(FFiltroEtichette);
  for (FieldChild& p : listPanelClinica) {
    // The pages were enabled only for the editing mode, which runs with no patient open.
    if (p.tab) p.tab->setEnabled(false);
    for (QObject* o : p.box()->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (!c) continue;
      // The filter is null when the mode was never opened.
      if (filter) filter->detach(c);
      setTag(c, 0);
      if (QWidget* cap = captionWidget(c)) estetica::ColoraEtichetta(cap, false);
    }
  }
  curCtrl = nullptr;
  // Disabled before clearing, so the emptied box does not count as an edit.
  EditCtrl->setEnabled(false);
  EditCtrl->clear();
  setTag(EditCtrl, 0);
  LabelValOrig->clear();
  return true;
}
