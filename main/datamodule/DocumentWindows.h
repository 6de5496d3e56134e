#pragma once
// The document windows of the main window as the data module addresses them.
// A document window tells its kind by the dynamic property "Tag" of its widget
// (a chart window: its module 1..7; the patient accounts 10, the image archive 11,
// the supplier accounts 12, a single image 99 or 100), and takes the data
// module's private messages (MsgStatoPaziente, MsgSalvaFinestra ...) through an
// ipc::Window made as a child of its widget.
//
// The data module finds an open document window by its kind, never by its class
// name: each window class marks its widget once, in its constructor, with
// SetDocumentWindowKind. (Object names stay as they are: they double as the ipc
// window names peer programs look for.)
#include "IpcTypes.h"

class QWidget;

enum class TDocumentWindowKind {
  ChartHost,         // the document window a chart module is shown in (its Tag: the module)
  ClinicalChart,     // the clinical chart, a form inside the chart host
  PatientAccounts,   // the patient's accounts (Tag 10)
  ImageArchive,      // the image archive (Tag 11)
  SupplierAccounts,  // the supplier accounts (Tag 12)
};

// Marks a window as the document window of that kind.
void SetDocumentWindowKind(QWidget* window, TDocumentWindowKind kind);
// The open document window of that kind: the widget of a document window of the main
// window, or a form such a widget holds directly; the oldest window when several are
// open, nullptr when none is (or there is no main window).
QWidget* DocumentWindowOf(TDocumentWindowKind kind);

// The Tag of a document window (the sub-window or its widget); 0 for none.
int DocumentWindowTag(const QWidget* window);
// The ipc window of a document window; 0 when it has none.
ipc::HWND DocumentWindowHandle(const QWidget* window);
// Sends a message to one document window; 0 when it takes no messages.
ipc::LRESULT SendToDocumentWindow(QWidget* window, ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam);
// Sends a message to every document window, from the last to the first. Nothing
// when there is no main window.
void SendToDocumentWindows(ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam);
