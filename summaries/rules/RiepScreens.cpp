/*
 * Keeps the fixed list of screens and answers by tag which entry belongs to a screen and whether
 * it is shown under two permission flags. Both lookups go through the one table, so a screen is
 * added or changed in a single place. A tag is also a position: the row for tag n has to stand at
 * index n - 1.
 */
#include "RiepScreens.h"

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid and need no owner.
const std::vector<TRiepScreenEntry>& RiepScreenTable() {
  // The tags run from 1 to 27 without a gap. A new row belongs at the end with the next tag; a row
  // inserted or removed in the middle would make RiepScreenEntry return another screen's data. Tag
  // 11 has an empty form name, which code reading that field must expect.
  static const std::vector<TRiepScreenEntry> table = {
      {1, "ActionPrimaNota", QStringLiteral("Prima Nota"), QStringLiteral("Incassi e pagamenti"), "TFormPrimaNota", 'C', 1, 0},
      {2, "ActionFatture", QStringLiteral("Elenco Fatture"), QStringLiteral("Fatture clienti/Fornitori"), "TFattureForm", 'C', 1, 1},
      {3, "ActionEstrattoConto", QStringLiteral("Estratto Conto"), {}, "TEstrattoContoFrm", 'C', 1, 2},
      {4, "ActionReddito", QStringLiteral("Reddito"), QStringLiteral("Determinazione il reddito"), "TRedditoForm", 'C', 1, 3},
      {5, "ActionSospesiPag", QStringLiteral("Gestione Insoluti"), QStringLiteral("Clienti con debiti in corso"), "TSospesiFrm", 'C', 2, 4},
      {6, "ActionPrevisioni", QStringLiteral("Previsione Entrate"), {}, "TPrevisioniFrm", 'C', 2, 5},
      {7, "ActionBilancioMedico", QStringLiteral("Bilancio Operatori"), {}, "TBilancioMediciFrm", 'C', 1, 6},
      {8, "ActionScadenziario", QStringLiteral("Scadenzario"), {}, "TScadenziarioForm", 'C', 1, 7},
      {9, "ActionRegMov", QStringLiteral("Registrazione movimenti"), {}, "TRegMovimentiFrm", 'C', 3, 8},
      {10, "ActionStat", QStringLiteral("Grafici economici contabili"), {}, "TStatisticheContFrm", 'C', 1, 9},
      {11, "ActionRiepAnag", QStringLiteral("Riepilogo per anagrafiche"), {}, "", 'C', 0, -1},
      {12, "ActionStatTipol", QStringLiteral("Grafici economici clinici"), {}, "TStatTipologieFrm", 'C', 2, 10},
      {13, "ActionStatCliniche", QStringLiteral("Statistiche Cliniche"), {}, "TStatClinFrm", 'C', 2, 13},
      {14, "ActionCollaboratori", QStringLiteral("Compensi per operatore"), {}, "TCompensiMediciFrm", 'C', 2, 12},
      {15, "ActionRichiami", QStringLiteral("Richiami"), {}, "TRichiamiFrm", 'A', 4, 14},
      {16, "ActionCompleanni", QStringLiteral("Compleanni"), {}, "TCompleanniFrm", 'A', 4, 15},
      {17, "ActionAnagrafiche", QStringLiteral("Gestione Anagrafiche"), {}, "TRiepAnFrm", 'A', 4, 16},
      {18, "ActionCostiSostenuti", QStringLiteral("Costi sostenuti"), {}, "TCostiSostenutiFrm", 'C', 1, 17},
      {19, "ActionElencoCliFor", QStringLiteral("Elenco Clienti Fornitori"), {}, "TFormElencoCliFor", 'C', 1, 18},
      {20, "ActionStudiSettore", QStringLiteral("Studi di Settore analitici"), {}, "TStudiSettoreForm", 'C', 1, 19},
      {21, "ActionElencoCartelle", QStringLiteral("Elenco Cartelle"), {}, "TElencoCartelleFrm", 'C', 2, 20},
      {22, "ActionAEM", QStringLiteral("Analisi Economica Listini"), {}, "TAnalisiListiniFrm", 'C', 2, 21},
      {23, "ActionSpesometro", QStringLiteral("Spesometro"), {}, "TSpesometroFrm", 'C', 0, -1},
      {24, "ActionPrestFatt", QStringLiteral("Prest. da Fatturare al"), {}, "TPrestFattFrm", 'C', 2, 0},
      {25, "ActionStatFatturato", QStringLiteral("Fatturati mese/anno"), {}, "TStatFatturatoFrm", 'C', 1, 0},
      {26, "ActionStatPrest", QStringLiteral("Prestazioni mese/anno"), {}, "TStatPrestFrm", 'C', 2, 0},
      {27, "ActionSistemaTS", QStringLiteral("Invio Telematico TS"), {}, "TSistemaTSFrm", 'C', 5, 0},
  };
  return table;
}

// The pointer refers into the table, so the caller must not delete it and has to test it for null.
const TRiepScreenEntry* RiepScreenEntry(int tag) {
  const auto& t = RiepScreenTable();
  // Keeps the index inside the table: 0, negative tags and 28 all give null. The size is cast to
  // int so that a negative tag is compared as a signed number.
  if (tag < 1 || tag > int(t.size())) return nullptr;
  // Tag 15 reads index 14, the row of ActionRichiami.
  return &t[size_t(tag - 1)];
}

// An unknown tag is not shown, whatever the flags say.
bool RiepScreenShown(int tag, bool contab, bool anag) {
  const TRiepScreenEntry* e = RiepScreenEntry(tag);
  if (!e) return false;
  // Only tags 15, 16 and 17 are in group 'A'; any other letter follows contab. With contab false
  // and anag true, tag 16 is shown and tag 1 is not.
  return e->group == 'A' ? anag : contab;
}
