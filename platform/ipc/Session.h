#pragma once
// What the user's programs share for the length of a session: the session
// folder, registered message identifiers, the clipboard stand-in and the log
// of refused messages.
#include "IpcTypes.h"

#include <QString>

#include <functional>

namespace ipc {

// The per-user folder of sockets, the window directory and the message table:
// the environment variable LM_IPC_DIR when set, else $XDG_RUNTIME_DIR/lumetra-ipc,
// else <temp>/lumetra-ipc-<uid>. Created with owner-only access.
QString SessionFolder();
// Overrides the folder for this process (tests); empty restores the default.
// Takes effect for windows and connections made afterwards.
void SetSessionFolder(const QString& folder);

// The identifier of a message name, the same in every program of the session.
// Names compare case-insensitively; 0 for an empty name, a name over 255
// characters, a full table or a table that cannot be written.
UINT RegisterWindowMessage(const QString& name);

// The clipboard as the protocol uses it: a text put there just before a
// message. With a real display the system clipboard; on the offscreen and
// minimal platforms (or with no GUI application) a text file of the session
// folder, so programs without a display can still exchange it.
void SetClipboardText(const QString& text);
QString ClipboardText();

// Replaces a file of the session folder as one piece: readers see the old
// content or the new, never a part of it. The folder's files describe running
// programs only and mean nothing after a crash, so nothing waits for the disk.
bool ReplaceSessionFile(const QString& path, const QByteArray& bytes);

// Where refused records, dead peers and other failures of the layer are
// written. The default writes with qWarning; an empty sink restores it.
using LogSink = std::function<void(const QString& line)>;
void SetLogSink(LogSink sink);
void Log(const QString& line);

}  // namespace ipc
