/*
 * Lets the user name a database, type a query or load it from a text file, and run it. The two
 * input fields hold all the state: a picked database goes through ConsoleConnectionString into
 * Edit1, a loaded file is decoded into Memo1, and running reads both afresh. Edit1 can also be
 * filled by the opener before exec, as the main window does. A failure while running is shown and
 * the dialog stays open.
 */
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "AppError.h"
#include "Cp1252.h"
#include "FixForms.h"
#include "FixPaths.h"
#include "Folders.h"
#include "Prompter.h"
#include "QueryConsole.h"

namespace fixformato {

TFormQuery::TFormQuery(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormQuery"));
  setWindowTitle(QStringLiteral("Query"));
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Button3 = new QPushButton(QStringLiteral("Sfoglia"));
  Button3->setObjectName(QStringLiteral("Button3"));
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button2 = new QPushButton(QStringLiteral("Avvia Query"));
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(QStringLiteral("File Query"));
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("File testo contenente la query da eseguire"));

  // The controls were created without a parent; the layouts hand them to this dialog, which then
  // deletes them.
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("File database su cui eseguire la query")), 0, 0, 1, 2);
  g->addWidget(Edit1, 1, 0);
  g->addWidget(Button3, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Testo della query")), 2, 0, 1, 2);
  g->addWidget(Memo1, 3, 0, 1, 2);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(Button1);
  row->addWidget(Button2);
  g->addLayout(row, 4, 0, 1, 2);
  resize(560, 400);

  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TFormQuery::Button3Click() {
  QFileDialog dlg(this, QStringLiteral("Apri"));
  dlg.setObjectName(QStringLiteral("OpenDialog1"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilter(QStringLiteral("Database (*.fdb *.gdb)"));
  const QString folder = settings::programFolder() + QStringLiteral("/database");
  // Without a "database" folder the dialog starts in the program folder itself.
  dlg.setDirectory(QDir(folder).exists() ? folder : settings::programFolder());
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
    DatabaseChosen(QDir::toNativeSeparators(dlg.selectedFiles().first()));
}

void TFormQuery::DatabaseChosen(const QString& name) {
  const ConsoleName n = ConsoleConnectionString(name);
  // The message does not end the method: Edit1 takes n.connection in either case.
  if (n.error) ui::showMessage(QStringLiteral("Errore"));
  Edit1->setText(n.connection);
}

void TFormQuery::Button1Click() {
  QFileDialog dlg(this, QStringLiteral("Apri"));
  dlg.setObjectName(QStringLiteral("OpenDialog2"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilter(QStringLiteral("*.txt"));
  dlg.setDefaultSuffix(QStringLiteral("txt"));
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) LoadQueryFile(dlg.selectedFiles().first());
}

void TFormQuery::LoadQueryFile(const QString& path) {
  QFile f(path);
  // An unreadable file leaves the text in Memo1 as it was.
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return;
  }
  QByteArray data = f.readAll();
  // The UTF-8 byte order mark is cut off before decoding, or it could end up as stray characters
  // ahead of the first statement.
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  Memo1->setPlainText(settings::decodeText(data));
}

void TFormQuery::Button2Click() {
  try {
    // Only the connection is trimmed; the query text is passed on as typed.
    ui::showMessage(RunConsoleText(Edit1->text().trimmed(), Memo1->toPlainText()).message);
  } catch (...) {
    ShowApplicationError(std::current_exception());
  }
}

}  // namespace fixformato
