#pragma once
// The document windows of the main window as the data module addresses them.
// A document window tells its kind by the dynamic property "Tag" of its widget
// (a chart window: its module 1..7; the patient accounts 10, the image archive 11,
// the supplier accounts 12, a single image 99 or 100), and takes the data
// module's private messages (MsgStatoPaziente, MsgSalvaFinestra ...) through an
// ipc::Window made as a child of its widget.
#include "IpcTypes.h"

class QWidget;

// The Tag of a document window (the sub-window or its widget); 0 for none.
int DocumentWindowTag(const QWidget* window);
// The ipc window of a document window; 0 when it has none.
ipc::HWND DocumentWindowHandle(const QWidget* window);
// Sends a message to one document window; 0 when it takes no messages.
ipc::LRESULT SendToDocumentWindow(QWidget* window, ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam);
// Sends a message to every document window, from the last to the first. Nothing
// when there is no main window.
void SendToDocumentWindows(ipc::UINT msg, ipc::WPARAM wParam, ipc::LPARAM lParam);
