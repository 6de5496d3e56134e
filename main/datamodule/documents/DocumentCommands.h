#pragma once
// The document commands of the patient: the documents window, the highlighted
// document, import, scan, view, the document's folder. The two viewers are
// windows: main/images/letters fills them; empty, the view refuses plainly.
// The commands read the data module through documents::TDocumentsContext
// (DocumentsContext.h); the entries taking TDMClt& are the data module's own
// (DMCltDocumentsContext.cpp), for the windows that hold the data module.
#include <QByteArray>
#include <functional>

class QObject;
class QWidget;
class TDMClt;
namespace documents {
class TDocumentsContext;
}

// The picture preview of a scanned document (JPEG), maximised.
std::function<void(const QByteArray& jpeg)>& ScanDocViewer();
// "Mini Word" on an RTF text, read-only and not modified.
std::function<void(const QByteArray& rtf)>& RtfViewer();

void BindDocumentCommands(documents::TDocumentsContext& dm);
// Enabled states: the QR commands want a loaded patient ("QR Img" also the images
// command shown, "QR Doc" of the documents window a current document with a file);
// "Doc in Evidenza" a loaded patient with highlighted documents.
void UpdateDocumentCommands(documents::TDocumentsContext& dm);
void ActionDocEvidenzaExecute(documents::TDocumentsContext& dm);
void ActionDocVisualizzaExecute(documents::TDocumentsContext& dm);
void ActionDocApriCartellaExecute(documents::TDocumentsContext& dm);
void ActionDocFileAddExecute(documents::TDocumentsContext& dm);
void ActionDocScanExecute(documents::TDocumentsContext& dm);

// Has the current document signed on the configured signature device: with the
// tablet application the PDF for signing is produced (direct PDF, tag 2); with a
// capturing device the signature goes into picture. Throws "Nessun device di
// acquisizione configurato" without any device.
void FirmaDocumentoDevice(documents::TDocumentsContext& dm, QWidget* owner, QObject* picture, QObject* control);
// The same for a window's "Firma" button: a refusal is told to the user; returns the
// signature captured into picture (its "pixmap") as PNG, empty when none was (the
// Wacom application signs the PDF on its own).
QByteArray FirmaDocumentoDevicePng(documents::TDocumentsContext& dm, QWidget* owner, QObject* picture, QObject* control);

// The same entries on the data module itself (its documents context).
void UpdateDocumentCommands(TDMClt& dm);
void ActionDocVisualizzaExecute(TDMClt& dm);
void ActionDocFileAddExecute(TDMClt& dm);
void ActionDocScanExecute(TDMClt& dm);
void FirmaDocumentoDevice(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control);
QByteArray FirmaDocumentoDevicePng(TDMClt& dm, QWidget* owner, QObject* picture, QObject* control);

// The record of message 1045 sub-code 100 (a window has a document signed on the
// device): its signature control, its report, the picture that receives the signature.
struct TSignDeviceRecord {
  QObject* control = nullptr;
  void* report = nullptr;
  QObject* picture = nullptr;
};
