#pragma once
// The practice's pathologies (diagnoses): a table whose fields the practice may
// extend, held in memory and stored as two XML documents in the settings row
// IMP_MODULE ID 21 (STRUCT_1 the structure, STRUCT_2 the data), and the
// treatment filter a chosen pathology sets for the new-treatment entry.
// Widget-free: the edit, pick and code-selection dialogs are reached through
// the hooks the data module fills from its dialog table.
#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace chart {

class TPatologie {
public:
  // settings: the IMP_MODULE row 21 ("select * from IMP_MODULE where ID=21"),
  // writable; priceLists: the price-list names (nullptr: "Prestazioni" off);
  // table: the memory table the pathologies live in.
  TPatologie(ds::DataSet* settings, ds::DataSet* priceLists, ds::MemDataSet* table);
  ~TPatologie();

  // --- the dialogs (filled by the data module; an empty hook is a dialog not available)
  enum class DlgMode { Edit, Pick, Info };
  struct Hooks {
    // TImpPatologieEditDlg on the table: true on OK.
    std::function<bool(TPatologie&, QWidget* parent, DlgMode mode)> EditDlg;
    // TImpPatologieSelCodDlg: the chosen codes joined by ", "; false on cancel.
    std::function<bool(ds::DataSet& priceLists, QWidget* parent, QString& codes)> SelCodDlg;
  };
  Hooks hooks;

  // --- the table
  void LeggiImpostazioniPatologie();
  bool loaded() const { return m_loaded; }
  void EnsureLoaded() { if (!m_loaded) LeggiImpostazioniPatologie(); }
  void LeggiDati();
  void SalvaDati();                       // only when the data changed
  bool DataChanged() const { return m_changed; }
  ds::MemDataSet& table() const { return *m_table; }
  ds::DataSet* priceLists() const { return m_priceLists; }
  // The fields of the structure in order with their captions and kinds, for the editor.
  struct FieldInfo {
    QString name, label, tipo;  // tipo "String", "Memo", "Bool"
    int size = 100;
    bool visible = true;
    QStringList lookup;         // descriptions of codes 0..n-1; empty: no code table
  };
  const std::vector<FieldInfo>& fields() const { return m_fields; }
  // The code table of a lookup field (Sigla, Descrizione); nullptr when none.
  ds::MemDataSet* CodeTable(const QString& field) const;
  // The fields a list shows (visible ones; a lookup field by its "LK" display field).
  QStringList VisibleColumns() const;

  // --- the stored documents
  QByteArray Struttura() const;           // STRUCT_1
  QByteArray Dati() const;                // STRUCT_2
  void SetStruttura(const QByteArray& xml);  // stores STRUCT_1 (no rebuild)
  static QByteArray StandardStructure();
  // "Salva XML" of the structure editor: saves the data, stores the text and
  // rebuilds the table. A text that gives no table brings back the backup (or,
  // without one, the standard structure) and returns the warning to show.
  QString SalvaStruttura(const QByteArray& text, const QByteArray& backup);

  // --- dialogs
  void Imposta(QWidget* parent);
  bool Seleziona(QWidget* parent, QString& code);
  void MostraInfo(QWidget* parent, const QString& code);
  bool SelezionaPrestazioni(QWidget* parent, QString& text);
  // Moves to the row with that code; false when none.
  bool Trova(const QString& code);

  // --- exchange; each returns an empty text or the error shown to the user
  QString EsportaStruttura(const QString& path);
  QString EsportaDatiSuFile(const QString& path);
  QString EsportaDatieStruttura(const QString& path);
  QString EsportaSelezione(const QString& path, const QStringList& codes);
  QString ImportaStruttura(const QString& path);
  QString ImportaDatiDaFile(const QString& path);
  QString ImpAggiungiDatiDaFile(const QString& path);
  QString ImportaDatieStruttura(const QString& path);

  // --- the treatment filter
  void CreaFiltro(const QString& text);
  void ResetFiltro() { m_filter.clear(); }
  bool IsFiltroAttivo() const { return !m_filter.isEmpty(); }
  bool AcceptPrestazione(const QString& code) const;
  QStringList Filtro() const { return m_filter; }

private:
  void ensureSettingsRow();
  void writeStandardStructure();
  bool buildTable(const QByteArray& structure);
  QDomDocument dataDocument(const QStringList* onlyCodes) const;
  void appendRecords(const QDomElement& dati, bool merge);
  void storeDati(const QByteArray& xml);
  QString writeFile(const QString& path, const QByteArray& bytes) const;

  ds::DataSet* m_settings;
  ds::DataSet* m_priceLists;
  ds::MemDataSet* m_table;
  std::vector<FieldInfo> m_fields;
  std::vector<std::unique_ptr<ds::MemDataSet>> m_codeTables;
  QHash<QString, ds::MemDataSet*> m_codeTableOf;  // upper-case field -> code table
  QStringList m_filter;
  bool m_changed = false;
  bool m_loaded = false;
  bool m_loading = false;
};

}  // namespace chart
