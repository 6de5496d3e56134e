// Another workstation drawing numbers of one heading on a configuration database
// (numbering tests): draws them one by one, each in a draw of its own, prints each
// drawn number on a line and "fatto" at the end, then stays attached until a line
// arrives on its input.
//
// Arguments: database ("host/port:path"), SYSDBA password, heading, counter
// ("deposito" or "fattura"), how many. Exit 0, 2 on an error (message on stderr).
#include <QCoreApplication>
#include <cstdio>

#include "FbDatabase.h"
#include "InvoiceCounter.h"
#include "DataSetModel.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 6) return 2;
  const QString sigla = QString::fromLocal8Bit(argv[3]);
  const TCounterKind kind = QString::fromLocal8Bit(argv[4]) == "deposito" ? TCounterKind::Deposit : TCounterKind::Invoice;
  const int count = QString::fromLocal8Bit(argv[5]).toInt();
  try {
    db::Database d;
    d.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    d.setSqlDialect(1);
    d.setParams({"user_name=SYSDBA", "password=" + QString::fromLocal8Bit(argv[2])});
    d.open();
    TNumberDraw draw(d, 30);
    for (int i = 0; i < count; ++i) {
      const std::optional<int> n = draw.Draw(sigla, kind);
      draw.Commit();
      std::printf("%d\n", n ? *n : 0);
    }
    std::printf("fatto\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) {}
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(ds::errorText(e)));
    return 2;
  }
  return 0;
}
