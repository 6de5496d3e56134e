/*
 * Connects the dialog slots of DMDialogs() and TQuorDevice to the real windows, so callers open
 * them through a function object. The database dialogs share one path: fill copies the request
 * into the window, exec waits for the user, and readBack copies the answer out only on OK. The
 * slots lead to these windows only after RegisterAdminDialogs has run.
 */
#include "RegisterAdminDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "ClinCancParz.h"
#include "DMCltFirma.h"
#include "ImpFirmaDigitaleDlg.h"
#include "QuorDevice.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "DatabaseDlg.h"
#include "FbDatabase.h"
#include "ShortCommandDlg.h"

namespace {

void fill(TOpenDatabaseDlg& d, const TDatabaseDlgData& data) {
  // Index 0 is remote, 1 is local. A host selects remote even when data.remote is false: false
  // with "srv" gives 0, and readBack then returns remote as true.
  d.SetRadioIndex(data.remote || !data.host.isEmpty() ? 0 : 1);
  d.EditHost->setText(data.host);
  d.EditFile->setText(data.file);
  d.ComboBoxProt->setCurrentIndex(data.protocol);
  d.EditUt->setText(data.user);
  d.EditPwd->setText(data.pwd);
  d.EditRole->setText(data.role);
  d.EditPwdFile->setText(data.pwdfile);
  d.CheckBoxLogin->setChecked(data.login);
  d.CheckBoxFileLogin->setChecked(data.loginfile);
  if (data.hideLoginBoxes) {
    d.CheckBoxLogin->hide();
    d.CheckBoxFileLogin->hide();
  }
  if (DMClt)
    d.OpenFiles << dmshared::OpenDataFileNames(*DMClt);
}

// Runs only after OK, so a cancelled dialog leaves the caller's data as it was. The host is
// trimmed, while the file, user, password and role are taken as typed.
void readBack(const TOpenDatabaseDlg& d, TDatabaseDlgData& data) {
  data.remote = d.RadioIndex() == 0;
  data.host = d.EditHost->text().trimmed();
  data.file = d.EditFile->text();
  data.protocol = d.ProtocolIndex();
  data.user = d.EditUt->text();
  data.pwd = d.EditPwd->text();
  data.role = d.EditRole->text();
  data.pwdfile = d.EditPwdFile->text();
  data.login = d.CheckBoxLogin->isChecked();
  data.loginfile = d.CheckBoxFileLogin->isChecked();
}

}  // namespace

void RegisterAdminDialogs() {
  TDMDialogs& t = DMDialogs();
  t.ChiudiDatabase = [] {
    QStringList files;
    if (DMClt)
      files << dmshared::OpenDataFileNames(*DMClt);
    TChiudiDatabaseDlg dlg(files);
    // -1 tells the caller that the dialog was cancelled.
    return dlg.exec() == QDialog::Accepted ? dlg.ChosenIndex() : -1;
  };
  t.OpenDatabase = [](TDatabaseDlgData& data) {
    TOpenDatabaseDlg dlg;
    fill(dlg, data);
    if (dlg.exec() != QDialog::Accepted) return false;
    readBack(dlg, data);
    return true;
  };
  t.CreaDatabase = [](TDatabaseDlgData& data) {
    TCreaDatabaseDlg dlg;
    dlg.tipo = qint16(data.tipo);
    fill(dlg, data);
    if (dlg.exec() != QDialog::Accepted) return false;
    readBack(dlg, data);
    return true;
  };
  t.AskShortCommand = [](QString& command, bool& closeAuto, bool& closeOthers) {
    return AskShortCommand(command, closeAuto, closeOthers);
  };
  t.ClinCancParz = [](QSet<int>& boxes) {
    TClinCancParzDlg dlg;
    if (dlg.exec() != QDialog::Accepted) return false;
    boxes = dlg.Checked();
    return true;
  };
  // The device settings of TQuorDevice.ImpostaServer, with the data module's certificate choice.
  TQuorDevice::ImpostaServerDialog = [](QWidget* parent, int index, ds::DataSet* dsimpclin) {
    TImpFirmaDigitaleDlg dlg(parent, TQuorDevice::Shared(), dsimpclin);
    // DMClt is tested when a certificate is chosen, not at registration, so registering does not
    // depend on the data module existing yet. Without it the choice is an empty string.
    dlg.SelectCertificato = [] { return DMClt ? doselezionacert(*DMClt) : QString(); };
    dlg.ShowPage(index);
    dlg.exec();
  };
}
