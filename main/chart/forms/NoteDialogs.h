#pragma once
// TMemoTipiciClinDlg "Note Tipiche": the practice's lists of typical texts (IMP_MODULE
// rows by kind, the data module's IBNoteTipiche), edited in place; the entry picked is
// the result. TNoteClinicaDlg "Note cliniche generali": the patient's general clinical
// notes (IBNoteClinGen) with a rich-text editor, typical lines, "Copia Diario" and the
// report group "NoteGenerali"; while it is open the diary commands write into it.
#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class QToolBar;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TMemoTipiciClinDlg : public QDialog {
  Q_OBJECT
public:
  explicit TMemoTipiciClinDlg(QWidget* parent = nullptr);
  int tipo = 0;
  QString fname;
  ds::SqlDataSet* IBNoteTipiche;
  QLineEdit* Edit1;
  QListWidget* ListBox1;
  QPushButton *BtnAggiungi, *BtnModifica, *BtnElimina, *BtnOK, *BtnCancel;
  // The steps on show: the kind's row (made when missing), the list, the first entry.
  void Prepare();
  void Aggiungi();
  void Modifica();
  void Elimina();

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Store(const QStringList& list);
  QStringList Entries() const;
  bool FPrepared = false;
};

class TNoteClinicaDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNoteClinicaDlg(QWidget* parent = nullptr);
  ~TNoteClinicaDlg() override;
  QTableView* cxGridNote;
  QTextEdit* Editor;
  QPlainTextEdit* MemoTesto;
  QToolBar* ToolbarFormato;
  QFontComboBox* CBFont;
  QComboBox* CBDim;
  QAction *ActionAggiungiLinea, *ActionGrassetto, *ActionCorsivo, *ActionSottolineato, *ActionPuntato, *ActionSinistra,
      *ActionDestra, *ActionCentrato, *ActionDefault, *ActionPalette, *ActionFontPredefinito;
  QAction *ActionNuova, *ActionEliminaNota, *ActionSalva, *ActionAnnullaNota;
  QPushButton *BtnOK, *BtnAnnulla, *BtnCopiaDiario;
  ds::SqlDataSet* IBNoteClinGen;
  // The stored default font on the editor's selection; nothing when none is stored.
  static void SetEditorFont(QTextEdit* editor);
  void AggiungiLinea();
  void NuovaNota();   // appended and posted at once, dated today
  void CopiaDiario();
  // OK: a pending edit posted; a refused post is shown and the dialog stays.
  void done(int r) override;

private:
  void SyncToolbar();
  void Format(const std::function<void(class QTextCharFormat&)>& change);
  ds::DataSetModel* m_model;
  QPointer<QTextEdit> m_lentEditor;  // the data module's diary editor while this is open
  bool m_syncing = false;
};

void RegisterNoteDialogs();
