/*
 * Edits one line of text together with a style string that covers the whole line. The dialog holds
 * two strings, the line's own style and the default one, and an empty own style means that the
 * default applies. Most style commands go through Cambia, which changes the own string, restyles
 * the memo, refreshes the buttons and marks the line dirty. ApriEditorLinea fills the dialog
 * before running it and copies the results back on acceptance, so a cancelled edit leaves the
 * chart's line as it was.
 */
#include "EsteticaHtmlEdit.h"

#include <QAction>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "EsteticaDialogs.h"
#include "EsteticaDiario.h"
#include "EsteticaDlg.h"
#include "Prompter.h"

std::function<bool(QFont&, QColor&, QWidget*)> THtmlEditFrm::ScegliCarattere = [](QFont& font, QColor&, QWidget* parent) {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, font, parent, QStringLiteral("Carattere"));
  if (ok) font = f;
  return ok;
};

THtmlEditFrm::THtmlEditFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HtmlEditFrm"));
  setWindowTitle(QStringLiteral("Editor"));
  resize(520, 260);
  auto* v = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  v->addLayout(bar);
  auto tool = [this, bar](const char* name, const char* text, bool checkable) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(text));
    b->setCheckable(checkable);
    bar->addWidget(b);
    return b;
  };
  BtnGrassetto = tool("BtnGrassetto", "Grassetto", true);
  BtnCorsivo = tool("BtnCorsivo", "Corsivo", true);
  BtnSottolineato = tool("BtnSottolineato", "Sottolineato", true);
  BtnColoreCarattere = tool("BtnColoreCarattere", "Colore Carattere", false);
  BtnColoreSfondo = tool("BtnColoreSfondo", "Colore Sfondo", false);
  ActionCarattere = new QAction(QStringLiteral("Carattere"), this);
  ActionCarattere->setObjectName(QStringLiteral("ActionCarattere"));
  ActionCarattere->setToolTip(QStringLiteral("Scegli Carattere"));
  BtnCarattere = tool("BtnCarattere", "Scegli Carattere", false);
  // A default action gives the button its own text and tooltip and receives the button's clicks,
  // so the connection further down is made on the action, not on the button.
  BtnCarattere->setDefaultAction(ActionCarattere);
  BtnPredefinito = tool("BtnPredefinito", "★", false);
  BtnPredefinito->setToolTip(QStringLiteral("Imposta il corrente\r\ncome stile predefinito"));
  BtnRimuoviStile = tool("BtnRimuoviStile", "Rimuovi stile", false);
  bar->addStretch(1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QPalette pal = Memo1->palette();
  pal.setColor(QPalette::Base, palette().color(QPalette::Base));
  Memo1->setPalette(pal);
  Memo1->setFont(QFont(QStringLiteral("Arial")));
  v->addWidget(Memo1, 1);
  auto* bottom = new QHBoxLayout;
  v->addLayout(bottom);
  bottom->addStretch(1);
  BtnSalva = new QPushButton(QStringLiteral("Salva ed esci"), this);
  BtnSalva->setObjectName(QStringLiteral("BtnSalva"));
  BtnSalva->setToolTip(QStringLiteral("Salva"));
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  bottom->addWidget(BtnSalva);
  bottom->addWidget(BtnAnnulla);

  // setPlainText also emits textChanged. While isLoading holds, filling the memo before the dialog
  // is shown therefore does not count as a user's edit.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    if (!isLoading) isDirtyLinea = true;
  });
  connect(BtnGrassetto, &QToolButton::clicked, this, [this] { Grassetto(); });
  connect(BtnCorsivo, &QToolButton::clicked, this, [this] { Corsivo(); });
  connect(BtnSottolineato, &QToolButton::clicked, this, [this] { Sottolineato(); });
  connect(BtnColoreCarattere, &QToolButton::clicked, this, [this] { ColoreCarattere(); });
  connect(BtnColoreSfondo, &QToolButton::clicked, this, [this] { ColoreSfondo(); });
  connect(ActionCarattere, &QAction::triggered, this, [this] { Carattere(); });
  connect(BtnPredefinito, &QToolButton::clicked, this, [this] { StilePredefinito(); });
  connect(BtnRimuoviStile, &QToolButton::clicked, this, [this] { RimuoviStile(); });
  connect(BtnSalva, &QPushButton::clicked, this, &QDialog::accept);
  // Connected to the override, so Annulla asks about unsaved changes. Esc and the window's close
  // button reach the same virtual reject().
  connect(BtnAnnulla, &QPushButton::clicked, this, &THtmlEditFrm::reject);
}

// Finishes the loading at the first show, once the caller has set both strings and the text; later
// shows return early. The two flags are cleared last, so nothing the styling triggers in the memo
// can leave the line marked as changed.
void THtmlEditFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!isLoading) return;
  UpdateButtons();
  estetica::ApplicaStile(Memo1, StrTagHtm, StrTagHtmPref);
  isLoading = false;
  isDirtyLinea = false;
}

void THtmlEditFrm::reject() {
  if (isDirtyLinea && !ui::confirm(QStringLiteral("I dati sono stati variati. Vuoi usire senza salvare?"), ui::Button::No))
    return;
  QDialog::reject();
}

// The callers pass the tag with its own length, for example 3 for "<B>".
void THtmlEditFrm::SetTag(const QString& tag, int len) { estetica::SetTag(StrTagHtm, tag, len); }

// Clicking a checkable button flips it by itself, so its state is set again here from the string
// in force. The search is case-sensitive: "<b>" would not light Grassetto. setChecked does not
// emit clicked, so no command is run again.
void THtmlEditFrm::UpdateButtons() {
  const QString& s = StrTagHtm.isEmpty() ? StrTagHtmPref : StrTagHtm;
  BtnGrassetto->setChecked(s.contains(QLatin1String("<B>")));
  BtnCorsivo->setChecked(s.contains(QLatin1String("<I>")));
  BtnSottolineato->setChecked(s.contains(QLatin1String("<U>")));
}

void THtmlEditFrm::Applica() { estetica::ApplicaStile(Memo1, StrTagHtm, StrTagHtmPref); }

// Copies the default into an empty own style before the change, so that the change adds to what
// the user sees. With no own style and a default of "<B>", Corsivo starts from "<B>"; without the
// copy it would start from nothing and the line would lose the default's bold.
void THtmlEditFrm::Cambia(const std::function<void()>& change) {
  if (StrTagHtm.isEmpty() && !StrTagHtmPref.isEmpty()) StrTagHtm = StrTagHtmPref;
  change();
  Applica();
  UpdateButtons();
  isDirtyLinea = true;
}

void THtmlEditFrm::Grassetto() {
  Cambia([this] { SetTag(QStringLiteral("<B>"), 3); });
}

void THtmlEditFrm::Corsivo() {
  Cambia([this] { SetTag(QStringLiteral("<I>"), 3); });
}

void THtmlEditFrm::Sottolineato() {
  Cambia([this] { SetTag(QStringLiteral("<U>"), 3); });
}

// The colour passed in is the one on screen and is replaced by the chosen one. Cancelling leaves
// the style string and the dirty flag alone.
void THtmlEditFrm::ColoreCarattere() {
  QColor c = Memo1->palette().color(QPalette::Text);
  if (!TCartelleEstetica::ChooseColour(c, this)) {
    UpdateButtons();
    return;
  }
  Cambia([this, c] { estetica::ImpostaColore(StrTagHtm, QStringLiteral("<C>"), c); });
}

void THtmlEditFrm::ColoreSfondo() {
  QColor c = Memo1->palette().color(QPalette::Base);
  if (!TCartelleEstetica::ChooseColour(c, this)) return;
  Cambia([this, c] { estetica::ImpostaColore(StrTagHtm, QStringLiteral("<G>"), c); });
}

// The chosen colour and the one in force are both handed on. The standard chooser leaves the
// colour untouched, so with it the two are equal.
void THtmlEditFrm::Carattere() {
  QFont f = Memo1->font();
  const QColor attuale = Memo1->palette().color(QPalette::Text);
  QColor c = attuale;
  if (!ScegliCarattere(f, c, this)) return;
  Cambia([this, f, c, attuale] { estetica::ImpostaCarattere(StrTagHtm, f, c, attuale); });
}

// Moves the own style into the default and leaves the own one empty: own "<B>" with default "<I>"
// becomes own empty with default "<B>". The copy must come before the clear. The chart receives
// the new default when the dialog is accepted.
void THtmlEditFrm::StilePredefinito() {
  if (!ui::confirm(QStringLiteral("Impostare il corrente come stile predefinito?"))) return;
  if (StrTagHtm.isEmpty()) return;  // the line already follows the default
  StrTagHtmPref = StrTagHtm;
  StrTagHtm.clear();
  Applica();
  UpdateButtons();
  isDirtyLinea = true;
}

void THtmlEditFrm::RimuoviStile() {
  if (!ui::confirm(QStringLiteral("Rimuovere lo stile corrente e tornare al predefinito?"))) return;
  StrTagHtm.clear();
  Applica();
  UpdateButtons();
  isDirtyLinea = true;
}

// Returns true on acceptance even if nothing was edited; modificata tells the caller whether there
// was a change. Style strings and text must be set before exec, because the first show reads them
// and ends the loading phase.
bool ApriEditorLinea(TCartelleEstetica& chart) {
  THtmlEditFrm dlg(&chart);
  dlg.StrTagHtmPref = chart.EditorLinea.stilePref;
  dlg.StrTagHtm = chart.EditorLinea.stile;
  dlg.Memo1->setPlainText(chart.EditorLinea.testo);
  if (dlg.exec() != QDialog::Accepted) return false;
  chart.EditorLinea.testo = dlg.Memo1->toPlainText();
  chart.EditorLinea.stile = dlg.StrTagHtm;
  chart.EditorLinea.stilePref = dlg.StrTagHtmPref;
  chart.EditorLinea.modificata = dlg.isDirtyLinea;
  return true;
}

namespace {
// The initialiser runs when the program's static objects are built, and adds the editor to the
// dialog table under its class name. The constant exists to make that happen.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("THtmlEditFrm")] = [](TCartelleEstetica& chart) { return ApriEditorLinea(chart); };
  return true;
}();
}  // namespace
