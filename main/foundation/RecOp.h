#pragma once
// The logged operator's rights record: whether operator log-in is in force, the
// operator's code, his 49 rights and his departments and price lists.
//
// A right present in State means the restriction it names applies; `admin` means no
// restriction at all. An empty State forbids nothing, so a log-in that is cancelled
// or fails must put the previous record back (TRecOpKeeper) rather than leave it
// cleared.
#include <QString>
#include <QtGlobal>
#include <initializer_list>

namespace ds {
class DataSet;
class SqlDataSet;
}

// The rights in their stored order: ordinal = position, kept as bit (position mod 8)
// of byte (position div 8) of a 7-byte set.
enum class TOpState : quint8 {
  admin,              // OP_ADMIN
  noAn,               // OP_NO_AN
  noPrev,             // OP_NO_PREV
  noCont,             // OP_NO_CONT
  noClin,             // OP_NO_CLIN
  noAg,               // OP_NO_AG
  noModPrest,         // OP_NO_MODPRES
  noCanc,             // OP_NO_CANC
  noCod,              // OP_NO_CODICI
  noTerPrez,          // OP_NO_PREZZI
  noCartelle,         // OP_NO_CARTELLE
  noNewPaz,           // NO_NEWPAZ
  noApriFile,         // NO_APRIFILE
  file_pers,          // OP_GDB
  noCopiaSposta,      // NO_COPIASPOSTA
  noNuovoFile,        // NO_NUOVOFILE
  noSms,              // OP_NO_SMS
  noRiep,             // OP_NO_RIEP
  noRiepAn,           // OP_NO_RIEPAN
  noOrto,             // OP_NO_ORTO
  noPerio,            // OP_NO_PERIO
  noImg,              // OP_NO_IMG
  noMag,              // OP_NO_MAG
  noStamp,            // OP_NO_STAMP
  noSearch,           // OP_NO_SEARCH
  noClinico,          // OPERATORI.OP_NO_CLINICO (the operator's own row)
  noData,             // OP_NO_DATA
  noLimitNote,        // OP_NO_LIM_NOTE
  NoTogliFatto,       // OP_NO_FATTO
  noModCont,          // OP_NO_MOD_CONT
  noAnExtend,         // OP_NO_AN_EXTEND
  noRubrica,          // OP_NO_RUBRICA
  noscontoprev,       // OP_NO_PREVMOD
  momodificalettere,  // OP_NO_MODLETTER
  nofirmadig,         // OP_NO_FIRMADIG
  nomodagenda,        // OP_NO_MODAGENDA
  opClinBlocca,       // OP_CLIN_BLOCCA not empty (text)
  opClinNoDate,       // OP_CLIN_NODATE
  noConfig,           // OP_NO_CONFIG
  noSteriliz,         // OP_NO_STERILIZ
  noGruppoFamAz,      // OP_NO_GRUPPIFAM
  noNumFtMod,         // OP_NO_NUMFTMOD
  noContOld,          // OP_NOCONTOLD
  noPagScad,          // OP_NOPAGSCAD
  noAnamMsg,          // OP_ANAM_MSG
  noCloudMsg,         // OP_CLOUD_MSG
  noCloudPnl,         // OP_PNLCLOUD
  no_cartchiuse,      // NO_CARTCHIUSE
  cart_readonly,      // CART_READONLY
};

constexpr int TOpStateCount = 49;

// The column of OP_VAR (OPERATORI for noClinico) each right is read from.
const char* OpStateColumn(TOpState s);

// A set of rights (the stored 7-byte set, as bits 0..48 of a 64-bit word).
class TOpStateSet {
public:
  constexpr TOpStateSet() = default;
  constexpr TOpStateSet(std::initializer_list<TOpState> members) {
    for (TOpState m : members) m_bits |= bit(m);
  }
  static constexpr TOpStateSet fromBits(quint64 bits) {
    TOpStateSet s;
    s.m_bits = bits & ((quint64(1) << TOpStateCount) - 1);
    return s;
  }

  constexpr bool contains(TOpState m) const { return (m_bits & bit(m)) != 0; }
  constexpr bool isEmpty() const { return m_bits == 0; }
  constexpr void include(TOpState m) { m_bits |= bit(m); }
  constexpr void exclude(TOpState m) { m_bits &= ~bit(m); }
  constexpr void clear() { m_bits = 0; }
  constexpr quint64 bits() const { return m_bits; }
  int count() const;

  constexpr bool operator==(const TOpStateSet&) const = default;

private:
  static constexpr quint64 bit(TOpState m) { return quint64(1) << unsigned(m); }
  quint64 m_bits = 0;
};

class TRecOp {
public:
  TRecOp() = default;  // Create: FOPAv false, everything else empty

  bool FOPAv = false;   // operator log-in is in force
  TOpStateSet State;    // the rights
  QString Sigla;        // operator code: first 2 characters of the code given at log-in
  QString clinCampi;    // the locked clinical fields (OP_CLIN_BLOCCA)
  QString reparto;      // ";3;7;" : the operator's departments
  QString listini;      // ";L1;L2;" : the price lists of those departments
  QString repdef;       // default department: the first one read

  // Fills the record from the operator's OP_VAR row (dsvar), his OPERATORI row
  // (dsOp, positioned) and the profiles dataset (dsProfili: OPERATORI.SIGLA,
  // DESCRIZIONE, OP_NO_CLINICO and OP_VAR.* of the rows with OP_NO_CLINICO = -1;
  // opened here when closed). name is the operator's code. FOPAv becomes true.
  // A right column missing from the row it is read from, or no row, throws
  // EFoundationError: a right that cannot be read is never granted. On any error
  // the record keeps what it held before.
  void ReadState(ds::DataSet& dsvar, ds::DataSet& dsOp, ds::DataSet& dsProfili, const QString& name);

  // Fills reparto, listini, repdef. dsrep: REPARTO_ASSOC rows with parameters TIPO
  // and SIGLA; dslis: REPARTO_ASSOC rows of type 'LIS' with parameter ID_REPARTO.
  void ReadReparto(ds::SqlDataSet& dsrep, ds::SqlDataSet& dslis);

  // Empties State and the five texts; FOPAv keeps its value.
  void ClearState();

  // An operator is logged when Sigla is not empty.
  bool Logged() const { return !Sigla.isEmpty(); }

  bool operator==(const TRecOp&) const = default;
};

// Keeps a copy of a rights record and puts it back when it goes out of scope, unless
// Release() was called: wraps a log-in that clears the record before asking, so that a
// cancelled or failed log-in leaves the previous operator's rights in force.
//
//   TRecOpKeeper keep(FRecOp);
//   FRecOp.ClearState();
//   if (dlg.exec() != QDialog::Accepted) return false;   // previous rights back
//   FRecOp.ReadState(...);
//   keep.Release();
class TRecOpKeeper {
public:
  explicit TRecOpKeeper(TRecOp& rec) : m_rec(rec), m_saved(rec) {}
  ~TRecOpKeeper() {
    if (!m_released) m_rec = m_saved;
  }
  TRecOpKeeper(const TRecOpKeeper&) = delete;
  TRecOpKeeper& operator=(const TRecOpKeeper&) = delete;

  void Release() { m_released = true; }

private:
  TRecOp& m_rec;
  TRecOp m_saved;
  bool m_released = false;
};
