// A second program of the session for the message tests.
//   lmipc_peer register NAME...   prints NAME=identifier per name
//   lmipc_peer client CLASS       finds CLASS and sends it the records below
//   lmipc_peer serve CLASS        serves a window of CLASS until WM_CLOSE
#include "Ipc.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace ipc;

namespace {

QTextStream out(stdout);

void print(const QString& key, qint64 value) {
  out << key << '=' << value << Qt::endl;
}

int client(const QString& cls) {
  const HWND target = FindWindow(cls);
  print(QStringLiteral("found"), target != 0);
  if (!target) return 1;
  Window self(QStringLiteral("TLMRiepWnd"));
  const HWND me = self.handle();

  print(QStringLiteral("text"), SendCopyDataText(target, me, 500, QStringLiteral("Rossi Mario\nBADGE42")));
  print(QStringLiteral("image"), SendCopyData(target, me, MakeLong(5111, 300), QByteArray("\xFF\xD8\xFF\xE0jpeg", 8)));
  print(QStringLiteral("nozero"), SendCopyDataRecord(target, me, EncodeCopyData(500, "BADGE42")));
  QByteArray longer = EncodeCopyDataText(600, QStringLiteral("card.txt"));
  longer[4] = char(200);  // declares more bytes than the record holds
  print(QStringLiteral("longer"), SendCopyDataRecord(target, me, longer));
  print(QStringLiteral("unknown"), SendCopyData(target, me, 9999, "xyz"));
  // Messages whose lParam would be a pointer over there: never delivered.
  print(QStringLiteral("rawcopy"), SendMessage(target, WM_COPYDATA, me, LPARAM(0x1234)));
  print(QStringLiteral("rawptr"), SendMessage(target, WM_USER + 11, 0, LPARAM(0x1234)));

  SetClipboardText(QStringLiteral("BADGE77"));
  print(QStringLiteral("posted"), PostMessage(target, RegisterWindowMessage(QStringLiteral("DATILABPAZIENTE")), me, 0));
  print(QStringLiteral("close"), SendMessage(target, WM_CLOSE));
  return 0;
}

int serve(const QString& cls) {
  Window w(cls);
  const UINT listaPaz = RegisterWindowMessage(QStringLiteral("MsgListaPaz"));
  w.setWndProc([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_USER + 1) return LRESULT(wp) * 2;
    // Answers while the requester still waits for this message's result.
    if (msg == listaPaz)
      return SendCopyDataText(HWND(lp), h, 700, QStringLiteral("Rossi Mario=12\r\nBianchi Anna=7"));
    return DefWindowProc(h, msg, wp, lp);
  });
  QObject::connect(&w, &Window::closeRequested, qApp, &QCoreApplication::quit);
  out << "READY " << QString::number(w.handle(), 16) << Qt::endl;
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() >= 2 && args[0] == QLatin1String("register")) {
    for (const QString& n : args.mid(1)) print(n, RegisterWindowMessage(n));
    return 0;
  }
  if (args.size() == 2 && args[0] == QLatin1String("client")) return client(args[1]);
  if (args.size() == 2 && args[0] == QLatin1String("serve")) return serve(args[1]);
  return 2;
}
