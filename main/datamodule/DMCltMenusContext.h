#pragma once
// The data module's side of menus::TMenusContext (menus/MenusContext.h): one per data
// module, made on first use as its child and freed with it.
class TDMClt;
namespace menus {
class TMenusContext;
}

menus::TMenusContext& MenusContextOf(TDMClt& dm);
