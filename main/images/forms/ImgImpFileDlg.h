#pragma once
// "Salvataggio immagini per singolo file" (or, in the document mode, "Salvataggio
// documenti per singolo file"): the storage settings kept in each patient data
// file's IMPOSTAZIONI row, which override the practice's IMP_IMMAGINI. Each file
// is opened on a private connection with that file's own credentials.
#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class TDMClt;
namespace db {
class Database;
class Transaction;
}
namespace ds {
class SqlDataSet;
}
namespace ui {
class PropertyGrid;
}

class TImgImpFileDlg : public QDialog {
  Q_OBJECT
public:
  struct Entry {
    QString filedb;      // connection string
    QStringList params;  // login parameters of that file
    bool attivo = true;  // passed in (true) or opened from the dialog (false)
  };
  // The active patient data files of the data module.
  static std::vector<Entry> ActiveFiles(TDMClt& dm);
  static std::unique_ptr<TImgImpFileDlg> CreateWithList(QWidget* owner, TDMClt& dm, bool images,
                                                        const std::vector<Entry>& files);
  ~TImgImpFileDlg() override;

  QComboBox* ComboFiles;
  ui::PropertyGrid* cxDBVerticalGrid1;
  QPushButton *BtnRipristina, *BtnApri, *BtnChiudi;
  ds::SqlDataSet* IBImpostazioni() const { return m_row; }

  void SelectEntry(int index);  // throws the database error of a file that cannot be connected
  void Ripristina();
  void Apri();

protected:
  void done(int result) override;

private:
  TImgImpFileDlg(QWidget* owner, TDMClt& dm, bool images);
  TDMClt& m_dm;
  bool m_images;
  std::vector<Entry> m_entries;
  std::unique_ptr<db::Database> m_conn;
  std::unique_ptr<db::Transaction> m_tr;
  ds::SqlDataSet* m_row = nullptr;
  int m_opened = 0;  // data files opened with "Apri" (closed when the dialog closes)
  void postPending();
};
