#pragma once
// "Editor": the small modal editor of one clinical-diary line: its text and the
// style string of the whole line (colours, font, size, bold, italic, underline),
// or the default style when the line has none.
#include <QDialog>
#include <functional>

class QAction;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TCartelleEstetica;

class THtmlEditFrm : public QDialog {
public:
  explicit THtmlEditFrm(QWidget* parent = nullptr);

  QString StrTagHtm;      // the line's style string; empty: the default
  QString StrTagHtmPref;  // the default style string
  bool isDirtyLinea = false;
  bool isLoading = true;

  void SetTag(const QString& tag, int len);
  void UpdateButtons();
  // The style commands.
  void Grassetto();
  void Corsivo();
  void Sottolineato();
  void ColoreCarattere();
  void ColoreSfondo();
  void Carattere();
  void StilePredefinito();  // the star: the current style becomes the default
  void RimuoviStile();

  // Test seam: the font chooser (font and text colour in, the chosen ones out).
  static std::function<bool(QFont&, QColor&, QWidget*)> ScegliCarattere;

  QPlainTextEdit* Memo1;
  QToolButton *BtnGrassetto, *BtnCorsivo, *BtnSottolineato, *BtnColoreCarattere, *BtnColoreSfondo, *BtnCarattere,
      *BtnPredefinito, *BtnRimuoviStile;
  QAction* ActionCarattere;
  QPushButton *BtnSalva, *BtnAnnulla;

protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

private:
  void Cambia(const std::function<void()>& change);
  void Applica();
};

// Opens the editor on the chart's EditorLinea; true when saved.
bool ApriEditorLinea(TCartelleEstetica& chart);
