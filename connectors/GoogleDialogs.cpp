/*
 * Builds the sign-in and pairing windows in code and plugs them into the calendar engine as
 * callbacks. One window listens on a loopback port, sends the user to the browser and passes the
 * code found in the redirect request to a title callback, which decides whether the window closes.
 * A second dialog lets the user paste the code by hand, and a third picks the Google calendar for
 * a local agenda. The engine reaches them through the hooks set by InstallGoogleDialogs, each of
 * which runs its dialog modally on the stack.
 */
#include "GoogleDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "GoogleCalendar.h"

namespace gcal {

// Without a parent the active window takes that role, so the dialog opened by the ManualAuthWindow
// hook still belongs to a window of the program when there is one.
TGoogleAuthDlg::TGoogleAuthDlg(QWidget* parent) : QDialog(parent ? parent : QApplication::activeWindow()) {
  setObjectName(QStringLiteral("TGoogleAuthDlg"));
  setWindowTitle(QStringLiteral("Autorizzazione all'Accesso ai dati Google"));
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Copiare ed incollare ila linea sottostante in unbrowser con i javascript abilitati"), this);
  Edit1 = new QLineEdit(this);
  Button1 = new QToolButton(this);
  Button1->setText(QStringLiteral("..."));
  Button1->setToolTip(QStringLiteral("Copia negli appunti"));
  Label2 = new QLabel(QStringLiteral("Incollare il codice di autorizzazione ritornato da Google"), this);
  Edit2 = new QLineEdit(this);
  Button2 = new QToolButton(this);
  Button2->setText(QStringLiteral("..."));
  Button2->setToolTip(QStringLiteral("Incolla codice da clipboard"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  Label1->setObjectName("Label1");
  Edit1->setObjectName("Edit1");
  Button1->setObjectName("Button1");
  Label2->setObjectName("Label2");
  Edit2->setObjectName("Edit2");
  Button2->setObjectName("Button2");
  OKBtn->setObjectName("OKBtn");
  CancelBtn->setObjectName("CancelBtn");
  v->addWidget(Label1);
  auto* r1 = new QHBoxLayout;
  r1->addWidget(Edit1, 1);
  r1->addWidget(Button1);
  v->addLayout(r1);
  v->addWidget(Label2);
  auto* r2 = new QHBoxLayout;
  r2->addWidget(Edit2, 1);
  r2->addWidget(Button2);
  v->addLayout(r2);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  v->addLayout(b);
  connect(Button1, &QToolButton::clicked, this, [this] { QApplication::clipboard()->setText(Edit1->text()); });
  // Trimmed because text copied from a web page often brings a line end or blanks along, which are
  // not part of the code.
  connect(Button2, &QToolButton::clicked, this, [this] { Edit2->setText(QApplication::clipboard()->text().trimmed()); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, height());
}

TGoogleListaAgDlg::TGoogleListaAgDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TGoogleListaAgDlg"));
  setWindowTitle(QStringLiteral("Agende Google"));
  auto* v = new QVBoxLayout(this);
  Label3 = new QLabel(QStringLiteral("Associa agenda locale ad agenda Google"), this);
  Label1 = new QLabel(this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label2 = new QLabel(this);
  ListBox1 = new QListWidget(this);
  OKBtn = new QPushButton(QStringLiteral("Associa"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  Button1 = new QPushButton(QStringLiteral("Disassocia"), this);
  Button1->setToolTip(
      QStringLiteral("Dissasocia l'agenda di Lumetra da google e cancella gli EntryID dalla tabella di Lumetra"));
  // Hidden until the caller knows the agenda is paired; the AssociaWindow hook shows it when there
  // is a current calendar id.
  Button1->hide();
  Label3->setObjectName("Label3");
  Label1->setObjectName("Label1");
  Label2->setObjectName("Label2");
  ListBox1->setObjectName("ListBox1");
  OKBtn->setObjectName("OKBtn");
  CancelBtn->setObjectName("CancelBtn");
  Button1->setObjectName("Button1");
  v->addWidget(Label3);
  v->addWidget(Label1);
  v->addWidget(Label2);
  v->addWidget(ListBox1, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(Button1);
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  v->addLayout(b);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Ends exec() with 3, which differs from both Accepted (1) and Rejected (0), so the caller can
  // tell the three ways out apart.
  connect(Button1, &QPushButton::clicked, this, [this] { done(Disassocia); });
}

std::function<void(const QString&)> TOAuthWebForm::OpenUrl = [](const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
};

// Delegates to the general constructor with the engine's own redirect address and title handler.
// The handler keeps a reference to the engine, so the engine must outlive this window.
TOAuthWebForm::TOAuthWebForm(TSyncGoogle& engine, const QString& url, QWidget* parent)
    : TOAuthWebForm(engine.Config.Redirect, url,
                    [&engine](const QString& title, bool& close) { engine.OAuth2_GoogleTasks_BrowserTitleChanged(title, close); },
                    parent) {}

// The order matters: the connection handler is attached and the port opened before the browser
// starts, so that a quick redirect already finds a listener.
TOAuthWebForm::TOAuthWebForm(const QString& redirectUrl, const QString& url,
                             std::function<void(const QString&, bool&)> onTitle, QWidget* parent)
    : QDialog(parent), m_onTitle(std::move(onTitle)), m_server(new QTcpServer(this)) {
  setObjectName(QStringLiteral("TOAuthWebForm"));
  setWindowTitle(QStringLiteral("Accesso Google"));
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(QString::fromUtf8("La finestra si chiude da sola appena ricevuto il codice di accesso."), this);
  Label1->setObjectName("Label1");
  CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
  CloseBtn->setObjectName("CloseBtn");
  v->addWidget(Label1);
  v->addWidget(CloseBtn, 0, Qt::AlignRight);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_server, &QTcpServer::newConnection, this, &TOAuthWebForm::incoming);
  const QUrl redirect(redirectUrl);
  if (!m_server->listen(QHostAddress::LocalHost, quint16(redirect.port(80)))) {
    Label1->setText(QStringLiteral("Impossibile ricevere il codice su %1: %2").arg(redirectUrl, m_server->errorString()));
    TSyncGoogle::ScriviLog(QStringLiteral("Errore Login - ") + Label1->text());
    // With no listener the browser is not opened, as the code could not come back; the window
    // stays up with the reason until the user closes it.
    return;
  }
  OpenUrl(url);
}

TOAuthWebForm::~TOAuthWebForm() = default;

bool TOAuthWebForm::Listening() const { return m_server->isListening(); }

// One newConnection signal may stand for several waiting sockets, hence the loop until none is
// left.
void TOAuthWebForm::incoming() {
  while (QTcpSocket* s = m_server->nextPendingConnection()) {
    // The answer page must reach the browser after the window has closed with
    // the code: the connection outlives the window and goes once it ends.
    s->setParent(nullptr);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    // Using the window as the context object drops this handler when the window is destroyed,
    // although the socket itself may live on.
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
      // The request line can arrive in pieces; nothing is read until a whole line is buffered.
      if (!s->canReadLine()) return;
      // "GET /?code=...&scope=... HTTP/1.1": the code of the sign-in page.
      const QByteArray line = s->readLine().trimmed();
      // The second word is the request target; a malformed line gives an empty one and so no code.
      // "GET /?code=4%2Fabc HTTP/1.1" yields "/?code=4%2Fabc", decoded below to "4/abc".
      const QUrl target(QString::fromLatin1(line.split(' ').value(1)));
      const QString code = QUrlQuery(target).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
      const QByteArray page = code.isEmpty() ? QByteArray("Nessun codice di autorizzazione.")
                                             : QByteArray("Autorizzazione ricevuta: si puo' chiudere questa pagina.");
      s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(page.size()) + "\r\n\r\n" + page);
      // Closes only after the bytes just written have gone out, so the page is not cut short.
      s->disconnectFromHost();
      bool close = false;
      // Called for an empty code too: the engine then logs it and leaves close false, so the
      // window goes on waiting for another request.
      m_onTitle(QStringLiteral("Success code=") + code, close);
      if (close) accept();
    });
  }
}

void InstallGoogleDialogs(TSyncGoogle& engine) {
  engine.AuthWindow = [](TSyncGoogle& s, const QString& url) {
    TOAuthWebForm f(s, url);
    // The result of exec() is not needed: the engine judges success by whether an authorisation
    // code was stored meanwhile.
    f.exec();
  };
  engine.ManualAuthWindow = [](const QString& url, QString& code) {
    TGoogleAuthDlg d;
    d.Edit1->setText(url);
    if (d.exec() != QDialog::Accepted) return false;
    code = d.Edit2->text().trimmed();
    return !code.isEmpty();
  };
  engine.AssociaWindow = [](const QStringList& lines, const QString& agenda, const QString& current, int& chosen) {
    TGoogleListaAgDlg d;
    d.ListBox1->addItems(lines);
    d.Label1->setText(agenda);
    d.Label2->setText(current);
    d.Button1->setVisible(!current.isEmpty());
    const int r = d.exec();
    // Set on every way out, also on cancel, and -1 when no row is selected; it means something
    // only together with a return of 1.
    chosen = d.ListBox1->currentRow();
    // The hook returns 1 to pair, 2 to unpair and 0 to change nothing. Pressing "Associa" with no
    // row selected counts as 0.
    if (r == QDialog::Accepted) return chosen >= 0 ? 1 : 0;
    return r == TGoogleListaAgDlg::Disassocia ? 2 : 0;
  };
}

}  // namespace gcal
