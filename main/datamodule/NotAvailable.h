#pragma once
// CommandCaption: the caption a user knows a command by. RefuseNotAvailable: the
// refusal of the last commands still being wired (shown through the prompter and
// written to the log "messaggi"; nothing is done or reported as done).
#include <QString>

class QAction;

QString NotAvailableText(const QString& caption);
void RefuseNotAvailable(const QString& caption);
// The caption a user knows a command by: its text without the accelerator marks
// ("&Vai a..." -> "Vai a..."); the name without "Action" when it has no text.
QString CommandCaption(const QAction* a);
