/*
 * Sends one text message through an HTTP gateway from a dialog that first checks the account.
 * Showing the dialog starts a short timer, which runs VerificaAccount; that reads host and
 * account, fetches client id and credit, and only then enables the send button. If a badge but no
 * number was given, it asks the main window, whose answer comes back through the dialog's own ipc
 * window into EditCell. InviaSms relies on the sender and client id stored by that check, posts
 * the message, logs it and closes the dialog. Both requests go through sms::Richiesta, whose
 * exceptions they turn into error boxes.
 */
#include "SmsApp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "Ipc.h"
#include "Json.h"
#include "LmError.h"
#include "Prompter.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

namespace sms {

const char* const kDefaultRestHost = "http://sms.lumetra.it:8184";
const char* const kAccountKey = "\\Software\\Quor Software\\Lumetra\\SmsSvcParam";

QString RestHost() {
  return OpenConfigIni()->ReadString(QStringLiteral("sms"), QStringLiteral("rest_host"), QString::fromLatin1(kDefaultRestHost));
}

// "3331234567" becomes "+393331234567", while "+41791234567" stays as it is. An empty text would
// give a bare "+39", so both callers test for empty first.
QString NumeroInvio(const QString& typed) {
  return typed.startsWith(QLatin1Char('+')) ? typed : QStringLiteral("+39") + typed;
}

// For "B1<TAB>Ab 02 123 uff 02 5 cell 333.123/45-67 8" the part after "cell" loses its dots,
// slash, dash and spaces, leaving 33312345678, and the result is "+3933312345678".
QString NumeroDaRisposta(const QString& answer) {
  QString out;
  for (const QString& line : ipc::SplitLines(answer)) {
    const int tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    // Only the first 100 characters after the tab are searched, so a "cell " before the tab or
    // further on does not count.
    const QString numbers = line.mid(tab + 1).left(100);
    const int cell = numbers.indexOf(QLatin1String("cell "));
    if (cell < 0) continue;
    // The offset 4 skips "cell" but keeps the space after it, which the next step removes with the
    // other separators.
    QString n = numbers.mid(cell + 4).left(100);
    n.remove(QRegularExpression(QStringLiteral("[./\\- ]")));
    if (n.isEmpty()) continue;
    // No break here: a later line with a number replaces this one, while a later line without one
    // leaves it standing.
    out = NumeroInvio(n);
  }
  return out;
}

QString Richiesta(const QString& base, const QString& path, const QString& innerJson) {
  json::Object envelope = json::Object::New();
  // The inner request is set as a text value, not as a nested object, so its quotes are escaped
  // when the envelope is written: {"invalue":"{\"user\":...}"}.
  envelope.set(QStringLiteral("invalue"), innerJson);
  const net::HttpReply r = net::httpRequestFollow(
      "POST", base + path, {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
      json::write(envelope).toUtf8());
  if (!r.ok) throw lm::Error(r.error);
  QString err;
  const json::Object o = json::parseObject(QString::fromUtf8(r.body), &err);
  // What decides is whether "outvalue" is present; the HTTP status is only quoted in the error
  // text.
  if (!o || !o.has(QStringLiteral("outvalue")))
    throw lm::Error(QStringLiteral("Risposta non valida del servizio sms (HTTP %1)").arg(r.status));
  return o.S(QStringLiteral("outvalue"));
}

}  // namespace sms

namespace {
constexpr int kMaxTesto = 160;
// The number is looked up by name at each use, so the two programs need to agree only on the name.
ipc::UINT msgEmail() { return ipc::RegisterWindowMessage(QStringLiteral("EMAILDAAGENDA")); }
}  // namespace

TSmsAppDlg::TSmsAppDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSmsAppDlg"));
  setWindowTitle(QStringLiteral("Invia Sms"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  LabelConta = new QLabel(QStringLiteral("0"), this);
  LabelConta->setObjectName(QStringLiteral("LabelConta"));
  EditCell = new QLineEdit(this);
  EditCell->setObjectName(QStringLiteral("EditCell"));
  LabelCredito = new QLabel(this);
  LabelCredito->setObjectName(QStringLiteral("LabelCredito"));
  BtnInvia = new QPushButton(QStringLiteral("Invia"), this);
  BtnInvia->setObjectName(QStringLiteral("BtnInvia"));
  BtnInvia->setDefault(true);
  // Stays disabled until VerificaAccount succeeds.
  BtnInvia->setEnabled(false);
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer1->setSingleShot(true);

  auto* v = new QVBoxLayout(this);
  auto* t = new QHBoxLayout;
  t->addWidget(new QLabel(QStringLiteral("Testo"), this));
  t->addStretch();
  t->addWidget(LabelConta);
  v->addLayout(t);
  v->addWidget(Memo1, 1);
  auto* c = new QHBoxLayout;
  c->addWidget(new QLabel(QStringLiteral("Cellulare"), this));
  c->addWidget(EditCell, 1);
  v->addLayout(c);
  v->addWidget(LabelCredito);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(BtnInvia);
  b->addWidget(BtnAnnulla);
  v->addLayout(b);

  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    QString s = Memo1->toPlainText();
    // A pasted text of 170 characters is cut to its first 160. Signals are blocked because
    // setPlainText would otherwise enter this handler again, and the cursor is moved because
    // setPlainText puts it back at the start. The counter then shows 160, the length after the
    // cut.
    if (s.size() > kMaxTesto) {
      s.truncate(kMaxTesto);
      const QSignalBlocker block(Memo1);
      Memo1->setPlainText(s);
      Memo1->moveCursor(QTextCursor::End);
    }
    LabelConta->setText(QString::number(s.size()));
  });
  connect(BtnInvia, &QPushButton::clicked, this, [this] { InviaSms(); });
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(Timer1, &QTimer::timeout, this, [this] { VerificaAccount(); });

  m_window = new ipc::Window(QStringLiteral("TSmsAppDlg"), {}, this);
  m_window->setWndProc([this](ipc::HWND h, ipc::UINT m, ipc::WPARAM wp, ipc::LPARAM lp) -> ipc::LRESULT {
    if (m == msgEmail()) {
      RicevutaTelefono(ipc::TextOf(lp));
      return 1;
    }
    return ipc::DefWindowProc(h, m, wp, lp);
  });
}

TSmsAppDlg::~TSmsAppDlg() = default;

ipc::HWND TSmsAppDlg::handle() const { return m_window->handle(); }

QString TSmsAppDlg::LogFileName() { return QDir(settings::programFolder()).filePath(QStringLiteral("sms.log")); }

void TSmsAppDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The timer is single-shot, so each showing of the dialog leads to one check, run from the event
  // loop after this handler has returned.
  Timer1->start();
}

bool TSmsAppDlg::VerificaAccount() {
  // A direct call replaces a check still pending on the timer, which would otherwise run a second
  // time.
  Timer1->stop();
  msgEmail();
  // Credit and button are reset before anything can fail, so each early return below leaves
  // sending disabled and no old credit on view.
  LabelCredito->clear();
  BtnInvia->setEnabled(false);
  const auto fail = [](const QString& text) {
    ui::error(text);
    return false;
  };
  try {
    m_host = sms::RestHost();
    settings::UserRegistry reg;
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(sms::kAccountKey)))
      return fail(QStringLiteral("Configurazione sms non trovata"));
    User = reg.ReadString(QStringLiteral("User"));
    pwd = reg.ReadString(QStringLiteral("Pwd"));
    testata = reg.ReadString(QStringLiteral("TESTATA"));
    if (User.isEmpty()) return fail(QStringLiteral("Fare dalla configurazione le impostazioni per l'invio degli sms"));
    json::Object in = json::Object::New();
    in.set(QStringLiteral("user"), User);
    in.set(QStringLiteral("pwd"), pwd);
    const json::Object out =
        json::parseObject(sms::Richiesta(m_host, QStringLiteral("/smslm/verificautente.json"), json::write(in)));
    idcliente = int(out.I(QStringLiteral("idcliente")));
    smsdisp = int(out.I(QStringLiteral("smsdisp")));
    const qint64 codice = out.I(QStringLiteral("codice"));
    // The code is tested before the credit: an answer with codice 1 and smsdisp 0 is reported as a
    // wrong login, not as used-up credit.
    if (codice == 1) return fail(QStringLiteral("Errore: Login errato"));
    if (codice == 2) return fail(QStringLiteral("Errore: Password errata"));
    if (smsdisp <= 0) return fail(QStringLiteral("Disponibilità di SMS esaurita"));
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  LabelCredito->setText(QStringLiteral("Sms disponibili %1").arg(smsdisp));
  BtnInvia->setEnabled(true);
  // A number already in the field is kept and nothing is asked. Without a main window the field
  // stays empty, yet the check still succeeds; InviaSms then refuses until a number is typed.
  if (EditCell->text().isEmpty() && !badge.isEmpty()) {
    // The main program answers with "EMAILDAAGENDA" before this call returns.
    if (const ipc::HWND main = ipc::FindWindow(QStringLiteral("TLumetraeWnd")))
      ipc::SendTextMessage(main, msgEmail(), handle(), badge);
  }
  return true;
}

void TSmsAppDlg::RicevutaTelefono(const QString& text) {
  const QString n = sms::NumeroDaRisposta(text);
  // An answer without a mobile number leaves the field as it was.
  if (!n.isEmpty()) EditCell->setText(n);
}

bool TSmsAppDlg::InviaSms() {
  const QString testo = Memo1->toPlainText().split(QLatin1Char('\n')).join(QLatin1Char('\n')).trimmed();
  // The text was trimmed above, so one of only spaces and line breaks counts as empty.
  if (testo.isEmpty()) {
    ui::error(QStringLiteral("Inserire il testo"));
    return false;
  }
  const QString cell = EditCell->text();
  if (cell.isEmpty()) {
    ui::error(QStringLiteral("Inserire il cellulare"));
    return false;
  }
  json::Object in = json::Object::New();
  in.set(QStringLiteral("operation"), QStringLiteral("TEXT"));
  in.set(QStringLiteral("rcpt"), sms::NumeroInvio(cell));
  in.set(QStringLiteral("from"), testata);
  in.set(QStringLiteral("data"), testo);
  in.set(QStringLiteral("idcliente"), idcliente);
  try {
    // The host found by the check is used again; it is read from the settings only if no check has
    // stored one.
    const QString out = sms::Richiesta(m_host.isEmpty() ? sms::RestHost() : m_host,
                                       QStringLiteral("/smslm/singlesmstoterver.json"), json::write(in));
    // "OK" may stand anywhere in the answer, so "OK inviato" passes; "KO credito" does not contain
    // it and is shown to the user as the reason.
    if (!out.contains(QLatin1String("OK"))) {
      ui::error(QStringLiteral("Errore d'invio: ") + out);
      return false;
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  QFile log(LogFileName());
  if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale l;
    // The number is logged as it stands in the field, without the "+39" that may have been added
    // for sending.
    log.write(QStringLiteral("%1 %2 %3 %4\n")
                  .arg(l.toString(now.date(), QLocale::ShortFormat), l.toString(now.time(), QLocale::LongFormat),
                       QSysInfo::machineHostName(), cell)
                  .toUtf8());
  }  // a log that cannot be written does not undo a message already sent
  ui::information(QStringLiteral("Invio Effettuato"));
  accept();
  return true;
}
