/*
 * Provides the shared confirmations, password question, picture preview and single-field input.
 * The confirmation, password and field helpers first look at which prompter is installed: with the
 * Qt one they build a real dialog, otherwise they put the same question to the prompter and treat
 * its answer alike. Remembered confirmations live in the user's registry and are looked up before
 * anything is asked.
 */
#include "SmallDialogs.h"
#include "Splash.h"

#include "DataSet.h"
#include "FieldBinder.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QtPrompter.h"
#include "UserRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Both confirmation functions store their answers here under the caller's key name, one as a bool
// and the other as 1 or 2, so one name must not serve both.
const QString ConfermaMessagiKey = QStringLiteral("\\software\\quor software\\lumetra\\ConfermaMessagi");

namespace {

// The prompter of the programs shows the real dialogs; any other answers for them.
bool showsRealDialogs() { return dynamic_cast<ui::QtPrompter*>(&ui::prompter()) != nullptr; }

// Follows the same precedence as TconfirmDlg::SetButtons: cbSi | cbNo gives Yes and No, cbOk |
// cbAnnulla gives Ok and Cancel, and 0 gives Ok alone.
ui::Buttons promptButtons(int flags) {
  ui::Buttons b{(flags & cbOk) || !(flags & cbSi) ? ui::Button::Ok : ui::Button::Yes};
  if (flags & cbAnnulla)
    b << ui::Button::Cancel;
  else if (flags & cbNo)
    b << ui::Button::No;
  return b;
}

struct Choice {
  bool confirmed;
  bool remember;
};

// Reports the tick whatever the answer was; the callers decide which answers are worth storing.
// checkText reaches only the real dialog, the prompter is just told that remembering is on offer.
Choice askConfirmation(const QString& text, int flags, const QString& checkText) {
  if (showsRealDialogs()) {
    TconfirmDlg dlg(QApplication::activeWindow());
    dlg.SetButtons(flags);
    dlg.Label->setText(text);
    dlg.CheckBox->setText(checkText);
    const bool ok = dlg.exec() == QDialog::Accepted;
    return {ok, dlg.CheckBox->isChecked()};
  }
  ui::Question q;
  q.kind = ui::Kind::Confirmation;
  q.caption = QStringLiteral("Conferma");
  q.text = text;
  q.buttons = promptButtons(flags);
  // promptButtons puts the confirming button first, so it is the default here as BtnOk is in the
  // dialog.
  q.defaultButton = q.buttons.first();
  q.offerRemember = true;
  const ui::Answer a = ui::prompter().ask(q);
  // Any button other than Ok or Yes counts as a refusal.
  return {a.button == ui::Button::Ok || a.button == ui::Button::Yes, a.remember};
}


}  // namespace

TconfirmDlg::TconfirmDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("confirmDlg"));
  setWindowTitle(QStringLiteral("Conferma"));
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("Label"));
  Label->setWordWrap(true);
  BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("&No"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  CheckBox = new QCheckBox(QStringLiteral("non mostrare più"), this);
  CheckBox->setObjectName(QStringLiteral("CheckBox"));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label);
  l->addLayout(buttons);
}

// With the refusing button hidden, Esc or closing the window still ends the dialog as rejected, so
// callers must handle a refusal even for a plain Ok.
void TconfirmDlg::SetButtons(int flags) {
  BtnOk->setText((flags & cbOk) ? QStringLiteral("&Ok") : (flags & cbSi) ? QStringLiteral("&Si") : QStringLiteral("&Ok"));
  BtnCancel->setText((flags & cbAnnulla) ? QStringLiteral("&Annulla") : QStringLiteral("&No"));
  BtnCancel->setVisible(flags & (cbNo | cbAnnulla));
}

bool ConfermaConMemoria(const QString& text, int flags, const QString& key) {
  settings::UserRegistry reg;
  reg.OpenKey(ConfermaMessagiKey, true);
  // A stored false does not count as an answer: the question is asked again.
  if (reg.ValueExists(key) && reg.ReadBool(key))
    return true;
  const Choice c = askConfirmation(text, flags, QStringLiteral("non mostrare più"));
  if (c.confirmed && c.remember)
    reg.WriteBool(key, true);
  return c.confirmed;
}

int ConfermaConScelta(const QString& text, int flags, const QString& key) {
  settings::UserRegistry reg;
  reg.OpenKey(ConfermaMessagiKey, true);
  if (reg.ValueExists(key))
    return reg.ReadInteger(key);
  const Choice c = askConfirmation(text, flags, QStringLiteral("Ricorda la scelta"));
  const int result = c.confirmed ? 1 : 2;
  // Leaving the real dialog with Esc is a refusal too, so with the box ticked it is stored as 2.
  if (c.remember)
    reg.WriteInteger(key, result);
  return result;
}

// ---- password

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowTitle(QStringLiteral("Introdurre la password"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(217, 232, 240));
  setPalette(pal);
  setAutoFillBackground(true);
  Prompt = new QLabel(QStringLiteral("Password rieploghi contabili:"), this);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  ConfirmLabel = new QLabel(QStringLiteral("Conferma password"), this);
  PasswordConfirm = new QLineEdit(this);
  PasswordConfirm->setObjectName(QStringLiteral("PasswordConfirm"));
  PasswordConfirm->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Annulla"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Prompt);
  l->addWidget(Password);
  l->addWidget(ConfirmLabel);
  l->addWidget(PasswordConfirm);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(ok);
  b->addWidget(cancel);
  l->addLayout(b);
  // Also gives the lmRequested property its first value, which CanAccept and Execute read.
  ShowConfirm(false);
}

// Call it before Execute, which reads the request once before it starts asking through a prompter.
void TPasswordDlg::ShowConfirm(bool on) {
  ConfirmLabel->setVisible(on);
  PasswordConfirm->setVisible(on);
  // Visibility of a never-shown dialog's child is what the caller asked for.
  PasswordConfirm->setProperty("lmRequested", on);
}

bool TPasswordDlg::CanAccept() {
  // An empty pwd means that the caller compares the password itself, as CheckSectionPassword does.
  if (!pwd.isEmpty() && !PasswordMatches(Password->text(), pwd)) {
    QApplication::beep();
    return false;
  }
  // Asks for the property and not for visibility, because on the prompter path the dialog is never
  // shown and isVisible() would be false. Case is ignored, so "Abc" and "aBC" agree.
  if (PasswordConfirm->property("lmRequested").toBool() &&
      PasswordConfirm->text().compare(Password->text(), Qt::CaseInsensitive) != 0) {
    ui::showMessage(QStringLiteral("Mancanta corrispondenza tra le password"));
    return false;
  }
  return true;
}

// The OK button arrives here through accept(). Returning without the base call keeps the dialog
// open with the typed text, so the user can correct it; a cancel passes unchecked.
void TPasswordDlg::done(int r) {
  if (r == QDialog::Accepted && !CanAccept())
    return;
  QDialog::done(r);
}

void TPasswordDlg::showEvent(QShowEvent* e) {
  // Covers callers that show the dialog without going through Execute.
  CloseSplashWindow();
  QDialog::showEvent(e);
}

int TPasswordDlg::Execute() {
  CloseSplashWindow();
  if (showsRealDialogs())
    return exec();
  const bool confirm = PasswordConfirm->property("lmRequested").toBool();
  // Ends only with an accepted text or a cancelled question, so a prompter that answers by itself
  // must at some point give one or the other.
  for (;;) {
    QString typed;
    if (!ui::passwordQuery(windowTitle(), Prompt->text(), typed))
      return QDialog::Rejected;
    // The answers go into the edit fields because CanAccept checks those and the caller reads the
    // password from there afterwards.
    Password->setText(typed);
    if (confirm) {
      QString again;
      if (!ui::passwordQuery(windowTitle(), ConfirmLabel->text(), again))
        return QDialog::Rejected;
      PasswordConfirm->setText(again);
    }
    if (CanAccept())
      return QDialog::Accepted;
  }
}

// ---- picture preview

class ScaledPicture : public QWidget {
public:
  using QWidget::QWidget;
  QPixmap pixmap;

protected:
  void paintEvent(QPaintEvent*) override {
    if (pixmap.isNull())
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the picture to the widget, enlarging small ones too, and the next line centres it:
    // 400x200 in a 300x300 widget becomes 300x150, drawn 75 pixels from the top.
    const QSize s = pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pixmap);
  }
};

TfmPreview::TfmPreview(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmPreview"));
  setWindowTitle(QStringLiteral("Anteprima immagine"));
  setSizeGripEnabled(true);
  GraphicEdit = new QLabel(this);
  GraphicEdit->setObjectName(QStringLiteral("GraphicEdit"));
  auto* scroll = new QScrollArea(this);
  // Lets the view follow the size of the scroll area, so the picture is rescaled with the window.
  // The view has no size hint of its own to rely on.
  scroll->setWidgetResizable(true);
  m_view = new ScaledPicture;
  // Without this policy the widget would not emit the signal that opens the "Copia" menu.
  m_view->setContextMenuPolicy(Qt::CustomContextMenu);
  scroll->setWidget(m_view);
  connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu;
    menu.addAction(QStringLiteral("Copia"), this, &TfmPreview::CopyToClipboard);
    menu.exec(m_view->mapToGlobal(pos));
  });
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(GraphicEdit);
  l->addWidget(scroll);
}

void ShowPicturePreview(const QPixmap& picture, bool maximised, QWidget* parent) {
  TfmPreview preview(parent);
  // Has to be set before exec(), since showEvent copies the picture from this label.
  preview.GraphicEdit->setPixmap(picture);
  QSize size = picture.size() + QSize(5, 5);
  // Width and height are limited separately: on a 1920x1040 desktop a 3000x500 picture gets a
  // 1920x505 window.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize());
  preview.resize(size);
  if (maximised) preview.setWindowState(Qt::WindowMaximized);
  preview.exec();
}

void TfmPreview::showEvent(QShowEvent* e) {
  GraphicEdit->hide();
  // The label only carries the picture in; painting and copying use the view's pixmap. A picture
  // set while the dialog is open appears at the next show.
  m_view->pixmap = GraphicEdit->pixmap();
  m_view->update();
  QDialog::showEvent(e);
}

// Null until the dialog has been shown once, because showEvent makes the copy.
QPixmap TfmPreview::DisplayedPicture() const { return m_view->pixmap; }

void TfmPreview::CopyToClipboard() const {
  if (!m_view->pixmap.isNull())
    QApplication::clipboard()->setPixmap(m_view->pixmap);
}

// ---- input bound to a field

namespace {

bool dbInput(const QString& caption, const QString& prompt, const QString& fieldName, ds::DataSet* dataSource,
             bool memo) {
  // Without a dataset the result is the same as for a cancelled input.
  if (!dataSource)
    return false;
  ds::Field& field = dataSource->fieldByName(fieldName);  // a missing field is the caller's error
  if (!showsRealDialogs()) {
    QString value = field.asString();
    if (!ui::inputQuery(caption, prompt, value))
      return false;
    // An unchanged answer does not put the dataset into edit, yet it still returns true because
    // the user confirmed.
    if (value != field.asString()) {
      if (!dataSource->isEditing())
        dataSource->edit();
      field.setAsString(value);
    }
    return true;
  }

  QDialog form(QApplication::activeWindow());
  form.setWindowTitle(caption);
  const QFontMetrics fm(form.font());
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Sizes are given in dialog units, a quarter of the average letter width and an eighth of the
  // font height, so the form grows with the font. If the 52 letters take 364 pixels, wu is 1.75
  // and W(180) is 315.
  const double wu = fm.horizontalAdvance(letters) / 52.0 / 4.0;
  const double hu = fm.height() / 8.0;
  auto W = [&](int n) { return int(n * wu + 0.5); };
  auto H = [&](int n) { return int(n * hu + 0.5); };
  const int clientW = W(memo ? 300 : 180);
  const int innerW = W(memo ? 284 : 164);

  auto* label = new QLabel(prompt, &form);
  label->setWordWrap(true);
  // The width limit must come before adjustSize(), so that a long prompt wraps and gets its full
  // height; the editor and the buttons are placed below from that height.
  label->setMaximumWidth(innerW);
  label->move(W(8), H(8));
  label->adjustSize();
  QWidget* editor;
  if (memo) {
    auto* m = new QPlainTextEdit(&form);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor = m;
  } else {
    auto* e = new QLineEdit(&form);
    e->setMaxLength(255);
    editor = e;
  }
  editor->setGeometry(W(8), label->geometry().bottom() + 5, innerW, editor->sizeHint().height());
  ds::FieldBinder::bind(editor, dataSource, fieldName);
  // Selected after binding, since a selection covers only text that is already there. For the memo
  // the cast gives null and nothing is selected.
  if (auto* e = qobject_cast<QLineEdit*>(editor))
    e->selectAll();
  // QRect::bottom() is the last row inside the rectangle, so adding 15 leaves 14 free pixels above
  // the buttons.
  const int by = editor->geometry().bottom() + 15;
  auto* ok = new QPushButton(QStringLiteral("OK"), &form);
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), &form);
  ok->setDefault(true);
  ok->setGeometry(W(38), by, W(50), H(14));
  cancel->setGeometry(W(92), by, W(50), H(14));
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  form.setFixedSize(clientW, by + H(14) + 13);
  return form.exec() == QDialog::Accepted;
}

}  // namespace

bool DBInputQuery(const QString& caption, const QString& prompt, const QString& fieldName, ds::DataSet* dataSource) {
  return dbInput(caption, prompt, fieldName, dataSource, false);
}

// The memo editor sets no 255-character limit, so fields that may hold longer texts belong here.
bool DBInputMemo(const QString& caption, const QString& prompt, const QString& fieldName, ds::DataSet* dataSource) {
  return dbInput(caption, prompt, fieldName, dataSource, true);
}
