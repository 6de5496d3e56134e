#pragma once
// The data module's side of tablet::TTabletContext (tablet/TabletContext.h): one per data
// module, made on first use as its child and freed with it. Callers of the tablet
// functions and of TLocalServerGateway hand it on: tablet::CancellaQR(TabletContextOf(dm), badge).
class TDMClt;
namespace tablet {
class TTabletContext;
}

tablet::TTabletContext& TabletContextOf(TDMClt& dm);
