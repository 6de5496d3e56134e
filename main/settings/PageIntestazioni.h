#pragma once
// The page "Intestazioni fiscali" of the settings dialog: the fiscal headings
// the practice invoices under, with their invoice counters, print heading
// (rich text, shown read-only), IBAN and logo.
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class TDMClt;
class TPageOperatori;
namespace ds {
class DataSetModel;
}

class TPageIntestazioni : public QWidget {
  Q_OBJECT
public:
  TPageIntestazioni(TDMClt& dm, QWidget* parent = nullptr);

  QTableView* cxGridIntest;
  ds::DataSetModel* ModelIntest;
  QLineEdit *EditLineaSingola, *EditIban;
  QTextEdit* RichTestata;  // TESTATA, read-only
  QLabel* ImageLogo;
  QPushButton *SpeedButtonIntAdd, *SpeedButtonIntMod, *SpeedButtonIntDel;
  QPushButton *ButtonModIntest, *ButtonAzzeraNum, *Button10, *Button13, *ButtonLogo, *ButtonLogoDel;
  // The add, modify and delete handlers of the operators page (tag 3).
  TPageOperatori* Operatori = nullptr;
  // The picture chosen by "..." (a file dialog; tests replace it).
  std::function<QString()> ChooseLogo;
  // The letter editor: edits the RTF, true when modified. Until the letters'
  // editor exists it changes nothing.
  std::function<bool(QByteArray& rtf)> EditRichText;

  void Load();               // after the page's datasets opened
  void ShowHeading();        // TESTATA and LOGO of the current heading
  void ButtonModIntestClick();
  void ButtonAzzeraNumClick();
  void Button10Click();      // "Numero/Anno"
  void Button13Click();      // "Intest HTML"
  void Button24Click(bool clear);  // "..." (false) and "-" (true) of the logo
  // The logo from a file: refused (message, row unchanged) when too large or a GIF.
  bool LoadLogo(const QString& path);

private:
  TDMClt& m_dm;
};
