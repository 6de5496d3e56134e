#pragma once
// The main window's private messages, the WM_COPYDATA codes it answers and the
// message record its handlers and the data module's message methods share. The
// numbers are the program's protocol: the data module, the main window and the
// document windows all use them, so they live here and not with the window.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A message as the window procedure received it; handlers may set Result.
struct TMessage {
  quint32 Msg = 0;
  quint64 WParam = 0;
  qint64 LParam = 0;
  qint64 Result = 0;
};

// Private messages of the main window (above WM_USER, fixed numbers).
// MsgFiglioAttivato (1035), MsgFiglioDisattivato (1037) and MsgConfiguraCloud
// (3575) live in LMCommon.h, MsgAvvioCompletato (1147) in DMMain.h.
constexpr unsigned MsgAttivaReport = 1027;
constexpr unsigned MsgCaricaReport = 1036;
constexpr unsigned MsgModoEtichette = 1034;
constexpr unsigned MsgCatturaVideo = 1038;
constexpr unsigned MsgStatoPaziente = 1039;
constexpr unsigned MsgAggiornaClinica = 1040;
constexpr unsigned MsgAssegnaPrezziario = 1041;
constexpr unsigned MsgCambiaModulo = 1042;
constexpr unsigned MsgCambiaPtInsPrest = 1043;
constexpr unsigned MsgSalva = 1044;
constexpr unsigned MsgImpostaControlliClinica = 1045;
constexpr unsigned MsgRicercaPaziente = 1046;
constexpr unsigned MsgImpostaCaricaImmagine = 1047;
constexpr unsigned MsgAvviaAgenda = 1048;
constexpr unsigned MsgFattoCambiato = 1049;  // a chart row's done state changed (wParam: FATTO)
constexpr unsigned MsgRiapriFamiglia = 1050;  // the family group was confirmed on the same patient: lists read again
constexpr unsigned MsgSalvaFinestra = 1224;
constexpr unsigned MsgProntuarioLiberaRisorse = 3474;
constexpr unsigned MsgInserisciImmagine = 3475;
constexpr unsigned MsgRecuperaFromCard = 3476;
constexpr unsigned MsgConflittiCalendario = 3574;

// WM_COPYDATA codes the main window answers.
enum TCopyDataCode : quint32 {
  CdCaricaPaziente = 500,
  CdPromemoriaSms = 501,
  CdImmagineFile = 510,
  CdImmagineDib = 511,
  CdImmagineDibNoFront = 5111,
  CdImmagineAppunti = 512,
  CdImmagineNomeFile = 513,
  CdTesseraSanitaria = 600,
  CdMenuVeloce = 700,
  CdIgnora800 = 800,
  CdIgnora801 = 801,
  CdApriDocumento = 802,
  CdEliminaDocumento = 803,
  CdDocumentoSalvato = 804,
  CdSalvaDocumento = 805,
};
