// The names the program knows for digital signatures, forwarded to the gateway.
#include <QAction>
#include <QImage>

#include "SqlDataSet.h"

#include "DMClt.h"
#include "Commands.h"
#include "QuorDevice.h"
#include "Signature.h"

int TDMClt::LoadSignatureLibrary() { return FFirma->LoadSignatureLibrary(); }

bool TDMClt::dofirmafile(const QString& ffile, const QString& tipo, QObject*) { return FFirma->dofirmafile(ffile, tipo); }

bool TDMClt::dofirmafileSolo(const QString& ffile) { return FFirma->dofirmafileSolo(ffile); }

void TDMClt::FileHashSha256(const QString& path, QVariant& value) { value = FFirma->FileHashSha256(path); }

bool TDMClt::dofirmafiledaIdDoc(int iddoc, int idxdb, int Codice_Cliente, int idtipo, ds::SqlDataSet* ds,
                                ds::SqlDataSet* dsdocupdate) {
  return FFirma->dofirmafiledaIdDoc(iddoc, idxdb, Codice_Cliente, idtipo, ds, dsdocupdate);
}

bool TDMClt::CaricaFirmaMedico(QImage& image, const QString& strop) { return FFirma->CaricaFirmaMedico(image, strop); }

void TDMClt::ActionFirmaIBDocExecute() { FFirma->ActionFirmaIBDocExecute(); }

void TDMClt::ActionImpDevWirelessExecute() { QuorDevice().ImpostaServer(nullptr, 1, IBIMP_CLIN); }

void TSignature::Wire() {
  m_dm.Action(cmd::ActionFirmaIBDoc)->setText(QStringLiteral("Firma"));
  m_dm.BindCommand(cmd::ActionFirmaIBDoc, [this] { ActionFirmaIBDocExecute(); });
  // Signing an image (TImgFirmaDlg) is bound with the image commands.
  m_dm.Action(cmd::ActionImgSign)->setText(QStringLiteral("Gestione Firma Digitale e/o impronta file"));
}
