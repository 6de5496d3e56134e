#pragma once
// TDocumentsContext: what the document commands read and ask of the data module. The data
// module implements it (DMCltDocumentsContext.cpp), so this folder never includes the
// facade's headers.
#include <QString>
#include <functional>

class QAction;
class TQuorDevice;
namespace ds {
class SqlDataSet;
}

namespace documents {

class TDocumentsContext {
public:
  virtual ~TDocumentsContext() = default;
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  virtual int CurId() = 0;  // the loaded patient, 0 when none
  // The loaded patient's documents (IBDoc); its current row is the document acted on.
  virtual ds::SqlDataSet* Documents() = 0;
  // The patient's highlighted documents: 0 none, 1 one, 2 or more.
  virtual int HighlightedDocuments() = 0;
  // The documents window of the patient (situation page shown).
  virtual void OpenDocumentsWindow() = 0;
  // The file of a document link (the current document's for an empty link) fetched; open
  // hands it to its program. path receives the local file; false when there is none.
  virtual bool OpenDocumentFile(const QString& link, bool open, QString& path) = 0;
  // A file stored among the patient's documents (or the open supplier invoice's): its row's
  // IDDOC. Throws what storing throws.
  virtual int StoreDocument(QString& path) = 0;
  // The automatic name of a stored file of the patient, in stored form (either separator).
  virtual QString AutoSaveName() = 0;
  // The scanning dialog (the picture windows' link): its pages written as one PDF into
  // target; true only when the file was written.
  virtual bool ScanDocument(const QString& target) = 0;
  virtual TQuorDevice& SignatureDevice() = 0;  // the program's signature device
  // The print state a signing print runs under: a PDF produced, not printed
  // (savePdfReport), and made for the tablet application (GeneraClientFirma).
  virtual int& SavePdfReport() = 0;
  virtual int& SignatureClient() = 0;
};

}  // namespace documents
