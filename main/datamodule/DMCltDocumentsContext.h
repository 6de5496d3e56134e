#pragma once
// The data module's side of documents::TDocumentsContext (documents/DocumentsContext.h):
// one per data module, made on first use as its child and freed with it.
class TDMClt;
namespace documents {
class TDocumentsContext;
}

documents::TDocumentsContext& DocumentsContextOf(TDMClt& dm);
