#pragma once
// The one refusal of a command whose service is not built yet. The user is told
// "<caption>: servizio non ancora disponibile" through the prompter, the same line
// goes to the log "messaggi", and nothing is done or reported as done.
#include <QString>

class QAction;

QString NotAvailableText(const QString& caption);
void RefuseNotAvailable(const QString& caption);
// The caption a user knows a command by: its text without the accelerator marks
// ("&Vai a..." -> "Vai a..."); the name without "Action" when it has no text.
QString CommandCaption(const QAction* a);
