// The data module as the document commands see it (documents/DocumentsContext.h), and the
// commands' entries the program's windows call on the data module.
#include "DMCltDocumentsContext.h"

#include "DMClt.h"
#include "documents/DocumentCommands.h"
#include "documents/DocumentsContext.h"
#include "images/PictureWindowsLink.h"
#include "DMCltContextOf.h"

namespace {

// Adapts the data module to the interface the document commands work with. Calls are forwarded to
// the module and no document state is kept here, so the commands see its current values. The free
// functions below take the module, fetch its adapter and hand over to the command of the same
// name.
class DataModuleDocuments final : public QObject, public documents::TDocumentsContext {
public:
  // The parent deletes this object when the TDMClt part is already destroyed, so a destructor
  // added here must not use m_dm.
  explicit DataModuleDocuments(TDMClt& dm) : QObject(&dm), m_dm(dm) {}

  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  int CurId() override { return m_dm.CurId(); }
  ds::SqlDataSet* Documents() override { return m_dm.IBDoc; }
  int HighlightedDocuments() override { return m_dm.pazHasDocEv; }
  void OpenDocumentsWindow() override { m_dm.ApriGestioneDocumenti(true, false); }
  bool OpenDocumentFile(const QString& link, bool open, QString& path) override { return m_dm.ApriFilePdf(link, open, path); }
  int StoreDocument(QString& path) override { return m_dm.salvadocumento(path, true, 0); }
  QString AutoSaveName() override { return m_dm.NomeAutoSalvataggio(false); }
  bool ScanDocument(const QString& target) override { return PictureWindowsLink().ScanDoc(nullptr, target); }
  TQuorDevice& SignatureDevice() override { return m_dm.QuorDevice(); }
  // Returned by reference, as is SignatureClient: a command that assigns to the result changes the
  // data module's own field.
  int& SavePdfReport() override { return m_dm.savePdfReport; }
  int& SignatureClient() override { return m_dm.GeneraClientFirma; }

private:
  TDMClt& m_dm;
};

}  // namespace

// The reference is valid only as long as dm lives.
documents::TDocumentsContext& DocumentsContextOf(TDMClt& dm) {
  return ContextAdapterOf<DataModuleDocuments>(dm);
}

// The context argument selects the overload for TDocumentsContext; passing dm instead would make
// this function call itself without end.
void UpdateDocumentCommands(TDMClt& dm) { UpdateDocumentCommands(DocumentsContextOf(dm)); }
void ActionDocVisualizzaExecute(TDMClt& dm) { ActionDocVisualizzaExecute(DocumentsContextOf(dm)); }
void ActionDocFileAddExecute(TDMClt& dm) { ActionDocFileAddExecute(DocumentsContextOf(dm)); }
void ActionDocScanExecute(TDMClt& dm) { ActionDocScanExecute(DocumentsContextOf(dm)); }
void FirmaDocumentoDevice(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control) {
  FirmaDocumentoDevice(DocumentsContextOf(dm), owner, picture, control);
}
QByteArray FirmaDocumentoDevicePng(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control) {
  return FirmaDocumentoDevicePng(DocumentsContextOf(dm), owner, picture, control);
}
