#pragma once
// TDM1, the appointment book's data module (one instance, DM1): the agenda
// databases and their schema, one dataset per agenda, the settings read from the
// agenda database into lists and tables, the rules run when an appointment is
// posted, the waiting list, and the configuration database's report templates.
// No widget: the window sets the hooks it needs (windowHooks, the report list).
#include <QDate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FbDatabase.h"
#include "FontText.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "AgRec.h"

namespace net {
class FtpClient;
}
namespace rpt {
class Report;
}

// Which hours a day grid shows.
enum TShowOrary { dsAll, dsMorning, dsAfternoon };

// Whether the views show appointment memos.
extern bool ShowMemo;
// The memo of the appointment as it was when its edit began.
extern QString NotaPrecedente;

// One agenda of the open appointment book: "name=table" and its dataset.
struct TAgendaLine {
  QString agenda;
  QString file;
  ds::SqlDataSet* dataset = nullptr;  // owned by the data module; none when it could not be built
};

// What the appointment-book window lets the data module do to it; unset while
// there is no window.
struct TAgendaWindowHooks {
  // Refresh timer interval (ms), the reserved-mode commands' and the
  // reserved-mode settings command's visibility.
  std::function<void(int timerMs, bool modProtettaVisible, bool impModProtettaVisible)> applySettings;
  // "Aggiungi Database" and "Aggiungi Database Breve" shown or hidden.
  std::function<void(bool visible)> showAddDatabase;
  // The current view's appointment record (CreaDatiRec); false when there is no view.
  std::function<bool(agenda::TAgRec& rec, bool commit)> creaDatiRec;
  // The current view rewrites column recCol from the dataset's current row.
  std::function<void(ds::DataSet& row, int recCol)> ricaricaAppuntamento;
};

// A box the template names go to (the window's combo box).
class IReportList {
public:
  virtual ~IReportList() = default;
  virtual void SetItems(const QStringList& names, int current) = 0;
};

// One appointment handed to the cloud link (after its post or delete was committed).
struct TAppCloud {
  QVariantMap row;               // the appointment's columns by name
  QVariantMap oldRow;            // an edited row's columns before the edit (empty for a new row)
  std::optional<QString> oldMemo;
  int del = 0;                   // 1 = the appointment was deleted, 2 = removed by command (view refreshed)
  QString tbName, agName;
  int recCol = 0;
};

class TDM1 : public QObject {
  Q_OBJECT
public:
  TDM1();
  ~TDM1() override;

  // ---------------------------------------------------------------- databases
  void DataModuleCreate();
  void DataModuleDestroy();
  void SetParamDatabase(int local, bool prompt, bool localUser, const QString& fgdb, const QString& host,
                        const QString& user, const QString& pwd, const QString& role, const QString& vista);
  bool ApriDatabaseAgenda();
  bool VerificaVersioneAgenda(db::Database& database);
  ds::SqlDataSet* CreaDataSetAgenda(const QString& agenda, const QString& table, int index);
  void AggiungiDatabase();
  void ChiudiTabelle();
  void execcommand(const QString& txt, db::Database* ibd = nullptr);

  TRecDatabase recDbOpen;
  int recDbLocal = 0;
  QString FDefaultAgendaError;  // why the new practice's agenda database could not be made
  std::vector<std::unique_ptr<db::Database>> listDB;
  std::vector<std::unique_ptr<db::Transaction>> listTR;
  std::vector<TAgendaLine> listAg;
  ds::MemDataSet dxOrari;  // Agenda, Gruppo, OraIn, OraFin, Intervallo, File, Colore, Op, GDB, ID_Web
  ds::DataSet* DSAg = nullptr;  // the dataset of the current agenda

  db::Database IBDatabaseConfig;
  db::Transaction IBTransactionConfig;
  ds::SqlDataSet IBImp_Online;
  ds::SqlDataSet IBStampe;
  ds::SqlDataSet IBImpClin;
  ds::SqlDataSet IB_IMPIMG;
  bool isAreaOnLine = false;
  bool strSincroWebApp = false;
  bool RowSizing = false;
  std::unique_ptr<settings::IniFile> iniF;  // config.ini beside the program
  QString IniPath;

  QDate dArrivi;
  bool FisAdmin = true;
  bool ReadOnly = false;       // the operator may not change appointments
  QString FOpLogged;           // initials of the logged operator
  bool IsRefreshing = false;   // a reload of the shown period is under way
  bool VisNomi = false;
  QStringList DayCaptions;
  int indexCurAg = 0, indexCurOp = 0, indexCurGr = 0;

  // ---------------------------------------------------------------- settings
  void SetImpostazioni(bool loadall);
  void ApriIniLocale(int idGdb);
  void SalvaIniLocale();
  void LeggiColoriAttivita(bool readactivity);
  // Paints the re-planned activity stretches of the days; true when a cell was written.
  bool Gest_Attivita_Spostate(const QDate& GiornoIn, const QDate& GiornoEnd, const QString& fileag,
                              ds::DataSet& fMemTable, int posc);
  void Gest_OreVisibili(ds::DataSet* ds);
  static QString FontToString(const QFont& font, TColor color);
  static void StringToFont(const QString& text, QFont& font, TColor& color);
  int LeggiIntAgendaIni(const QString& section, const QString& key, int def);
  void ScriviIntAgendaIni(const QString& section, const QString& key, int value);
  int LeggiIntVisione(const QString& section, const QString& key, int def);
  void ScriviIntVisione(const QString& section, const QString& key, int value);
  static QString CartellaDatiUtente();
  // The book's weekday abbreviation ("Lun" … "Dom"), as the search and the memo print show it.
  static QString GiornoBreve(const QDate& d);

  std::unique_ptr<settings::IniFile> iniLocal, iniLocalv;
  QStringList listGr, listNumAg, listMed, listHint, listOp, listFileGr, listAtt, listAttOP;
  ds::MemDataSet kbMemOP;  // SIGLA, DESCRIZIONE
  bool AttAssOp = false, AttAssColore = false, AttVisible = false;
  bool isAgSql = false;
  bool MostraOp = false, MostraOpAll = false, AgOpLoggato = false, MostraOpGriglia = false;
  bool ModProtetta = false, ModProtettaVisible = true, impModProtettaVisible = true;
  bool NoCambioVista = false, SincronizzaVisible = true;
  QString Pwd1, Pwd2, TxtProtect;
  bool IcoPretect = true;
  QStringList CustomColors;  // "ColorA=hex", ... for the colour dialog
  QTime oraPom;
  double Finterv = 0;
  int DefaultRowHeight = 17, DefaultNoHLine = 0;
  TColor ColorApp = 0;
  QFont font;
  TColor fontColor = clWindowText;
  TShowOrary FShowOrary = dsAll;
  int TimerInterval = 60000;
  ds::DataSet* CurMemTable = nullptr;  // the current view's table (set by the views)

  // Settings tables read by the views: [group][weekday], [agenda][weekday],
  // [operator][weekday], [agenda][slot][weekday].
  std::vector<std::array<int, 7>> GiorniGruppo;
  std::vector<std::array<QString, 7>> OrariAgenda;
  std::vector<std::array<QString, 7>> OrariOperatore;
  std::vector<std::vector<std::array<QVariant, 7>>> ColoriAttivita;  // colour or null
  std::vector<std::vector<std::array<int, 7>>> NumeriAttivita;

  TAgendaWindowHooks windowHooks;

  // ---------------------------------------------------------------- appointment rules
  void OnBeforePost(ds::DataSet& DataSet);
  void OnBeforeEdit(ds::DataSet& DataSet);
  void OnBeforeDelete(ds::DataSet& DataSet);
  enum class TUpdateKind { Modify, Insert, Delete };
  enum class TUpdateAction { Skip, Abort };
  TUpdateAction EditUpdateError(ds::DataSet& DataSet, const std::exception& E, TUpdateKind UpdateKind);
  void IBDataSet1PostError(ds::DataSet& DataSet, const std::exception& E);
  // Posts an agenda row; a refused post shows the post-error text and leaves the
  // row in edit (false).
  bool PostAppuntamento(ds::DataSet& DataSet);
  bool VerificaImpegniOP(const QDate& d, const QTime& t, const QString& op, const QString& curFileAg, int tempo,
                         bool showmsg);
  void CancellaProtetti();
  bool EseguiConfig();
  // The cloud hand-over: the JSON text of one appointment (empty: nothing to send)
  // or of a period, handed to the main program ("EMAILDAAGENDA", 100).
  QString JsonAppCloud(const TAppCloud& app);
  void InviaAppCloud(const TAppCloud& app);
  void InviaDeleteWeb(const QDate& d1, const QDate& d2, const QString& tbname, const QString& agname);
  // Reloads the appointment of strCloud into the current view ("MsgAgRefreshRest").
  void ResfrehAppCloud();
  QString strCloud;  // the last hand-over that carries the appointment's place in the view
  // The main program's window ("CLASS_WINDOW", else "TLumetraeWnd"); 0 when none.
  static quint64 FinestraProgramma();
  // Sends a text to the main program with "EMAILDAAGENDA" and this word parameter;
  // false when there is no main program window.
  static bool InviaAlProgramma(quint64 wParam, const QString& text);

  // ---------------------------------------------------------------- outside the practice
  // An SMS through libLMAgSms.so (loaded and freed per call): empty cell, text or
  // code are taken from the current view's appointment.
  void SmsApp(const QString& lpCell, const QString& lpTxt, const QString& lpbdg);
  // "Elimina periodo": the ticked agendas (positions in dxOrari) from d1 to d2,
  // only the rows of one icon when icona > 0; the day notes only without filter.
  void CancellaPeriodo(const QDate& d1, const QDate& d2, const QList<int>& agende, int icona);
  // The arrivals report of a patient: rows into t (DefinisciResocontoArrivi), totals returned.
  struct TTotaliArrivi {
    int mancati = 0, annullatiPaziente = 0, annullatiStudio = 0, ritardiPaziente = 0, ritardiStudio = 0;
  };
  static void DefinisciResocontoArrivi(ds::MemDataSet& t);
  TTotaliArrivi ResocontoArrivi(const QString& badge, ds::MemDataSet& t);
  bool isXml = false;  // agendas kept outside the database (none here)
  // The day reminders' list of the ticked agendas (names) from d1 to d2; empty
  // when an agenda is not found.
  QString ListaPromemoria(const QDate& d1, const QDate& d2, const QStringList& agende);

  int CurFocusedAbsAg = 0;        // set by the views: the edited agenda's position in listAg
  int curFocusedColumnTag = 0;    // set by the views: the tag of the focused grid column
  std::function<void(const TAppCloud&)> cloudHandOver;  // the cloud link, once built

  // ---------------------------------------------------------------- arrivals board
  // Data, ora, Appunt, oraarrivo, Agenda, File, BLINK, RecId, GDB; calculated
  // Trascorso and InAttesa; sorted by oraarrivo, filtered by curFiltroAgArrivi.
  ds::MemDataSet kbmMemArrivi;
  ds::DataSet* DSkbmMemArrivi = &kbmMemArrivi;
  QString curFiltroAgArrivi;
  int fsuoni = 1;          // arrival sound: 0 off, 1 beep, 2 the sound file
  QString fsuonifile;
  QString ArriviLabel;     // "Arrivi del " + the board's day
  std::function<QTime()> oraCorrente = [] { return QTime::currentTime(); };  // tests set the clock
  // Refills the board with day d; a change of its row count sounds.
  void LeggiArriviSospesi(const QDate& d);
  // Marks '2' the appointments of today that started up to five minutes ago without a state.
  void MettiRitardi();
  // Commands on the board's current row (one statement on its agenda table).
  void AnnullaArrivo();
  void SetCompletato();
  void SetRicevuto();
  void SetArrivatoDopoRitardo();
  // The sound of a change: beep, or the wave file played without waiting (beep when it cannot).
  void SuonoArrivo();

  // ---------------------------------------------------------------- waiting list
  void LeggiAttesa();
  ds::SqlDataSet IBDSAttesa;
  ds::MemDataSet kbmMemAttesa;
  ds::DataSet* DSDataSetAttesa = &kbmMemAttesa;

  // ---------------------------------------------------------------- the main program's requests
  // Positions in listAg of a group's agendas: the first and how many.
  std::pair<int, int> AgendeGruppo(int group) const;
  // Appointments after today of the patients with these search codes, in the
  // current group's agendas: JSON array of {"badge", "app"}. Codes are bound.
  QString CercaAppuntamentiPazienti(const QStringList& badges, const QDate& today);
  // The quick patient list: one "APPUNT (ora) (agenda) (memo)=Badge" line per
  // appointment of today with a patient code in the agendas at these positions;
  // mode 1 from the current hour, 2 the current and the next hour.
  struct TListaPazOpzioni {
    bool orario = false, nome = false, memo = true;
  };
  QStringList ListaPazientiGiorno(const QList<int>& positions, int mode, const TListaPazOpzioni& opt,
                                  const QDate& today, const QTime& now);
  // The birthdays sent by the main program (JSON array); a table already filled stays.
  void CaricaCompleanni(const QString& jsonText, const QDate& today);
  ds::MemDataSet kbmCompleanni;  // APPUNT, BADGE, DATA, NOTE, PRIORITY, ID, cell, nome, cognome
  ds::DataSet* DSCompleanni = &kbmCompleanni;

  // ---------------------------------------------------------------- copy of days
  // "Copia giornata": the days from primoSorgente to ultimoSorgente of one agenda
  // (or of each agenda) copied to the days from primoDestinazione on.
  struct TCopiaGiornata {
    QDate primoSorgente, ultimoSorgente, primoDestinazione;
    QString agSorgente, agDestinazione;  // agenda names
    bool svuotaDestinazione = true;      // else only the free times take appointments
    bool cancellaDopo = false;           // delete the copied source rows
    bool tutteLeAgende = false;
  };
  struct TEsitoCopia {
    int copiati = 0;
    QStringList rimasti;  // the source rows the destination refused ("agenda gg/mm/aaaa hh.mm testo")
  };
  TEsitoCopia CopiaGiornata(const TCopiaGiornata& c);
  // Deletes one day of an agenda table (only the rows at these times when given); tells the cloud.
  void CancellaGiorno(const QString& table, int gdb, const QDate& day, const QList<QTime>* ore = nullptr);
  // Copies the rows of day s of the source table into day d of the destination
  // table; a row the destination refuses is skipped and described in rifiutati.
  // Returns the times copied.
  QList<QTime> CopiaGiorno(const QDate& d, const QDate& s, const QString& srcTable, int srcGdb, const QString& dstTable,
                           int dstGdb, const QString& dstAgenda, QStringList& rifiutati);
  // The names of every agenda of the book, each once, in list order.
  QStringList NomiAgende();

  // ---------------------------------------------------------------- templates
  void SetupConfigDatabase();
  void ConnettiDBConfig();
  void CaricaFileReport(IReportList* cbReport);
  void convertireport(rpt::Report& frxReport1, int id);
  void ImpostaServerFtp(net::FtpClient& IdFTP);
  IReportList* comboReport = nullptr;
  // The stock templates of group "Agenda" (report/Agenda/*.fr3 beside the
  // program) stored in STAMPE when a template of that name is missing.
  void ImportaStampeAgenda();
  // A template of group "Agenda" by name (empty when missing), and its storing
  // (a new row when missing).
  QByteArray LeggiStampa(const QString& nome);
  void ScriviStampa(const QString& nome, const QByteArray& stream);
  void EliminaStampa(const QString& nome);
  // A template file (".fr3") stored under a name; a file that is not a template is refused, nothing stored.
  void ImportaStampaDaFile(const QString& nome, const QString& file);

  // ---------------------------------------------------------------- reserved mode
  enum class TPwdProtetta { Errata, Accesso, Sicurezza };
  // Which reserved-mode password an entry is (letter case counts). A password still
  // stored in clear that matches is replaced by its hash in the settings text.
  TPwdProtetta VerificaPwdProtetta(const QString& typed);
  // The reserved-mode settings of the settings text. Passwords: the stored form
  // when reading (never shown); when writing, nullopt keeps the stored one, an
  // empty text removes it, another text is stored as its hash.
  struct TImpProtetta {
    bool modalita = false;
    std::optional<QString> pwd1, pwd2;
    int icona = 1;
    QString testo;
    bool bottoneVisibile = true, menuVisibile = true;
  };
  TImpProtetta LeggiImpProtetta();
  void ScriviImpProtetta(const TImpProtetta& imp);

  // ---------------------------------------------------------------- free-slot search
  struct TRicercaLiberi {
    QDate dal, al;
    QTime ora;
    int unita = 1;           // length in slots
    int agenda = 0;          // position in listAg
    int operatore = 0;       // 1-based position in listOp, 0 = any
    int attivita = 0;        // position in listAtt, 0 = any
    bool soloAttivi = true;
    int gruppo = 0;          // the group whose working days count
  };
  struct TOrarioLibero {
    QDate data;
    QTime ora;
    QString agenda, file, gruppo;
  };
  // The days on which the agenda is free for the whole wanted span at that time
  // (every appointment overlapping the span counts). Reads only.
  std::vector<TOrarioLibero> CercaOrariLiberi(const TRicercaLiberi& r);

  // ---------------------------------------------------------------- appointment search
  struct TCriteriRicerca {
    QDate dal;
    QString testo, badge, op;  // op: operator code (first two characters); it wins over badge, badge over text
    bool singolaGiornata = false;
  };
  // The result table's fields (Data, Ora, Appunt, Agenda, File, Gruppo, IDAg, GDB,
  // Note, M, P, Stato, Colore, Tempo, OP, NOTIFICA, id_web, badge, Select).
  static void DefinisciRisultatiRicerca(ds::MemDataSet& t);
  // Fills t (defined above) with the appointments of every agenda matching the
  // criteria from the start day on (values bound); reserved ones only in reserved mode.
  void RicercaAppuntamenti(const TCriteriRicerca& c, ds::MemDataSet& t);
  // Deletes the appointments of these result rows (File, GDB, Data, Ora), one
  // commit per database; the cloud is told afterwards of those it knew.
  struct TAppRif {
    QString file, agenda;
    int gdb = 0;
    QDate data;
    QTime ora;
  };
  void CancellaAppuntamenti(const std::vector<TAppRif>& rows);

  // ---------------------------------------------------------------- agenda printing
  struct TFiltroStampa {
    int icona = -1;       // the icon (STATO) printed; -1 every appointment
    QVariant colore;      // the activity colour printed; invalid: every appointment
    bool memo = false;    // week: the note after the text
  };
  // The print tables: kbmGiorno (Data, Ora, Appunt, Note, Colore, Icona, badge,
  // Notifica, Telefono) and kbmSettimana (Ora, A1..A7, C1..C7, I1..I7).
  static void DefinisciStampaGiorno(ds::MemDataSet& t);
  static void DefinisciStampaSettimana(ds::MemDataSet& t);
  // One agenda (position in listAg) on a day, or on the week from its Monday:
  // one row per slot, reserved appointments only in reserved mode, then the
  // hours not shown dropped. An error reading the agenda is raised, the table empty.
  void RiempiStampaGiorno(int agenda, const QDate& d, const TFiltroStampa& f, ds::MemDataSet& t);
  void RiempiStampaSettimana(int agenda, const QDate& lunedi, const TFiltroStampa& f, ds::MemDataSet& t);

  // ---------------------------------------------------------------- activities
  // Slot codes of a weekday: comma form ("k,k,...") when the text holds a comma,
  // else one digit a slot; a missing code, a code that is not a number or one not
  // below `righe` (the activity lines, exclusion entry included) reads 0.
  static std::vector<int> LeggiCodiciAttivita(const QString& codes, int righe, int nSlot);
  // One digit a slot up to 9 lines, else each number followed by ",".
  static QString ScriviCodiciAttivita(const std::vector<int>& codes, int righe);
  // The weekly plan of an agenda in the open settings text: [slot][weekday].
  using TPianoAttivita = std::vector<std::array<int, 7>>;
  TPianoAttivita LeggiPianoAttivita(const QString& agenda, int nSlot, int righe);
  void ScriviPianoAttivita(const QString& agenda, const TPianoAttivita& piano, int righe);
  // Activity k removed (righe: the lines before): in every agenda's plan of the
  // open settings text its slots become 0 and those above k step down; the same
  // in GEST_ATTIVITA (committed). The operator links are renumbered by the caller.
  void RinumeraAttivita(int k, int righe);
  // listAttOP without activity k, the links above it stepped down.
  static QStringList RinumeraLegamiOp(const QStringList& links, int k);
  // A re-planned stretch of GEST_ATTIVITA (first database).
  struct TAttivitaSpostata {
    int id = 0;  // 0: not stored yet
    QDate data;
    QTime oraIn, oraFin;
    QString tbAgenda;
    int idAttivita = 1;
  };
  std::optional<TAttivitaSpostata> LeggiAttivitaSpostata(const QString& tbAgenda, const QDate& d, const QTime& oraIn);
  std::vector<TAttivitaSpostata> ListaAttivitaSpostate();
  // Stores a stretch (a new row takes its ID from GEST_ATTIVITA_GEN); old: the key it had.
  void SalvaAttivitaSpostata(TAttivitaSpostata& a, const std::optional<TAttivitaSpostata>& old = std::nullopt);
  void EliminaAttivitaSpostata(const TAttivitaSpostata& a);

  // ---------------------------------------------------------------- stock notes
  QStringList LeggiNoteTipiche();
  void ScriviNoteTipiche(const QStringList& notes);

private:
  db::Database& agendaDb(int index);
  db::Transaction& agendaTr(int index);
  void clearAgende();
  void buildAgendaRows(const QString& group, const QStringList& names, int gdb, bool withIdWeb);
  void appendDxOrari(const QString& agenda, const QString& file, const QString& group, int gdb, TColor colore,
                     const QTime& in, const QTime& fin, int interv, const QVariant& idWeb);
  void readOpeningMasks(int firstAgenda);
  void readOperators();
  void readCloudFlags();
  QString operatorOf(const QString& agenda) const;
  bool agendaVisible(const QString& agenda) const;
  void bindAgendaEvents(ds::SqlDataSet& ds, const QString& agenda, const QString& table);
  void setupAttesa();
  void setupArrivi();
  void setupCompleanni();
  void aggiornaArrivo(const QString& set, const QVariantMap& params);
  void attesaBeforePost(ds::DataSet& ds);
  void attesaAfterPost(ds::DataSet& ds);
  void attesaBeforeDelete(ds::DataSet& ds);
  void openAttesaTable();

  struct TAgRow {
    QString agenda, file;
    int gdb = 0, interv = 0;
  };
  std::vector<TAgRow> agendaRows();  // the rows of dxOrari, its position kept
  // Deletes the rows of an agenda table matching `where` (values bound) in tr; with
  // the cloud in use, the deleted rows it knew (ID_WEB) are returned for the
  // hand-over after the commit.
  // Runs perDb on each database in a transaction of its own, committed (rolled back
  // on an error, which is raised); then hands the deleted rows it returned to the cloud.
  void cancellaPerDatabase(
      const std::function<std::vector<TAppCloud>(int gdb, db::Database* d, db::Transaction& tr)>& perDb);
  std::vector<TAppCloud> cancellaRighe(db::Database* d, db::Transaction& tr, const QString& table,
                                       const QString& where, const QVariantMap& values, const QString& file,
                                       const QString& agenda);
  void setupConfigDatasets();

  struct TPendingCloud {
    bool pending = false;
    TAppCloud app;
  };
  QHash<ds::DataSet*, TPendingCloud> m_pendingCloud;
  QHash<ds::DataSet*, QString> m_tableOf, m_agendaOf;
  bool m_attesaInserted = false;
  bool m_stampeImportate = false;
  // The re-planned activities of a day, prepared once per first database.
  std::unique_ptr<db::Query> m_attSpostate;
};

// The one data module of the appointment book (null until the library entry makes it).
extern TDM1* DM1;
