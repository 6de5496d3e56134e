#pragma once
// The question list of the tablet questionnaire (IMP_MODULE row 26, STRUCT_1):
// one question per column with its text, control kind, choices and follow-up,
// and its JSON text read by the local data server's questionnaire page.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

struct TItemJSon {
  bool principale = true;  // false: only asked as another question's follow-up
  int ID = 0;              // the number of questions when it was added (a count, not a key)
  QString Domanda;
  QString DataField;
  QString Tipo;  // "0" labelled edit, "1" check box, "2" combo box, "3" memo, "4" date, "5" edit, "6" other / signature
  int domandacollegata = -1;  // ID of the follow-up
  QStringList valori;         // choices of a drop-down box; empty: none
};

// What a question is made from: a questionnaire control's class, column, caption,
// label text and choices.
struct TQuestionSource {
  QString Class;
  QString DataField;
  QString Caption;
  QString Label;
  QStringList Items;
  static TQuestionSource Of(const QWidget* C);
};

class TListaDomande {
public:
  QList<TItemJSon> Items;

  int Count() const { return int(Items.size()); }
  static QString TipoOf(const QString& layoutClass);
  // Adds the question of a control; false when refused (no or reserved column,
  // already listed: "Campo già inserito nella lista mobile!", text cancelled).
  bool aggiungidomandadaComponente(const QWidget* C, bool silent);
  bool aggiungidomanda(const TQuestionSource& C, bool silent);
  void collegaDomanda(int I, int IDCollegato);  // positions; -1 removes the follow-up
  int indexdaDataField(const QString& DField) const;
  int indexdaID(int id, int except = -1) const;
  void EliminaDomanda(int id);  // position
  void Sposta(int from, int to);  // "Su" / "Giu"
  QByteArray generaStreamJSON(bool IncludiFirma) const;
  // Replaces the list; lm::Error (the list unchanged) when the text is no question list.
  void CaricaDaStreamJSON(const QByteArray& ms);
};

namespace db {
class Database;
class Transaction;
}

// IMP_MODULE rows of the tablet questionnaire on the configuration database.
namespace anammobile {

inline const char* DefaultIntro =
    "Benvenuto <paziente>\r\nprocedi con la compilazione della tua anamnesi\r\nAl termine clicca su Fine";

struct TMobileRow {
  bool exists = false;
  QByteArray list;  // STRUCT_1
  QString intro;    // STRUCT_2
};
TMobileRow ReadRow(db::Database& cfg, db::Transaction& tr);
// Row 26 ("AnamnesiMobile") located or added; committed.
void StoreList(db::Database& cfg, db::Transaction& tr, const QByteArray& json);
void StoreIntro(db::Database& cfg, db::Transaction& tr, const QString& text);
// FirmaAnmnesi of the digital-forms settings (row 27); false when unset or unreadable.
bool FirmaAnmnesi(db::Database& cfg, db::Transaction& tr);

}  // namespace anammobile
