#pragma once
// The pictures and styles of the cloud's message windows: the message and
// notification icons (ImageListWeb), the read mark (cxImageList1), the
// background of a patient's message (cxStyleMessPaz) and the cell painter that
// shows a patient's message right-aligned on it.
#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

#include "Json.h"
#include "MemDataSet.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace notifiche {

// ImageListWeb: 0 message, 1 notification (also the "read notification asked" mark).
QIcon ImageListWeb(int index);
// cxImageList1: 0 the read mark.
QIcon cxImageList1(int index);
// cxStyleMessPaz: the background of a message written by the patient.
QColor cxStyleMessPaz();

// A memo cell, its lines unwrapped; rows as high as their text. With a preview
// role (Qt::UserRole + 1) the text of that role is drawn first, italic and
// indented 35 pixels (the patient's name above the message). A cell whose
// Qt::UserRole is true is the patient's: right-aligned on cxStyleMessPaz.
class TMemoCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int PreviewRole = Qt::UserRole + 1;
  static constexpr int PatientRole = Qt::UserRole;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Inviato il <created>", and with a read mark a second line "Letto il <read>":
// the locale's short date and long time.
QString SentHint(const QDateTime& created, bool read, const QDateTime& readAt);
QString ReadHint(const QDateTime& readAt);

// The fields of a conversation or answer table ("testo", "created",
// "inviato_da_paziente", "id", "data_letto", "letto", "richiedi_notifica_lettura") and
// the defaults of a row the practice writes (skipped while the table's controls are
// disabled: rows a loader adds keep what it gives).
void DefineMessageTable(ds::MemDataSet& table);

// The message list of both windows: no header, lines between rows only, no editing,
// rows selected whole, texts unwrapped; column textColumn drawn by TMemoCellDelegate.
QTableView* MakeMessageGrid(QWidget* parent, int textColumn);
// The answer controls of both windows: "MemoMess", "Button1" ("&Invia"), "CBNotifica".
struct TAnswerControls {
  QPlainTextEdit* MemoMess;
  QPushButton* Button1;
  QCheckBox* CBNotifica;
};
TAnswerControls MakeAnswerControls(QWidget* parent);

// Places a window from "top" and "left" of str: a non-zero top becomes its top; a
// non-zero left its left, but a window that would pass the screen's right edge is put
// at screen width - window width - 10. screenWidth 0: the window's screen.
void PlaceWindow(QWidget* w, const json::Object& str, int screenWidth = 0);

}  // namespace notifiche
