#include "ImageDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include "DMClt.h"
#include "DMDialogs.h"
#include "ImageStore.h"
#include "ImgImpFileDlg.h"
#include "ImgRecordDlg.h"

void RegisterImageDialogs() {
  TImageStore& store = RegisterImageStore();
  store.ChooseFolder = [](const QString& start, const QString& title) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start);
  };
  SetImgRecordDlgFactory([](QObject* owner, TDMClt& d, ds::DataSet& images) -> std::unique_ptr<IImgRecordDlg> {
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (!parent) parent = QApplication::activeWindow();
    return std::make_unique<TImgRecordDlg>(parent, d, images);
  });
  DMDialogs().ImgImpFile = [](QWidget* parent, bool images) {
    auto dlg = TImgImpFileDlg::CreateWithList(parent, *DMClt, images, TImgImpFileDlg::ActiveFiles(*DMClt));
    dlg->exec();
  };
}
