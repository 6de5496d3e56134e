#pragma once
// Small pieces of the main program's surface shared by every window: the
// toolbar-label setting, the record a document window hands to the main window
// when it becomes active or inactive, and the way windows post the main
// window's private messages.
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// Private messages of the main window that carry a TLMVarCommon* in lParam.
constexpr unsigned MsgFiglioAttivato = 1035;
constexpr unsigned MsgFiglioDisattivato = 1037;
// Opens the cloud configuration.
constexpr unsigned MsgConfiguraCloud = 3575;

// What a document window tells the main window about itself. The sender fills
// a fresh record, sends the message synchronously with the record's address
// and frees it after the call returns; nothing here is owned.
struct TLMVarCommon {
  QObject* frReport = nullptr;       // report in the older format, or none
  QObject* frxReport = nullptr;      // the window's report, or none
  QObject* BXComboReport = nullptr;  // the window's own report chooser, or none
  QString nrep;                      // report name, empty when none
  int Tag = 0;                       // the sending window's kind
  qintptr ComboReport = 0;           // 0 when the window has no report list
};

// Per-user key and value of the toolbar-label setting.
extern const char* const ToolbarLabelsKey;    // "\software\quor software\lumetra\Toolbars\Toolbar"
extern const char* const ToolbarLabelsValue;  // "Etichette"
// Boolean dynamic property of a QToolBar: its own caption flag. Missing = off,
// so a toolbar nobody marked keeps its display mode when labels are switched on.
extern const char* const ToolbarCaptionProperty;  // "ShowCaption"

// Reads "Etichette" (true when the key or the value is missing) into the
// labels flag and returns it. Run once when the program starts.
bool ReadToolbarLabelsSetting();
// The labels flag as last read (true before any read).
bool ToolbarLabelsOn();
// Switches the labels setting for this run and stores it as "Etichette" (the
// "Etichette toolbar" command). A store that cannot be written keeps the run's value.
void SetToolbarLabels(bool on);

// Applies the labels flag to one toolbar. Only QToolBar objects are touched.
// Off: images only. On: captions under the images, but only on a toolbar
// whose caption flag is set; one without it is left as it is.
void ApplyToolbarLabels(bool labelsOn, QObject* toolbar);

// Posting a private message to the main window (class "TLumetraeWnd"). The
// program that has the window installs the poster at start-up; without one
// the message is dropped and the call returns false.
using TMainWindowPoster = std::function<bool(unsigned msg, quint64 wParam, qint64 lParam)>;
void SetMainWindowPoster(TMainWindowPoster poster);
bool PostMainWindowMessage(unsigned msg, quint64 wParam = 0, qint64 lParam = 0);
