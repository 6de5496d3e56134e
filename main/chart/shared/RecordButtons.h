#pragma once
// LoadRecordButtons: the column of custom record mask buttons on a panel, built from
// the mask row of IMP_MODULE (the default masks written first when none is usable).
// Shared by the chart's registers panel, the mask designer and the module libraries.
#include <QDomDocument>
#include <QList>
#include <functional>

#include "RecordMasks.h"

class QPushButton;
class QWidget;
namespace ds {
class DataSet;
}

// The panel's mask buttons (property "MaskTag"), in the order of their Top.
QList<QPushButton*> RecordButtons(QWidget* panel);

// Removes the panel's mask buttons and builds one per mask (caption, hint, tag, top,
// the document's button height; the panel at least the document's width), each
// wired to onClick and enabled as asked. The panel needs a vertical box layout (made
// when missing); the buttons go on top of it. designed: the buttons the panel
// carries when no mask is stored. Returns the document the buttons come from.
// Database errors reach the caller.
QDomDocument LoadRecordButtons(QWidget* panel, ds::DataSet& imp, bool enabled,
                               const std::function<void(QPushButton*)>& onClick,
                               const QList<chart::TDesignedButton>& designed);
// Rebuilds the buttons from a document held in memory (the designer's).
void BuildRecordButtons(QWidget* panel, const QDomDocument& doc, bool enabled,
                        const std::function<void(QPushButton*)>& onClick);
// Puts the panel's mask buttons in the order of their "Top" property.
void SortRecordButtons(QWidget* panel);
